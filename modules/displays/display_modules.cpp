#include "modules/displays/display_modules.h"

#include "engine/registry/module_creators.h"

namespace kv {

void RegisterDisplayModules(ModuleCreators&, ClassRegistry&) {
}

}  // namespace kv
