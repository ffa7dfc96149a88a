/*
 * Binds the oscillator unit names to their CreateInstance functions; the registry parameter is
 * unnamed because nothing is added to it here.
 */
#include "modules/oscillators/oscillator_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "modules/oscillators/ug_oscillator_pd.h"
#include "modules/oscillators/ug_test_tone.h"

namespace kv {

void RegisterOscillatorModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_oscillator2", &ug_oscillator2::CreateInstance);
    creators.BindUnit("ug_oscillator_pd", &ug_oscillator_pd::CreateInstance);
    creators.BindUnit("ug_test_tone", &ug_test_tone::CreateInstance);
}

}  // namespace kv
