/*
 * Builds two engine units for one document module and joins them. CreateUnitGenerator gets the
 * send unit from the base class and the return unit from MakePartnerUnit, links the pair and
 * redirects the send unit's output plugs through m_proxy.
 */
#include "modules/delays/feedback_delay_doc.h"

#include <memory>
#include <new>

#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info.h"
#include "modules/delays/ug_feedback_delay.h"

namespace kv {

namespace {
constexpr const char* kReturnTypeName = "Feedback Delay Output";
}

const RuntimeClass CFeedbackDelay::s_class{"CFeedbackDelay", 1, false, &CreateSerializable<CFeedbackDelay>,
                                           &CUG::s_class};

CDocOb* CFeedbackDelay::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CFeedbackDelay(type); }

ug_base* CFeedbackDelay::CreateUnitGenerator() {
    // Cleared first, so an early return cannot leave the partner of a previous start behind.
    m_partner = nullptr;
    ug_base* unit = CUG::CreateUnitGenerator();
    auto* send = dynamic_cast<ug_feedback_delay*>(unit);
    if (!send) return unit;
    // The unique_ptr destroys a unit of the wrong type on the early return; release hands over a
    // linked one.
    std::unique_ptr<ug_base> made = MakePartnerUnit(kReturnTypeName);
    auto* back = dynamic_cast<ug_feedback_delay_out*>(made.get());
    // Without its partner the send unit copies nowhere and the module's
    // outputs stay on the send unit (silent).
    if (!back) return unit;
    ug_feedback_delay::LinkPartners(send, back);
    for (const int pin : {ug_feedback_delay::PN_AUDIO_OUT, ug_feedback_delay::PN_DELAY_TIME_OUT}) {
        UPlug* own = send->GetPlug(pin);
        UPlug* partner = back->GetPlug(pin);
        if (own && partner) own->m_proxy = partner;
    }
    m_partner = made.release();
    return unit;
}

}  // namespace kv
