/*
 * Hands the registry one factory function per logic unit, keyed by the unit's class name, so that
 * each gate, counter and shift register can be created from that string.
 */
#include "modules/logic/logic_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/logic/ug_logic_complex.h"
#include "modules/logic/ug_logic_gate.h"
#include "modules/logic/ug_logic_not.h"

namespace kv {

void RegisterLogicModules(ModuleCreators& creators, ClassRegistry&) {
    // Each factory allocates with nothrow new, so a failed allocation of the unit object returns
    // null instead of throwing.
    creators.BindUnit("ug_logic_AND", &ug_logic_AND::CreateInstance);
    creators.BindUnit("ug_logic_OR", &ug_logic_OR::CreateInstance);
    creators.BindUnit("ug_logic_XOR", &ug_logic_XOR::CreateInstance);
    creators.BindUnit("ug_logic_NAND", &ug_logic_NAND::CreateInstance);
    creators.BindUnit("ug_logic_NOR", &ug_logic_NOR::CreateInstance);
    creators.BindUnit("ug_logic_not", &ug_logic_not::CreateInstance);
    creators.BindUnit("ug_logic_Bin_Count", &ug_logic_Bin_Count::CreateInstance);
    creators.BindUnit("ug_logic_counter", &ug_logic_counter::CreateInstance);
    creators.BindUnit("ug_logic_decade", &ug_logic_decade::CreateInstance);
    creators.BindUnit("ug_logic_shift", &ug_logic_shift::CreateInstance);
}

}  // namespace kv
