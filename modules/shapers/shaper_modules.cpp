/*
 * Binds creators for the wave shapers by name, one unit class serving two document classes, and
 * adds both documents' runtime classes to the class registry, since an archive creates them
 * without a module type.
 */
#include "modules/shapers/shaper_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/shapers/ctl_wave_shape.h"
#include "modules/shapers/ug_wave_shaper.h"

namespace kv {

void RegisterShaperModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_wave_shaper", &ug_wave_shaper::CreateInstance);
    creators.BindDoc("Ctl_WaveShape", &Ctl_WaveShape::CreateForModuleType);
    creators.BindDoc("Ctl_WaveShape2", &Ctl_WaveShape2::CreateForModuleType);
    classes.Add(&Ctl_WaveShape::s_class);
    classes.Add(&Ctl_WaveShape2::s_class);
}

}  // namespace kv
