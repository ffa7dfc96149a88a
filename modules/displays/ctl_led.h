#pragma once
// The "LED Indicator" panel control: shows what its unit ug_led reports, as
// a frame of the skin's "led" picture (0 the first frame, 1 the last). The
// value flows only from the unit to the panel: nothing is sent to the unit,
// and the displayed value is not part of the document.
//
// GUI thread, as CControl.
#include "document/containers/control.h"

namespace kv {

class Ctl_LED : public CControl {
public:
    // "Ctl_LED", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_DOUBLE, one stored value (not one per program).
    explicit Ctl_LED(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The title (CUG), then the panel GUI's "led" picture.
    void BuildVisual(CVisualOb* frame) override;
    // Nothing: the unit takes no value from the document.
    void SendValueToUnit() override {}
    // From the refresh queue: the unit's display value x 0.01, announced to
    // the widgets (nothing without a running unit).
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
