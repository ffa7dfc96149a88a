#include "modules/envelopes/envelope_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/envelopes/ug_8_stage.h"
#include "modules/envelopes/ug_adsr.h"

namespace kv {

void RegisterEnvelopeModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_adsr", &ug_adsr::CreateInstance);
    creators.BindUnit("ug_8_stage", &ug_8_stage::CreateInstance);
}

}  // namespace kv
