#include "modules/midi/midi_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/midi/ug_midi_automator.h"
#include "modules/midi/ug_midi_automator_out.h"

namespace kv {

void RegisterMidiModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_midi_automator", &ug_midi_automator::CreateInstance);
    creators.BindUnit("ug_midi_automator_out", &ug_midi_automator_out::CreateInstance);
}

}  // namespace kv
