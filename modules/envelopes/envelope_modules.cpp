/*
 * Registers creation functions for three envelope units and one document object, each under a text
 * name.
 */
#include "modules/envelopes/envelope_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/envelopes/ctl_env_edit.h"
#include "modules/envelopes/ug_8_stage.h"
#include "modules/envelopes/ug_adsr.h"
#include "modules/envelopes/ug_envelope_ms.h"

namespace kv {

void RegisterEnvelopeModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_adsr", &ug_adsr::CreateInstance);
    creators.BindUnit("ug_8_stage", &ug_8_stage::CreateInstance);
    creators.BindUnit("ug_envelope_ms", &ug_envelope_ms::CreateInstance);
    creators.BindDoc("Ctl_Env_Edit", &Ctl_Env_Edit::CreateForModuleType);
    // Needed besides the binding above, because the archive creates the object through its class,
    // without a module type.
    classes.Add(&Ctl_Env_Edit::s_class);
}

}  // namespace kv
