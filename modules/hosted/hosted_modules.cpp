/*
 * Binds the names of the hosted plug-in's unit and document module to their factory functions,
 * then adds the document class to the class registry.
 */
#include "modules/hosted/hosted_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "modules/hosted/ug_vst_plugin.h"

namespace kv {

void RegisterHostedModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_vst_plugin", &ug_vst_plugin::CreateInstance);
    creators.BindDoc("Ctl_VST_Plugin", &Ctl_VST_Plugin::CreateForModuleType);
    classes.Add(&Ctl_VST_Plugin::s_class);
}

}  // namespace kv
