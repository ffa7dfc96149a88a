#include "modules/displays/ctl_led.h"

#include <new>

namespace kv {

// The runtime class derives from CControl's, as it always has: the record
// an archive stores for the LED does not change with the shared C++ base.
const RuntimeClass Ctl_LED::s_class{"Ctl_LED", 1, false, &CreateSerializable<Ctl_LED>, &CControl::s_class};

CDocOb* Ctl_LED::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_LED(type); }

}  // namespace kv
