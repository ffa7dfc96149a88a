/*
 * Ties the type-table names of the MIDI file player and recorder to the static factory functions
 * through which their units are created.
 */
#include "modules/midi_files/midi_files_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/midi_files/ug_midi_player.h"
#include "modules/midi_files/ug_midi_recorder.h"

namespace kv {

void RegisterMidiFileModules(ModuleCreators& creators, ClassRegistry& /*classes*/) {
    creators.BindUnit("ug_midi_player", &ug_midi_player::CreateInstance);
    creators.BindUnit("ug_midi_recorder", &ug_midi_recorder::CreateInstance);
}

}  // namespace kv
