/*
 * Connects four displays to the program by name: each gets a creator for its audio unit, a creator
 * for its panel control, and an entry for the control's runtime class.
 */
#include "modules/displays/display_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/displays/ctl_led.h"
#include "modules/displays/ctl_peak_meter.h"
#include "modules/displays/ctl_scope.h"
#include "modules/displays/ctl_volt_meter.h"
#include "modules/displays/ug_led.h"
#include "modules/displays/ug_peak_meter.h"
#include "modules/displays/ug_scope.h"
#include "modules/displays/ug_volt_meter.h"

namespace kv {

void RegisterDisplayModules(ModuleCreators& creators, ClassRegistry& classes) {
    // "ug_led" also runs the obsolete "LED Indicator" row (document CLED).
    creators.BindUnit("ug_led", &ug_led::CreateInstance);
    creators.BindDoc("Ctl_LED", &Ctl_LED::CreateForModuleType);
    classes.Add(&Ctl_LED::s_class);
    creators.BindUnit("ug_peak_meter", &ug_peak_meter::CreateInstance);
    creators.BindDoc("Ctl_PeakMeter", &Ctl_PeakMeter::CreateForModuleType);
    classes.Add(&Ctl_PeakMeter::s_class);
    creators.BindUnit("ug_volt_meter", &ug_volt_meter::CreateInstance);
    creators.BindDoc("Ctl_VoltMeter", &Ctl_VoltMeter::CreateForModuleType);
    // The control has two ways into being: the creator bound above passes on the module type,
    // while the runtime class lets the archive create it without one.
    classes.Add(&Ctl_VoltMeter::s_class);
    creators.BindUnit("ug_scope", &ug_scope::CreateInstance);
    // Unit and control are bound separately; they meet in Ctl_Scope::CreateUnitGenerator, after
    // which the unit writes into the control's traces.
    creators.BindDoc("Ctl_Scope", &Ctl_Scope::CreateForModuleType);
    classes.Add(&Ctl_Scope::s_class);
}

}  // namespace kv
