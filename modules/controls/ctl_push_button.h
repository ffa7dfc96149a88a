#pragma once
// The document object of "Button", a retired module type kept so that
// documents holding it still load: a control with one double per program
// and the CControl record, whose unit is the obsolete placeholder. It has
// no panel widget of its own (the default module look).
//
// GUI thread, as CControl.
#include "document/containers/control.h"

namespace kv {

class Ctl_PushButton : public CControl {
public:
    // "Ctl_PushButton", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_DOUBLE.
    explicit Ctl_PushButton(Module_Info* type = nullptr);
    // The module-type table's document creator for "Button"; null when
    // allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};

}  // namespace kv
