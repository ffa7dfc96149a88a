#pragma once
// The panel side shared by the displays whose unit is an ug_led (the "LED
// Indicator" and the "Peak Meter"): shows what the unit reports x 0.01 as
// the control's value, for the panel GUI's picture. The value flows only
// from the unit to the panel: nothing is sent to the unit, and the
// displayed value is not part of the document. Each display keeps its own
// runtime class (derived from CControl's), so its stored record is its own.
//
// GUI thread, as CControl.
#include "document/containers/control.h"

namespace kv {

class Ctl_UnitLevel : public CControl {
public:
    // The title (CUG), then the panel GUI's picture.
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

protected:
    // Datatype DT_DOUBLE, one stored value (not one per program).
    explicit Ctl_UnitLevel(Module_Info* type);

private:
    float m_display = 0.0f;
};

}  // namespace kv
