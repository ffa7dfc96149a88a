/*
 * Pairs five type names with the static CreateInstance functions of their classes and passes each
 * pair to the registry's creators. The string is what ties a class to its table row, so renaming a
 * class must leave it unchanged.
 */
#include "engine/voices/voice_modules.h"

#include "engine/registry/module_creators.h"
#include "engine/voices/ug_control_plugs.h"
#include "engine/voices/ug_midi_to_cv.h"
#include "engine/voices/ug_notesource.h"
#include "engine/voices/ug_voice_combiner.h"
#include "engine/voices/ug_voice_monitor.h"

namespace kv {

void RegisterVoiceModules(ModuleCreators& creators) {
    creators.BindUnit("ug_notesource", &ug_notesource::CreateInstance);
    creators.BindUnit("ug_midi_to_cv", &ug_midi_to_cv::CreateInstance);
    creators.BindUnit("ug_voice_monitor", &ug_voice_monitor::CreateInstance);
    creators.BindUnit("ug_voice_combiner", &ug_voice_combiner::CreateInstance);
    creators.BindUnit("ug_control_plugs", &ug_control_plugs::CreateInstance);
}

}  // namespace kv
