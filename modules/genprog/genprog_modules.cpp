/*
 * Makes the genetic programmer family known to the program: two engine units and one document
 * class are bound by name to their factories, and Ctl_GenProg's runtime class joins the class
 * registry.
 */
#include "modules/genprog/genprog_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/genprog/ctl_genprog.h"
#include "modules/genprog/ug_genprog.h"
#include "modules/genprog/ug_genprog_trigger.h"

namespace kv {

void RegisterGenProgModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_genprog", &ug_genprog::CreateInstance);
    creators.BindUnit("ug_genprog_trigger", &ug_genprog_trigger::CreateInstance);
    creators.BindDoc("Ctl_GenProg", &Ctl_GenProg::CreateForModuleType);
    classes.Add(&Ctl_GenProg::s_class);
}

}  // namespace kv
