/*
 * Ties class names to the functions that create their objects, two engine units and one document
 * module, and adds the document's runtime class to the class registry.
 */
#include "modules/midi_automator/midi_automator_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/midi_automator/midi_automator_doc.h"
#include "modules/midi_automator/ug_midi_automator.h"
#include "modules/midi_automator/ug_midi_automator_out.h"

namespace kv {

void RegisterMidiAutomatorModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_midi_automator", &ug_midi_automator::CreateInstance);
    // The partner needs a binding of its own, as CMidiAutomator asks for it by type name.
    creators.BindUnit("ug_midi_automator_out", &ug_midi_automator_out::CreateInstance);
    creators.BindDoc("CMidiAutomator", &CMidiAutomator::CreateForModuleType);
    classes.Add(&CMidiAutomator::s_class);
}

}  // namespace kv
