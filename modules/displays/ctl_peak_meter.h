#pragma once
// The "Peak Meter" panel control: shows the level its unit ug_peak_meter
// reports as a bar of the skin's "bar_graph1" picture (the level x 0.01 is
// the bar's length; a level above 100 is handed on as it is). The value
// flows only from the unit to the panel.
//
// GUI thread, as CControl.
#include "modules/displays/ctl_unit_level.h"

namespace kv {

class Ctl_PeakMeter : public Ctl_UnitLevel {
public:
    // "Ctl_PeakMeter", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_DOUBLE, one stored value (not one per program).
    explicit Ctl_PeakMeter(Module_Info* type = nullptr) : Ctl_UnitLevel(type) {}
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};

}  // namespace kv
