#include "document/containers/container_modules.h"

#include "document/archive/runtime_class.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "engine/registry/module_creators.h"

namespace kv {

void RegisterContainerModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindDoc("CContainer", &CContainer::CreateForModuleType);
    RegisterContainerClasses(classes);
    RegisterControlClasses(classes);
}

}  // namespace kv
