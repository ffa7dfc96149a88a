/*
 * Makes two linked engine units from one document module. CreateUnitGenerator creates the main
 * unit and its partner and points the main unit's MIDI output at the partner's; BuildEngineUnit
 * then gives the pair to the owning container. m_partner links the two steps: while it is null, no
 * pair is handed over.
 */
#include "modules/midi_automator/midi_automator_doc.h"

#include <memory>
#include <new>

#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info.h"
#include "modules/midi_automator/ug_midi_automator.h"
#include "modules/midi_automator/ug_midi_automator_out.h"

namespace kv {

namespace {
constexpr const char* kOutputTypeName = "MIDI Automator Output";
}

const RuntimeClass CMidiAutomator::s_class{"CMidiAutomator", 1, false, &CreateSerializable<CMidiAutomator>,
                                           &CUG::s_class};

CDocOb* CMidiAutomator::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CMidiAutomator(type); }

ug_base* CMidiAutomator::CreateUnitGenerator() {
    // Cleared first, so an early return cannot leave a partner from an earlier call.
    m_partner = nullptr;
    ug_base* unit = CUG::CreateUnitGenerator();
    auto* automator = dynamic_cast<ug_midi_automator*>(unit);
    if (!automator) return unit;
    std::unique_ptr<ug_base> made = MakePartnerUnit(kOutputTypeName);
    auto* partner = dynamic_cast<ug_midi_automator_out*>(made.get());
    if (!partner) return unit;  // without its partner the automator only listens
    partner->SetAutomator(automator);
    UPlug* own_out = automator->GetPlug(ug_midi_automator::PN_MIDI_OUT);
    UPlug* partner_out = partner->GetPlug(ug_midi_automator_out::PN_MIDI_OUT);
    if (own_out && partner_out) own_out->m_proxy = partner_out;
    // The smart pointer gives up ownership only after linking; a unit of the wrong type is deleted
    // by the early return above.
    m_partner = made.release();
    return unit;
}

void CMidiAutomator::BuildEngineUnit(ug_container* context, ug_container* owner) {
    CPartneredModule::BuildEngineUnit(context, owner);
    if (!GetUnit() || !m_partner) return;
    // The static_cast relies on CreateUnitGenerator, which stores the partner only after its
    // dynamic_cast succeeded.
    owner->SetMidiAutomator(GetUnit(), static_cast<ug_midi_automator_out*>(m_partner));
}

}  // namespace kv
