/*
 * Binds the name "ug_plugin" to the factory that makes units without a module instance.
 */
#include "engine/module_host/module_host_modules.h"

#include "engine/module_host/ug_plugin.h"
#include "engine/registry/module_creators.h"

namespace kv {

void RegisterModuleHostModules(ModuleCreators& creators) {
    creators.BindUnit("ug_plugin", &ug_plugin::CreateInstance);
}

}  // namespace kv
