#pragma once
// The older keyboard document object, kept so that documents which hold
// one still load, play and save unchanged: a self-drawing control with
// nothing of its own. No module type makes it.
#include "modules/controls/ctl_self_drawing.h"

namespace kv {

class Ctl_Keyboard : public Ctl_SelfDrawing {
public:
    // "Ctl_Keyboard", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // The value form the control record is read in (double), with storage,
    // so what a document holds is written back unchanged.
    explicit Ctl_Keyboard(Module_Info* type = nullptr) : Ctl_SelfDrawing(type) { SetDatatype(DT_DOUBLE); }

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // A keyboard has no value for its unit (ug_midi_keyboard takes keys, not
    // values).
    void SendValueToUnit() override {}
};

}  // namespace kv
