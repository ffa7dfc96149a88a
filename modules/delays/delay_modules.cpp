/*
 * Ties class names to the functions that create the delay units and the feedback delay document.
 * Only CFeedbackDelay brings a document class of its own, so it is bound as a creator and also
 * added to the class registry.
 */
#include "modules/delays/delay_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/delays/feedback_delay_doc.h"
#include "modules/delays/ug_delay.h"
#include "modules/delays/ug_feedback_delay.h"

namespace kv {

void RegisterDelayModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_delay", &ug_delay::CreateInstance);
    creators.BindUnit("ug_delay2", &ug_delay2::CreateInstance);
    creators.BindUnit("ug_feedback_delay", &ug_feedback_delay::CreateInstance);
    creators.BindUnit("ug_feedback_delay_out", &ug_feedback_delay_out::CreateInstance);
    creators.BindDoc("CFeedbackDelay", &CFeedbackDelay::CreateForModuleType);
    classes.Add(&CFeedbackDelay::s_class);
}

}  // namespace kv
