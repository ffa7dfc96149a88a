#pragma once
// The "Volt Meter" panel control: shows its unit's reading (ug_volt_meter)
// in volts as the text of a label: three decimals below 1 V (negative
// values included), two below 100 V, else one. In "AC RMS" mode the unit
// reports the mean square and the control takes its root. The value flows
// only from the unit to the panel.
//
// GUI thread, as CControl.
#include <string>

#include "document/containers/control.h"

namespace kv {

class Ctl_VoltMeter : public CControl {
public:
    // "Ctl_VoltMeter", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_DOUBLE, one stored value (not one per program).
    explicit Ctl_VoltMeter(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The title (CUG), then the panel GUI's black text label.
    void BuildVisual(CVisualOb* frame) override;
    // The reading, for any program: "%.3f" below 1, "%.2f" below 100, else
    // "%.1f".
    std::string GetPatchText(int n) override;
    void SendValueToUnit() override {}
    // From the refresh queue: the unit's reading in volts (the root of the
    // mean square in AC mode; a mean square below 0, possible just after a
    // switch from DC, shows 0), announced to the widgets.
    void Refresh() override;

    // Volts.
    float GetDisplayValue() const { return m_display; }
    // Shows a reading in volts and tells the widgets.
    void ShowVolts(float volts);

private:
    float m_display = 0.0f;
};

}  // namespace kv
