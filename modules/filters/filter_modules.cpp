#include "modules/filters/filter_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/filters/ug_filter_sv.h"

namespace kv {

void RegisterFilterModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_filter_sv", &ug_filter_sv::CreateInstance);
}

}  // namespace kv
