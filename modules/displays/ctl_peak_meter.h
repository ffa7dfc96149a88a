#pragma once
// The "Peak Meter" panel control: shows the level its unit ug_peak_meter
// reports as a bar of the skin's "bar_graph1" picture (the level x 0.01 is
// the bar's length; a level above 100 is handed on as it is). The value
// flows only from the unit to the panel.
//
// GUI thread, as CControl.
#include "document/containers/control.h"

namespace kv {

class Ctl_PeakMeter : public CControl {
public:
    // "Ctl_PeakMeter", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_DOUBLE, one stored value (not one per program).
    explicit Ctl_PeakMeter(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The title (CUG), then the panel GUI's bar graph.
    void BuildVisual(CVisualOb* frame) override;
    void SendValueToUnit() override {}
    // From the refresh queue: the unit's level x 0.01, announced to the
    // widgets (nothing without a running unit).
    void Refresh() override;
    // The display value (DT_DOUBLE).
    float GetNormalised() override;

    float GetDisplayValue() const { return m_display; }
    // Shows a value as the unit reports it (x 0.01) and tells the widgets.
    void ShowUnitValue(float value);

private:
    float m_display = 0.0f;
};

}  // namespace kv
