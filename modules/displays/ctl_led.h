#pragma once
// The "LED Indicator" panel control: shows what its unit ug_led reports, as
// a frame of the skin's "led" picture (0 the first frame, 1 the last). The
// value flows only from the unit to the panel: nothing is sent to the unit,
// and the displayed value is not part of the document.
//
// GUI thread, as CControl.
#include "modules/displays/ctl_unit_level.h"

namespace kv {

class Ctl_LED : public Ctl_UnitLevel {
public:
    // "Ctl_LED", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_DOUBLE, one stored value (not one per program).
    explicit Ctl_LED(Module_Info* type = nullptr) : Ctl_UnitLevel(type) {}
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};

}  // namespace kv
