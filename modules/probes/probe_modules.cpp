/*
 * Binds two unit names to their static factories; no unit is created here, and the class registry
 * goes unread.
 */
#include "modules/probes/probe_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/probes/ufreq_resp.h"
#include "modules/probes/uthrasher.h"

namespace kv {

void RegisterProbeModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("UFreqResp", &UFreqResp::CreateInstance);
    creators.BindUnit("UThrasher", &UThrasher::CreateInstance);
}

}  // namespace kv
