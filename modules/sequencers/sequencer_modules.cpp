/*
 * Connects the sequencer family with the program's lookup tables: creator functions are bound
 * under type names, units and documents separately, and class descriptors go into the registry.
 */
#include "modules/sequencers/sequencer_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/sequencers/ctl_patch_sel.h"
#include "modules/sequencers/patt_seq.h"
#include "modules/sequencers/ug_patch_sel.h"
#include "modules/sequencers/ug_step_sequencer.h"

namespace kv {

void RegisterSequencerModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_patch_sel", &ug_patch_sel::CreateInstance);
    creators.BindUnit("ug_step_sequencer", &ug_step_sequencer::CreateInstance);
    creators.BindDoc("Ctl_PatchSel", &Ctl_PatchSel::CreateForModuleType);
    creators.BindDoc("CStepSeq2", &CStepSeq2::CreateForModuleType);
    creators.BindDoc("CDrumSeq", &CDrumSeq::CreateForModuleType);
    // CPattSeq and CStepSeq are entered without a creator binding above; the three document
    // classes that have one are entered as well.
    classes.Add(&CPattSeq::s_class);
    classes.Add(&CDrumSeq::s_class);
    classes.Add(&CStepSeq2::s_class);
    classes.Add(&CStepSeq::s_class);
    classes.Add(&Ctl_PatchSel::s_class);
}

}  // namespace kv
