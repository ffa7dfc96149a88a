/*
 * Hands the creator functions of the engine units and document objects to the module table under
 * string names, then registers the runtime records of the document classes. ug_sample_player is
 * bound as a unit only, with no document class beside it.
 */
#include "modules/samplers/sampler_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/samplers/ctl_soundfont.h"
#include "modules/samplers/ug_osc_sf.h"
#include "modules/samplers/ug_sample_player2.h"

namespace kv {

void RegisterSamplerModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_osc_sf", &ug_osc_sf::CreateInstance);
    creators.BindUnit("ug_sample_player2", &ug_sample_player2::CreateInstance);
    creators.BindUnit("ug_sample_player", &ug_sample_player::CreateInstance);
    creators.BindDoc("Cosc_sf", &Cosc_sf::CreateForModuleType);
    creators.BindDoc("Ctl_SamplePlay2", &Ctl_SamplePlay2::CreateForModuleType);
    classes.Add(&Cosc_sf::s_class);
    classes.Add(&Ctl_SamplePlay2::s_class);
}

}  // namespace kv
