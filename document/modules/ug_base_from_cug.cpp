// The unit set-up that reads a document module: it lives with the document
// modules because it walks their plugs; the engine library knows modules
// only by name.
#include <vector>

#include "document/model/document_seam.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"

namespace kv {

void ug_base::SetupFromCug(CUG* module) {
    ApplicationContext* app = module->GetApp();
    if (KvAudioMaster* master = app ? app->GetEngineMaster() : nullptr) {
        m_master = master;
        m_clock = master->SampleClock();
    }

    std::vector<InterfaceObject> pins;
    ListInterface(pins);
    // The document plugs that have engine plugs, by pin. A stored module may
    // hold its plugs in any order, miss some or repeat one: units pick their
    // plugs by pin number, so the engine plugs follow the pin list instead.
    std::vector<std::vector<CPlug2*>> by_pin(pins.size());
    std::vector<CPlug2*> beyond;  // pins the type has and the unit does not list
    for (CPlug2* plug : module->GetPlugs()) {
        if (!plug->HasEnginePlug()) continue;
        const std::size_t index = plug->GetPinIndex();
        if (index < pins.size())
            by_pin[index].push_back(plug);
        else
            beyond.push_back(plug);
    }
    // In pin order: one plug per fixed pin, made for the module's first
    // plug of the pin, or, when the module has none, from the pin alone
    // (LoadPlugValuesFromCug gives it the pin's default); further plugs of a
    // fixed pin are left out. An auto-duplicating or dynamic pin gets one
    // plug per copy, in the module's order, from each document plug's own
    // direction and datatype.
    auto add_described = [this](CPlug2* document_plug) {
        auto* plug = new UPlug(this, document_plug->GetDirection(), document_plug->GetDatatype());
        plug->m_document_plug = document_plug;
        AddPlug(plug);
    };
    for (std::size_t i = 0; i < pins.size(); ++i) {
        if (pins[i].GetFlags() & IOF_DOCUMENT_MADE_MASK) {
            for (CPlug2* document_plug : by_pin[i]) add_described(document_plug);
            continue;
        }
        auto* plug = new UPlug(this, pins[i], static_cast<int32_t>(i));
        plug->m_document_plug = by_pin[i].empty() ? nullptr : by_pin[i].front();
        AddPlug(plug);
    }
    for (CPlug2* document_plug : beyond) add_described(document_plug);
    SetDocumentModule(module, module);
    SetModuleName(module->GetName());
    SetupPlugs();
}

void ug_base::LoadPlugValuesFromCug() {
    if (!m_cug) return;
    std::vector<InterfaceObject> pins;
    bool listed = false;
    // A value given to an unwired input adds a fixed-value plug to the
    // container's IO module, which may be this unit: the list grows while it
    // is walked, so it is walked by index over the plugs it had at the start.
    const std::size_t count = m_plugs.size();
    for (std::size_t i = 0; i < count; ++i) {
        UPlug* unit_plug = m_plugs[i];
        if (auto* plug = static_cast<CPlug2*>(const_cast<void*>(unit_plug->m_document_plug))) {
            if (plug->TakesFixedValue()) unit_plug->SetValueFromText(plug->GetValueText());
            continue;
        }
        // A pin the stored module lacks takes its default, as a new plug of
        // the pin would.
        if (unit_plug->m_pin_index < 0) continue;
        if (!listed) {
            ListInterface(pins);
            listed = true;
        }
        const auto index = static_cast<std::size_t>(unit_plug->m_pin_index);
        if (index >= pins.size()) continue;
        const InterfaceObject& pin = pins[index];
        const int direction = pin.GetDirection();
        if (direction == DR_IN || direction == DR_PARAMETER ||
            (direction == DR_OUT && (pin.GetFlags() & IOF_VALUE_OUTPUT)))
            unit_plug->SetValueFromText(pin.GetDefault());
    }
}

}  // namespace kv
