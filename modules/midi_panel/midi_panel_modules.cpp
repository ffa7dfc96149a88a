/*
 * Binds unit and document class names to the static functions that create them, then adds the
 * document classes' runtime descriptions to the class registry.
 */
#include "modules/midi_panel/midi_panel_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/midi_panel/ctl_keyboard.h"
#include "modules/midi_panel/ctl_keyboard2.h"
#include "modules/midi_panel/ctl_tty.h"
#include "modules/midi_panel/ug_midi_monitor.h"
#include "modules/midi_panel/ug_monitor.h"

namespace kv {

void RegisterMidiPanelModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_monitor", &ug_monitor::CreateInstance);
    creators.BindUnit("ug_midi_monitor", &ug_midi_monitor::CreateInstance);
    creators.BindDoc("Ctl_tty", &Ctl_tty::CreateForModuleType);
    creators.BindDoc("Ctl_Keyboard2", &Ctl_Keyboard2::CreateForModuleType);
    classes.Add(&Ctl_tty::s_class);
    classes.Add(&Ctl_Keyboard2::s_class);
    // Added to the registry only: no creator is bound for it here, unlike the two classes above.
    classes.Add(&Ctl_Keyboard::s_class);
}

}  // namespace kv
