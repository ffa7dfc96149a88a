/*
 * Binds the two amplifier unit names to their factory functions; the class registry is left
 * untouched, as no document class is added.
 */
#include "modules/amplifiers/amplifier_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/amplifiers/ug_pan.h"
#include "modules/amplifiers/ug_vca.h"

namespace kv {

void RegisterAmplifierModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_vca", &ug_vca::CreateInstance);
    creators.BindUnit("ug_pan", &ug_pan::CreateInstance);
}

}  // namespace kv
