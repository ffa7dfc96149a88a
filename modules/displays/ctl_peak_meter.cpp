#include "modules/displays/ctl_peak_meter.h"

#include <new>

#include "modules/displays/ug_peak_meter.h"

namespace kv {

const RuntimeClass Ctl_PeakMeter::s_class{"Ctl_PeakMeter", 1, false, &CreateSerializable<Ctl_PeakMeter>,
                                          &CControl::s_class};

Ctl_PeakMeter::Ctl_PeakMeter(Module_Info* type) : CControl(type) {
    m_patch_count = 1;
    SetDatatype(DT_DOUBLE);
}

CDocOb* Ctl_PeakMeter::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_PeakMeter(type); }

void Ctl_PeakMeter::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    BuildPanelVisual(frame);
}

void Ctl_PeakMeter::Refresh() {
    const auto* unit = dynamic_cast<const ug_led*>(GetUnit());
    if (!unit) return;
    ShowUnitValue(unit->GetDisplayValue());
}

void Ctl_PeakMeter::ShowUnitValue(float value) {
    m_display = value * 0.01f;
    OnValueChanged(true);
}

float Ctl_PeakMeter::GetNormalised() {
    return GetDatatype() == DT_DOUBLE ? m_display : CControl::GetNormalised();
}

}  // namespace kv
