/*
 * Supplies the class record from which an archive creates the control and sets its datatype to a
 * double; its other behaviour is inherited from CControl.
 */
#include "modules/controls/ctl_push_button.h"

#include <new>

namespace kv {

const RuntimeClass Ctl_PushButton::s_class{"Ctl_PushButton", 1, false, &CreateSerializable<Ctl_PushButton>,
                                           &CControl::s_class};

Ctl_PushButton::Ctl_PushButton(Module_Info* type) : CControl(type) { SetDatatype(DT_DOUBLE); }

CDocOb* Ctl_PushButton::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_PushButton(type); }

}  // namespace kv
