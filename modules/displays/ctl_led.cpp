#include "modules/displays/ctl_led.h"

#include <new>

#include "modules/displays/ug_led.h"

namespace kv {

const RuntimeClass Ctl_LED::s_class{"Ctl_LED", 1, false, &CreateSerializable<Ctl_LED>, &CControl::s_class};

Ctl_LED::Ctl_LED(Module_Info* type) : CControl(type) {
    m_patch_count = 1;
    SetDatatype(DT_DOUBLE);
}

CDocOb* Ctl_LED::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_LED(type); }

void Ctl_LED::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    BuildPanelVisual(frame);
}

void Ctl_LED::Refresh() {
    const auto* unit = dynamic_cast<const ug_led*>(GetUnit());
    if (!unit) return;
    ShowUnitValue(unit->GetDisplayValue());
}

void Ctl_LED::ShowUnitValue(float value) {
    m_display = value * 0.01f;
    OnValueChanged(true);
}

float Ctl_LED::GetNormalised() { return GetDatatype() == DT_DOUBLE ? m_display : CControl::GetNormalised(); }

}  // namespace kv
