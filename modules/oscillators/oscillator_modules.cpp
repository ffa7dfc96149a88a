#include "modules/oscillators/oscillator_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/oscillators/ug_oscillator2.h"

namespace kv {

void RegisterOscillatorModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_oscillator2", &ug_oscillator2::CreateInstance);
}

}  // namespace kv
