#include "modules/displays/display_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/displays/ctl_freq_an.h"
#include "modules/displays/ug_freq_anal.h"

namespace kv {

void RegisterDisplayModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_freq_anal", &ug_freq_anal::CreateInstance);
    creators.BindDoc("Ctl_FreqAn", &Ctl_FreqAn::CreateForModuleType);
    classes.Add(&Ctl_FreqAn::s_class);
}

}  // namespace kv
