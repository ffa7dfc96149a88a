/*
 * Fills the built-in creator table and the document class registry by calling one registration
 * function after another. The engine groups supply creators only, RegisterDocBaseClasses supplies
 * classes only, and the remaining groups receive both tables. Hooking up a document is a separate
 * step, made on the document passed in and not covered by the once-only guard.
 */
#include "builtin/builtin_modules.h"

#include <mutex>

#include "document/containers/container_modules.h"
#include "document/model/doc_ob.h"
#include "document/model/document_classes.h"
#include "document/modules/document_modules.h"
#include "engine/graph/graph_modules.h"
#include "engine/module_host/module_host_modules.h"
#include "engine/registry/module_creators.h"
#include "engine/voices/voice_modules.h"
#include "engine/vst_io/vst_io_modules.h"
#include "modules/amplifiers/amplifier_modules.h"
#include "modules/controls/control_modules.h"
#include "modules/displays/display_modules.h"
#include "modules/delays/delay_modules.h"
#include "modules/envelopes/envelope_modules.h"
#include "modules/filters/filter_modules.h"
#include "modules/genprog/genprog_modules.h"
#include "modules/logic/logic_modules.h"
#include "modules/math/math_modules.h"
#include "modules/hosted/hosted_modules.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "document/file/korvane_doc_base.h"
#include "modules/midi/midi_modules.h"
#include "modules/midi_panel/midi_panel_modules.h"
#include "modules/midi_automator/midi_automator_modules.h"
#include "modules/midi_files/midi_files_modules.h"
#include "modules/oscillators/oscillator_modules.h"
#include "modules/probes/probe_modules.h"
#include "modules/signal/signal_modules.h"
#include "modules/switches/switch_modules.h"
#include "modules/utilities/utility_modules.h"
#include "modules/samplers/sampler_modules.h"
#include "modules/sequencers/sequencer_modules.h"
#include "modules/shapers/shaper_modules.h"
#include "modules/wave/wave_modules.h"

namespace kv {

void RegisterBuiltinModules() {
    // The flag is constant-initialised, so it is ready before any thread can get here.
    static std::once_flag once;
    // Threads that arrive during the first run wait until it has finished, so every normal return
    // means filled tables. If a registration throws, the flag stays unset and the next call starts
    // again from the top. No registration function may call RegisterBuiltinModules itself, as it
    // would wait on its own run.
    std::call_once(once, [] {
        ModuleCreators& creators = BuiltInCreators();
        ClassRegistry& classes = DocumentClassRegistry();

        // The engine's own types.
        RegisterGraphModules(creators);
        RegisterVoiceModules(creators);
        RegisterModuleHostModules(creators);
        RegisterVstIoModules(creators);

        // The document's classes.
        RegisterDocBaseClasses(classes);
        // From here on a family gets both tables, so its unit and its document class are
        // registered in the same call.
        RegisterDocumentModules(creators, classes);
        RegisterContainerModules(creators, classes);

        // The module families, one line each.
        RegisterOscillatorModules(creators, classes);
        RegisterFilterModules(creators, classes);
        RegisterEnvelopeModules(creators, classes);
        RegisterAmplifierModules(creators, classes);
        RegisterMidiModules(creators, classes);
        RegisterMidiFileModules(creators, classes);
        RegisterMidiAutomatorModules(creators, classes);
        RegisterControlModules(creators, classes);
        RegisterProbeModules(creators, classes);
        RegisterUtilityModules(creators, classes);
        RegisterMathModules(creators, classes);
        RegisterLogicModules(creators, classes);
        RegisterSignalModules(creators, classes);
        RegisterDelayModules(creators, classes);
        RegisterSwitchModules(creators, classes);
        RegisterSamplerModules(creators, classes);
        RegisterHostedModules(creators, classes);
        RegisterSequencerModules(creators, classes);
        RegisterShaperModules(creators, classes);
        RegisterWaveModules(creators, classes);
        RegisterGenProgModules(creators, classes);
        RegisterDisplayModules(creators, classes);
        // A new family needs its header included above and its line inside this lambda; once the
        // first run is over, later calls add nothing.
        RegisterMidiPanelModules(creators, classes);
    });
}

// Only the function's address is handed over here; no update check runs at this point.
void InstallDocumentHooks(CKorvaneDocBase& document) { document.SetFileUpdateVisitor(&vi_OnFileUpdate); }

}  // namespace kv
