// The two exports of a module library of the newer interface. Each library
// defines FillModuleProperties and NewModule2 for its one module type.
#include <new>

#include "plugins/sdk2/module_exports2.h"

extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(
    int32_t index, kv_sdk2::module_properties2* properties) {
    if (!properties)
        return 0;
    properties->sdk_version = kv_sdk2::kSdkVersion2;
    if (index != 0)
        return 0;
    try {
        kv_sdk2::FillModuleProperties(properties);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" __attribute__((visibility("default"))) kv_sdk2::module_record2* makeModule(
    int32_t index, int32_t kind, kv_sdk2::host_callback2 callback, void* host_ptr) {
    if (index != 0 || kind != kv_sdk2::kModuleKind)
        return nullptr;
    try {
        kv_sdk2::KVModule_base2* module = kv_sdk2::NewModule2(callback, host_ptr);
        return module ? module->Record() : nullptr;
    } catch (...) {
        return nullptr;
    }
}
