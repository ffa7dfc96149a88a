#pragma once
// The document object of "Freq Response Test": a self-drawing control shown
// in the structure view only. Its value (an integer) is not used. The
// curves it will draw from its unit are the panel GUI's to add; the record
// is the self-drawing control's alone.
//
// GUI thread, as CControl.
#include "modules/controls/ctl_self_drawing.h"

namespace kv {

class Ctl_FreqResp : public Ctl_SelfDrawing {
public:
    // "Ctl_FreqResp", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_ENUM: one integer per program, 0 to start with.
    explicit Ctl_FreqResp(Module_Info* type = nullptr);
    // The module-type table's document creator for "Freq Response Test";
    // null when allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};

}  // namespace kv
