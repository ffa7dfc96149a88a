/*
 * Binds the creators of six signal units to their class names, so that each can be created from
 * its name. It adds no document class, which is why the class registry parameter is left without a
 * name.
 */
#include "modules/signal/signal_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/signal/ug_monostable.h"
#include "modules/signal/ug_multiplier.h"
#include "modules/signal/ug_peak_det.h"
#include "modules/signal/ug_quantiser.h"
#include "modules/signal/ug_sample_hold.h"

namespace kv {

void RegisterSignalModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_quantiser", &ug_quantiser::CreateInstance);
    creators.BindUnit("ug_rectifier", &ug_rectifier::CreateInstance);
    creators.BindUnit("ug_sample_hold", &ug_sample_hold::CreateInstance);
    creators.BindUnit("ug_monostable", &ug_monostable::CreateInstance);
    creators.BindUnit("ug_multiplier", &ug_multiplier::CreateInstance);
    creators.BindUnit("ug_peak_det", &ug_peak_det::CreateInstance);
}

}  // namespace kv
