#include "modules/controls/control_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/controls/ctl_slider.h"
#include "modules/controls/ug_slider.h"

namespace kv {

void RegisterControlModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_slider", &ug_slider::CreateInstance);
    creators.BindDoc("Ctl_Slider", &Ctl_Slider::CreateForModuleType);
    classes.Add(&Ctl_Slider::s_class);
}

}  // namespace kv
