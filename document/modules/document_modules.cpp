/*
 * Pairs document class names with the functions that create their modules, and registers the
 * classes a stored document is read back through.
 */
#include "document/modules/document_modules.h"

#include <new>

#include "document/archive/runtime_class.h"
#include "document/modules/cplugin.h"
#include "document/modules/cug.h"
#include "engine/registry/module_creators.h"

namespace kv {

namespace {

// When memory for the object runs out this gives null, but an exception from the constructor still
// passes through.
CDocOb* CreatePlainModule(Module_Info* type) { return new (std::nothrow) CUG(type); }

}  // namespace

void RegisterDocumentModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindDoc("CUG", &CreatePlainModule);
    creators.BindDoc("CPlugin", &CPlugin::CreateForModuleType);
    RegisterModuleClasses(classes);
    // RegisterModuleClasses does not cover CPlugin, so it is added here.
    classes.Add(&CPlugin::s_class);
}

}  // namespace kv
