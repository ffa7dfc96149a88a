/*
 * Fills two registries for the container and control types. Document type names are bound to the
 * static CreateForModuleType function of their class, and the stored classes are then added to the
 * ClassRegistry by four helpers. The two registries do not depend on each other here, so only the
 * names must stay exact.
 */
#include "document/containers/container_modules.h"

#include "document/archive/runtime_class.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/containers/control_ob.h"
#include "document/containers/panel_objects.h"
#include "engine/registry/module_creators.h"

namespace kv {

void RegisterContainerModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindDoc("CContainer", &CContainer::CreateForModuleType);
    creators.BindDoc("control_ob", &control_ob::CreateForModuleType);
    creators.BindDoc("control_group_ob", &control_group_ob::CreateForModuleType);
    creators.BindDoc("CPanelBox2", &CPanelBox2::CreateForModuleType);
    creators.BindDoc("CPortal", &CPortal::CreateForModuleType);
    creators.BindDoc("CTabBox", &CTabBox::CreateForModuleType);
    RegisterContainerClasses(classes);
    RegisterControlClasses(classes);
    RegisterControlObClasses(classes);
    RegisterPanelObjectClasses(classes);
}

}  // namespace kv
