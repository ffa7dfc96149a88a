#include "tools/kv_make_example/subtractive_synth.h"

#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin/builtin_modules.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/doc_ob.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info_list.h"
#include "document/file/stored_skin.h"
#include "tools/kv_make_example/example_skin.h"

namespace kv::tools {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("example patch: " + what); }

// A module of a built-in type, named, added to the container and placed in
// its structure view.
template <typename T = CUG>
T* AddModule(CContainer* container, const char* type_name, const std::string& name, int x, int y) {
    Module_Info_List* database = GetModuleDatabase();
    if (!database) Fail("no module database");
    std::unique_ptr<CDocOb> made(database->CreateDocObjectByName(type_name));
    auto* module = dynamic_cast<T*>(made.get());
    if (!module) Fail(std::string("no module type \"") + type_name + "\"");
    made.release();
    container->AddChild(module);
    module->SetName(name);
    module->SetRect(VIEW_STRUCTURE, Rect{x, y, x + 20, y + 20});
    return module;
}

CPlug2* PlugOf(CUG* module, const char* pin) {
    CPlug2* plug = module->FindPlugByName(pin);
    if (!plug) Fail("no plug \"" + std::string(pin) + "\" on " + module->GetName());
    return plug;
}

void Set(CUG* module, const char* pin, const char* value) { PlugOf(module, pin)->SetValueText(value); }

void Wire(CPlug2* from, CPlug2* to) {
    if (!from->ConnectTo(to))
        Fail("cannot wire " + from->GetOwner()->GetName() + " \"" + from->GetName() + "\" to " +
             to->GetOwner()->GetName() + " \"" + to->GetName() + "\"");
}

// The spare of the container's inside face (its IO module): wiring it makes
// a new boundary plug pair.
CPlug2* InnerSpare(CContainer* container) {
    CUG* io = container->GetIoModule();
    CPlug2* spare = io ? io->FindLastContainerIOPlug() : nullptr;
    if (!spare) Fail("the container has no spare plug");
    return spare;
}

struct DatabaseUse {
    DatabaseUse() {
        RegisterBuiltinModules();
        AttachModuleDatabase("");
    }
    ~DatabaseUse() { ReleaseModuleDatabase(); }
    DatabaseUse(const DatabaseUse&) = delete;
    DatabaseUse& operator=(const DatabaseUse&) = delete;
};

}  // namespace

void BuildSubtractiveSynth(CKorvaneDocBase& document) {
    if (!document.NewDocument() || !document.GetRoot()) Fail("no root container");
    CContainer* root = document.GetRoot();

    auto* synth = AddModule<CContainer>(root, "Container", kSynthContainerName, 100, 100);
    Set(synth, "Polyphony", std::to_string(kSynthPolyphony).c_str());

    CUG* cv = AddModule(synth, "Midi to CV", "MIDI to CV", 20, 40);
    CUG* osc = AddModule(synth, "Oscillator", "Oscillator", 160, 20);
    CUG* filter_env = AddModule(synth, "ADSR", "Filter Env", 160, 120);
    CUG* filter = AddModule(synth, "SV Filter", "Filter", 300, 40);
    CUG* amp_env = AddModule(synth, "ADSR", "Amp Env", 300, 160);
    CUG* vca = AddModule(synth, "VCA", "VCA", 440, 60);
    CUG* out_vca = AddModule(synth, "VCA", "Output VCA", 580, 60);

    // Every channel plays; the container's MIDI input is the first boundary
    // plug, then the two audio outputs.
    Set(cv, "Channel", "-1");
    Wire(InnerSpare(synth), PlugOf(cv, "MIDI In"));

    Set(osc, "Waveform", "1");  // saw
    Wire(PlugOf(cv, "Pitch"), PlugOf(osc, "Pitch"));

    // Envelope rates in volts: each volt doubles a full-scale ramp's time
    // (0 V about 10 ms). Levels in volts of 10. The filter's pitch is the
    // Cutoff slider plus this envelope (two wires into one input add up):
    // at the default cutoff of 2 V it opens to about 7 kHz (9 V) on the
    // attack and settles near 1 kHz (6.2 V) while the key is held.
    Set(filter_env, "Decay", "5");
    Set(filter_env, "Sustain", "6");
    Set(filter_env, "Overall Level", "7");
    Wire(PlugOf(cv, "Gate"), PlugOf(filter_env, "Gate"));

    Wire(PlugOf(osc, "Audio Out"), PlugOf(filter, "Signal"));
    Wire(PlugOf(filter_env, "Signal Out"), PlugOf(filter, "Pitch"));

    // A voice peaks at 0.5 x 0.8 (the Volume slider) of the saw's 0.5 and
    // holds at 0.7 of that, so a four-note chord stays below full scale.
    Set(amp_env, "Decay", "4");
    Set(amp_env, "Sustain", "7");
    Set(amp_env, "Overall Level", "5");
    Wire(PlugOf(cv, "Gate"), PlugOf(amp_env, "Gate"));

    Set(vca, "Response Curve", "2");  // linear
    Wire(PlugOf(filter, "Low Pass"), PlugOf(vca, "Signal"));
    Wire(PlugOf(amp_env, "Signal Out"), PlugOf(vca, "Volume"));

    Set(out_vca, "Response Curve", "2");  // linear: 10 V is unity gain
    Wire(PlugOf(vca, "Output"), PlugOf(out_vca, "Signal"));
    for (int k = 0; k < kSynthOutputs; ++k) Wire(PlugOf(out_vca, "Output"), InnerSpare(synth));

    // The host parameters: one slider per knob, each wired before its range
    // and value are set (a wire gives the slider the pin's range and name).
    struct Target {
        CUG* module;
        const char* pin;
    };
    const std::vector<Target> targets[] = {
        {{filter, "Pitch"}},                                    // Cutoff
        {{filter, "Resonance"}},                                // Resonance
        {{filter_env, "Attack"}, {amp_env, "Attack"}},          // Attack
        {{filter_env, "Release"}, {amp_env, "Release"}},        // Release
        {{out_vca, "Volume"}},                                  // Volume
    };
    static_assert(std::size(kSynthKnobs) == std::size(targets));
    int x = 20;
    for (size_t k = 0; k < std::size(kSynthKnobs); ++k) {
        const SynthKnob& knob = kSynthKnobs[k];
        auto* slider = AddModule<CControl>(synth, "Slider", knob.name, x, 280);
        for (const Target& target : targets[k]) Wire(PlugOf(slider, "Signal Out"), PlugOf(target.module, target.pin));
        Set(slider, "Lo Value", knob.lo_volts);
        Set(slider, "Hi Value", knob.hi_volts);
        Set(slider, "Appearance", "3");  // knob
        slider->SetName(knob.name);
        slider->SetValueText(knob.default_volts);
        slider->SetRect(VIEW_PANEL, Rect{x, 20, x + 60, 100});
        x += 70;
    }

    document.SetDescription(
        "Polyphonic subtractive synth: saw, envelope-swept low pass, VCA with ADSR; knobs Cutoff, Resonance, "
        "Attack, Release, Volume");
    document.SetPluginIdText(kSynthPluginId);
    document.SetProduct(kSynthProduct);
    document.SetPluginFlags(PF_SYNTH);
    document.SetProgramCount(1);
    document.SetPanelSize(400, 240);
}

CContainer* SynthContainer(CKorvaneDocBase& document) { return document.GetRootContainer(); }

std::vector<uint8_t> SubtractiveSynthFile() {
    DatabaseUse database;
    CKorvaneDocBase document(nullptr);
    BuildSubtractiveSynth(document);
    // The knobs' skin travels in the document: the editor needs no skins
    // folder.
    StoredSkinBlockWriter writer;
    return document.WriteDocumentBytes({}, [&](Archive& ar) { writer.Write(ar, ExampleSkins()); });
}

}  // namespace kv::tools
