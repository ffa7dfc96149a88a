/*
 * Refresh pulls the unit's latest reading, ShowUnitValue scales and announces it, and
 * GetNormalised hands it out.
 */
#include "modules/displays/ctl_unit_level.h"

#include "modules/displays/ug_led.h"

namespace kv {

Ctl_UnitLevel::Ctl_UnitLevel(Module_Info* type) : CControl(type) {
    m_patch_count = 1;
    SetDatatype(DT_DOUBLE);
}

void Ctl_UnitLevel::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    BuildPanelVisual(frame);
}

void Ctl_UnitLevel::Refresh() {
    const auto* unit = dynamic_cast<const ug_led*>(GetUnit());
    if (!unit) return;
    ShowUnitValue(unit->GetDisplayValue());
}

void Ctl_UnitLevel::ShowUnitValue(float value) {
    // The LED's lit value of 100 becomes 1.0; the -1 stored at the unit's Open would become -0.01,
    // as nothing clamps here.
    m_display = value * 0.01f;
    OnValueChanged(true);
}

float Ctl_UnitLevel::GetNormalised() {
    return GetDatatype() == DT_DOUBLE ? m_display : CControl::GetNormalised();
}

}  // namespace kv
