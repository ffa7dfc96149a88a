/*
 * Connects type names to the functions that create the units, so that the engine can build them by
 * name. The one-input base class is abstract and so is not bound itself.
 */
#include "modules/utilities/utility_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/utilities/ug_clipper.h"
#include "modules/utilities/ug_comparator.h"
#include "modules/utilities/ug_cross_fade.h"
#include "modules/utilities/ug_fixed_values.h"
#include "modules/utilities/ug_inverter.h"
#include "modules/utilities/ug_system_command.h"

namespace kv {

void RegisterUtilityModules(ModuleCreators& creators, ClassRegistry&) {
    // Each string is the key of a type table row and must match it exactly. The creators use
    // non-throwing new, so they return null when memory runs out.
    creators.BindUnit("ug_inverter", &ug_inverter::CreateInstance);
    creators.BindUnit("ug_denormal_stop", &ug_denormal_stop::CreateInstance);
    creators.BindUnit("ug_denormal_detect", &ug_denormal_detect::CreateInstance);
    creators.BindUnit("ug_clipper", &ug_clipper::CreateInstance);
    creators.BindUnit("ug_comparator", &ug_comparator::CreateInstance);
    creators.BindUnit("ug_cross_fade", &ug_cross_fade::CreateInstance);
    creators.BindUnit("ug_fixed_values", &ug_fixed_values::CreateInstance);
    creators.BindUnit("ug_system_command", &ug_system_command::CreateInstance);
}

}  // namespace kv
