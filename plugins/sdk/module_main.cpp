// The one export of a classic module library. A C++ function may not be
// named `main` with this signature, so it is declared under another name and
// given the symbol `main` through an assembler name.
#include "plugins/sdk/kv_module_base.h"

extern "C" __attribute__((visibility("default"))) kv_sdk::module_record* kv_module_main(
    kv_sdk::host_callback callback) __asm__("main");

extern "C" kv_sdk::module_record* kv_module_main(kv_sdk::host_callback callback) {
    // Nothing may throw into the engine: a module that cannot be made is null.
    try {
        kv_sdk::KVModule_base* module = kv_sdk::NewModule(callback);
        if (!module)
            return nullptr;
        module->ListUntilOpened();
        return module->Record();
    } catch (...) {
        return nullptr;
    }
}
