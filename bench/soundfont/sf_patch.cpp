// kv_sf_patch OUT.dat BANK.sf2 [POLYPHONY] [ATTENUATION_DB | plain]: writes
// the plug-in document of Work B: the host's MIDI into a "Soundfont Player"
// playing BANK, in a container of POLYPHONY voices (default 128, so that the
// piece steals no note), wired as a user's patch would be to do what a
// SoundFont synthesiser does beyond the player:
//   - velocity to level: the host's MIDI also into a "Midi to CV" whose
//     "Velocity" drives a VCA on each output, exponential curve (velocity 30
//     sounds 25 dB below 127, as a General MIDI synthesiser's default curve);
//   - attenuation: a VCA per output at a fixed linear gain of ATTENUATION_DB
//     (default -21 dB: the level FluidSynth's render of the piece has; the
//     player plays mono zones on both outputs alike, so the pan is centred).
// "plain" writes the player alone (its outputs straight to the host), the
// patch of the first Work B figures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "builtin/builtin_modules.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "document/programs/atomic_file.h"
#include "engine/registry/module_info_list.h"

namespace {

using namespace kv;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

CUG* AddModule(CContainer* container, const char* type, const std::string& name) {
    std::unique_ptr<CDocOb> made(GetModuleDatabase()->CreateDocObjectByName(type));
    auto* module = dynamic_cast<CUG*>(made.get());
    if (!module) Fail(std::string("no module type ") + type);
    made.release();
    container->AddChild(module);
    module->SetName(name);
    return module;
}

CPlug2* PlugOf(CUG* module, const char* name) {
    CPlug2* plug = module->FindPlugByName(name);
    if (!plug) Fail(std::string("no plug ") + name);
    return plug;
}

CPlug2* InnerSpare(CContainer* container) { return container->GetIoModule()->FindLastContainerIOPlug(); }

void Wire(CPlug2* from, CPlug2* to) {
    if (!from->ConnectTo(to)) Fail("cannot wire " + from->GetName() + " to " + to->GetName());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kv_sf_patch OUT.dat BANK.sf2 [POLYPHONY] [ATTENUATION_DB | plain]\n");
        return 2;
    }
    try {
        RegisterBuiltinModules();
        AttachModuleDatabase("");
        std::vector<uint8_t> bytes;
        {
            CKorvaneDocBase document(nullptr);
            if (!document.NewDocument() || !document.GetRoot()) Fail("no root container");
            auto* synth = dynamic_cast<CContainer*>(AddModule(document.GetRoot(), "Container", "Soundfont"));
            if (!synth) Fail("no container");
            PlugOf(synth, "Polyphony")->SetValueText(argc > 3 ? argv[3] : "128");
            CUG* player = AddModule(synth, "Soundfont Player", "Soundfont Player");
            CPlug2* midi = InnerSpare(synth);
            Wire(midi, PlugOf(player, "MIDI In"));
            const std::string mode = argc > 4 ? argv[4] : "-21";
            if (mode == "plain") {
                Wire(PlugOf(player, "Left Out"), InnerSpare(synth));
                Wire(PlugOf(player, "Right Out"), InnerSpare(synth));
            } else {
                char* end = nullptr;
                const double db = std::strtod(mode.c_str(), &end);
                if (end == mode.c_str() || *end || !(db <= 0.0 && db > -200.0)) Fail("bad attenuation " + mode);
                CUG* cv = AddModule(synth, "Midi to CV", "MIDI to CV");
                PlugOf(cv, "Channel")->SetValueText("-1");
                Wire(midi, PlugOf(cv, "MIDI In"));
                char gain[32];
                // Linear curve: 10 V is unity gain.
                std::snprintf(gain, sizeof gain, "%.6f", 10.0 * std::pow(10.0, db / 20.0));
                for (const char* side : {"Left", "Right"}) {
                    CUG* velocity = AddModule(synth, "VCA", std::string("Velocity ") + side);
                    PlugOf(velocity, "Response Curve")->SetValueText("1");  // exponential
                    Wire(PlugOf(player, (std::string(side) + " Out").c_str()), PlugOf(velocity, "Signal"));
                    Wire(PlugOf(cv, "Velocity"), PlugOf(velocity, "Volume"));
                    CUG* level = AddModule(synth, "VCA", std::string("Level ") + side);
                    PlugOf(level, "Response Curve")->SetValueText("2");  // linear
                    PlugOf(level, "Volume")->SetValueText(gain);
                    Wire(PlugOf(velocity, "Output"), PlugOf(level, "Signal"));
                    Wire(PlugOf(level, "Output"), InnerSpare(synth));
                }
            }
            auto* control = dynamic_cast<CControl*>(player);
            if (!control) Fail("the player is no control");
            control->SetValueText(argv[2]);
            document.SetPluginFlags(PF_SYNTH);
            document.SetProgramCount(1);
            bytes = document.WriteDocumentBytes();
        }
        ReleaseModuleDatabase();
        if (WriteFileAtomically(argv[1], bytes) != AtomicWriteResult::Ok) Fail(std::string("cannot write ") + argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv_sf_patch: %s\n", e.what());
        return 1;
    }
}
