#pragma once
// What a module library of the newer interface defines for the SDK's
// exports (module_exports2.cpp).
#include "plugins/sdk2/kv_module_base2.h"

namespace kv_sdk2 {

// id, name and about of the library's module type (static texts).
void FillModuleProperties(module_properties2* properties);
// A new instance, or null when it cannot be allocated.
KVModule_base2* NewModule2(host_callback2 callback, void* host_ptr);

}  // namespace kv_sdk2
