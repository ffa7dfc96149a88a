/*
 * Hands the registry a creator function for each of four unit types, keyed by type name, so these
 * strings must match the names in the type table.
 */
#include "engine/graph/graph_modules.h"

#include "engine/graph/ug_adder.h"
#include "engine/graph/ug_adder_midi.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_creators.h"

namespace kv {

void RegisterGraphModules(ModuleCreators& creators) {
    creators.BindUnit("ug_container", &ug_container::CreateInstance);
    creators.BindUnit("ug_io_mod", &ug_io_mod::CreateInstance);
    creators.BindUnit("ug_adder", &ug_adder::CreateInstance);
    creators.BindUnit("ug_adder_midi", &ug_adder_midi::CreateInstance);
}

}  // namespace kv
