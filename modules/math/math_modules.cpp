/*
 * Registers the five arithmetic units with the module registry, pairing each class name with the
 * CreateInstance function that makes an object of that class.
 */
#include "modules/math/math_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/math/ug_math.h"

namespace kv {

void RegisterMathModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_math_mult", &ug_math_mult::CreateInstance);
    creators.BindUnit("ug_math_div", &ug_math_div::CreateInstance);
    creators.BindUnit("ug_math_sub", &ug_math_sub::CreateInstance);
    creators.BindUnit("ug_math_floor", &ug_math_floor::CreateInstance);
    creators.BindUnit("ug_math_ceil", &ug_math_ceil::CreateInstance);
}

}  // namespace kv
