/*
 * Binds the type names of seven MIDI units to their static factory functions. Only function
 * pointers are handed over, so no unit is constructed while this runs.
 */
#include "modules/midi/midi_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/midi/ug_cv_midi.h"
#include "modules/midi/ug_drum_trigger.h"
#include "modules/midi/ug_midi_controllers.h"
#include "modules/midi/ug_midi_filter.h"
#include "modules/midi/ug_midi_in.h"
#include "modules/midi/ug_midi_keyboard.h"
#include "modules/midi/ug_midi_out.h"

namespace kv {

void RegisterMidiModules(ModuleCreators& creators, ClassRegistry& /*classes*/) {
    // The string is the key for the binding and the compiler does not check it against the class,
    // so renaming a class must leave its string alone.
    creators.BindUnit("ug_cv_midi", &ug_cv_midi::CreateInstance);
    creators.BindUnit("ug_drum_trigger", &ug_drum_trigger::CreateInstance);
    creators.BindUnit("ug_midi_controllers", &ug_midi_controllers::CreateInstance);
    creators.BindUnit("ug_midi_filter", &ug_midi_filter::CreateInstance);
    creators.BindUnit("ug_midi_in", &ug_midi_in::CreateInstance);
    creators.BindUnit("ug_midi_keyboard", &ug_midi_keyboard::CreateInstance);
    creators.BindUnit("ug_midi_out", &ug_midi_out::CreateInstance);
}

}  // namespace kv
