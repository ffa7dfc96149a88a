/*
 * Carries values from a running ug_control_plugs unit back to the document's plugs.
 * CreateUnitGenerator builds the text entries and makes this object the unit's target;
 * SetEntryText then stores text and raises a flag, and Refresh collects changed numbers and texts
 * into the plugs' value holders. The link is cut when the unit is forgotten or this object is
 * destroyed.
 */
#include "modules/controls/control_plugs.h"

#include <new>

#include "document/modules/plug2.h"
#include "parameters/variable_holders.h"

namespace kv {

const RuntimeClass CControlPlugs::s_class{"CControlPlugs", 1, true, &CreateSerializable<CControlPlugs>,
                                          &CUG::s_class};

CDocOb* CControlPlugs::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CControlPlugs(type); }

CControlPlugs::~CControlPlugs() {
    // Clears the unit's pointer to this object, which would otherwise dangle. The cast gives null
    // when there is no unit or it is of another type.
    if (auto* unit = dynamic_cast<ug_control_plugs*>(GetUnit())) unit->SetTarget(nullptr);
}

CPlug2* CControlPlugs::AddControledPlug(int kind, int datatype, const std::string& default_text) {
    // Pin 0 (the type's one pin) gives the plug a pin to stand for; its
    // direction and datatype are the plug's own.
    auto* plug = new CPlugControled(this, 0, kind, datatype, default_text);
    AddPlug(plug);
    return plug;
}

ug_base* CControlPlugs::CreateUnitGenerator() {
    ug_base* unit = CUG::CreateUnitGenerator();
    if (!unit) return unit;
    // The entries must exist before the unit gets its target, so that a text it sends finds its
    // slot.
    RebuildEntries();
    if (auto* plugs_unit = dynamic_cast<ug_control_plugs*>(unit)) plugs_unit->SetTarget(this);
    return unit;
}

void CControlPlugs::ForgetUnitGenerator() {
    // Done before the base call, while GetUnit can still return the unit to detach from.
    if (auto* unit = dynamic_cast<ug_control_plugs*>(GetUnit())) unit->SetTarget(nullptr);
    CUG::ForgetUnitGenerator();
}

void CControlPlugs::RebuildEntries() {
    m_entries.clear();
    // Counts every plug, not just the text inputs, so plug_index can index GetPlugs directly. With
    // a number followed by two text inputs, the entries get 1 and 2.
    int32_t position = 0;
    for (CPlug2* plug : GetPlugs()) {
        if (plug->GetDatatype() == DT_TEXT && plug->GetDirection() == DR_IN) {
            auto entry = std::make_unique<text_entry>();
            entry->plug_index = position;
            entry->text.Set(plug->GetValueText());
            m_entries.push_back(std::move(entry));
        }
        ++position;
    }
}

void CControlPlugs::SetEntryText(int plug_index, const std::string& text) {
    for (const std::unique_ptr<text_entry>& entry : m_entries) {
        if (entry->plug_index != plug_index) continue;
        // The text is stored before the flag is released. The other way round, Refresh could clear
        // the flag, read the old text and miss the new one.
        entry->text.Set(text);
        entry->changed.store(true, std::memory_order_release);
    }
}

void CControlPlugs::Refresh() {
    auto* unit = dynamic_cast<ug_control_plugs*>(GetUnit());
    if (!unit) return;
    const std::vector<CPlug2*>& plugs = GetPlugs();
    for (int k = 0; k < unit->MeasurementCount(); ++k) {
        const int index = unit->GetMeasurement(k).m_plug_index;
        float value = 0.0f;
        if (!unit->TakeChangedValue(index, value)) continue;
        // The index came from the unit, so it is checked against the present plug list before use.
        if (index < 0 || static_cast<std::size_t>(index) >= plugs.size()) continue;
        auto* holder = dynamic_cast<variable_float_normalised2*>(plugs[static_cast<std::size_t>(index)]->GetValueHolder());
        if (holder && holder->GetValue() != value) holder->SetValue(value);
    }
    for (const std::unique_ptr<text_entry>& entry : m_entries) {
        // The flag is cleared before the text is read, so a text set in between raises it again
        // and is picked up by the next Refresh.
        if (!entry->changed.exchange(false, std::memory_order_acq_rel)) continue;
        const std::string text = entry->text.Get();
        if (entry->plug_index < 0 || static_cast<std::size_t>(entry->plug_index) >= plugs.size()) continue;
        auto* holder = dynamic_cast<variable_text*>(plugs[static_cast<std::size_t>(entry->plug_index)]->GetValueHolder());
        if (holder && holder->GetText() != text) holder->SetText(text);
    }
}

bool CControlPlugs::GetFeature(int index, generic_feature*& feature) {
    const int count = PlugCount();
    // Features leave out plug 0: with four plugs, indexes 0 to 2 stand for plugs 1 to 3. With one
    // plug or none, every index is refused and feature stays unchanged.
    if (index < 0 || index >= count - 1) return false;
    feature = GetPlugs()[static_cast<std::size_t>(index) + 1]->GetValueHolder();
    return true;
}

std::string CControlPlugs::GetFeatureName(int index) const {
    // The same shift by one as in GetFeature; an index out of range gives an empty name.
    if (index < 0 || index >= PlugCount() - 1) return {};
    return GetPlugs()[static_cast<std::size_t>(index) + 1]->GetName();
}

void CControlPlugs::OnCommand(int unused, int command) {
    // This one command stops here; all others go on to the base class.
    if (command == kCmdIgnored) return;
    CUG::OnCommand(unused, command);
}

}  // namespace kv
