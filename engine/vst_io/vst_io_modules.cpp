/*
 * Makes the VST input and output units creatable by type name, through the registry's table of
 * factory functions.
 */
#include "engine/vst_io/vst_io_modules.h"

#include "engine/registry/module_creators.h"
#include "engine/vst_io/ug_vst_in.h"
#include "engine/vst_io/ug_vst_out.h"

namespace kv {

void RegisterVstIoModules(ModuleCreators& creators) {
    creators.BindUnit("ug_vst_in", &ug_vst_in::CreateInstance);
    creators.BindUnit("ug_vst_out", &ug_vst_out::CreateInstance);
}

}  // namespace kv
