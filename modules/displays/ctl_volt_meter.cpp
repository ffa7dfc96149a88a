/*
 * Each refresh converts the unit's reading to volts and stores it; GetPatchText later formats that
 * stored number, so the text changes only through ShowVolts.
 */
#include "modules/displays/ctl_volt_meter.h"

#include <cmath>
#include <new>

#include "base/conversions.h"
#include "document/modules/plug2.h"
#include "modules/displays/ug_volt_meter.h"

namespace kv {

const RuntimeClass Ctl_VoltMeter::s_class{"Ctl_VoltMeter", 1, false, &CreateSerializable<Ctl_VoltMeter>,
                                          &CControl::s_class};

Ctl_VoltMeter::Ctl_VoltMeter(Module_Info* type) : CControl(type) {
    m_patch_count = 1;
    SetDatatype(DT_DOUBLE);
}

CDocOb* Ctl_VoltMeter::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_VoltMeter(type); }

void Ctl_VoltMeter::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    BuildPanelVisual(frame);
}

std::string Ctl_VoltMeter::GetPatchText(int /*n*/) {
    const double volts = m_display;
    // The limits test the unrounded value: 0.9996 prints as 1.000, and -12.5, being below 1,
    // prints as -12.500.
    return FormatDecimals(volts, volts < 1.0 ? 3 : volts < 100.0 ? 2 : 1);
}

void Ctl_VoltMeter::Refresh() {
    const auto* unit = dynamic_cast<const ug_volt_meter*>(GetUnit());
    if (!unit) return;
    float value = unit->GetDisplayValue();
    CPlug2* mode = FindPlugByName("Mode");
    if (mode && StringToLong(mode->GetValueText(), 10) == ug_volt_meter::MODE_AC_RMS)
        value = value > 0.0f ? std::sqrt(value) : 0.0f;
    // Scaling comes after the root: a mean square of 0.25 gives 0.5, hence 5 V; scaling first
    // would give about 1.58.
    ShowVolts(value * 10.0f);
}

void Ctl_VoltMeter::ShowVolts(float volts) {
    m_display = volts;
    OnValueChanged(true);
}

}  // namespace kv
