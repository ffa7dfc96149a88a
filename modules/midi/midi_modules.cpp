#include "modules/midi/midi_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/midi/midi_automator_doc.h"
#include "modules/midi/ug_cv_midi.h"
#include "modules/midi/ug_drum_trigger.h"
#include "modules/midi/ug_midi_automator.h"
#include "modules/midi/ug_midi_automator_out.h"
#include "modules/midi/ug_midi_controllers.h"
#include "modules/midi/ug_midi_filter.h"
#include "modules/midi/ug_midi_in.h"
#include "modules/midi/ug_midi_keyboard.h"
#include "modules/midi/ug_midi_out.h"
#include "modules/midi/ug_midi_player.h"
#include "modules/midi/ug_midi_recorder.h"

namespace kv {

void RegisterMidiModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_cv_midi", &ug_cv_midi::CreateInstance);
    creators.BindUnit("ug_drum_trigger", &ug_drum_trigger::CreateInstance);
    creators.BindUnit("ug_midi_automator", &ug_midi_automator::CreateInstance);
    creators.BindUnit("ug_midi_automator_out", &ug_midi_automator_out::CreateInstance);
    creators.BindUnit("ug_midi_controllers", &ug_midi_controllers::CreateInstance);
    creators.BindUnit("ug_midi_filter", &ug_midi_filter::CreateInstance);
    creators.BindUnit("ug_midi_in", &ug_midi_in::CreateInstance);
    creators.BindUnit("ug_midi_keyboard", &ug_midi_keyboard::CreateInstance);
    creators.BindUnit("ug_midi_out", &ug_midi_out::CreateInstance);
    creators.BindUnit("ug_midi_player", &ug_midi_player::CreateInstance);
    creators.BindUnit("ug_midi_recorder", &ug_midi_recorder::CreateInstance);
    creators.BindDoc("CMidiAutomator", &CMidiAutomator::CreateForModuleType);
    classes.Add(&CMidiAutomator::s_class);
}

}  // namespace kv
