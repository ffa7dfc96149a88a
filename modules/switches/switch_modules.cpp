/*
 * Registers the switch family by name: three audio units and one document module go to the
 * creators, and CSwitch also goes to the class registry through its runtime class, as a stored
 * class.
 */
#include "modules/switches/switch_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/switches/switch_doc.h"
#include "modules/switches/ug_switch.h"
#include "modules/switches/ug_voltage_to_enum.h"

namespace kv {

void RegisterSwitchModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_switch", &ug_switch::CreateInstance);
    creators.BindUnit("ug_switch2", &ug_switch2::CreateInstance);
    creators.BindUnit("ug_voltage_to_enum", &ug_voltage_to_enum::CreateInstance);
    creators.BindDoc("CSwitch", &CSwitch::CreateForModuleType);
    classes.Add(&CSwitch::s_class);
}

}  // namespace kv
