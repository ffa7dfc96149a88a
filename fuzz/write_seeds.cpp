// Writes the fuzz targets' seed files, each made by the code that makes such
// files for users: documents through the document API and its writer
// (a patch with host parameters, audio and MIDI through with a slider, one
// carrying embedded files, one with the panel-only objects), the effect's own state chunks, and program and
// bank files around them. MIDI files, ELF files and WAVs come from outside
// tools (scripts/fuzz-seeds).
//
//   kv_fuzz_seeds OUTPUT_FOLDER   writes OUTPUT_FOLDER/<target>/<seed>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/containers/control_ob.h"
#include "document/containers/panel_objects.h"

#include "builtin/builtin_modules.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/imbedded_file.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "document/programs/program_file.h"
#include "engine/registry/module_info_list.h"
#include "fuzz/support/fuzz_support.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "modules/midi_panel/ctl_keyboard.h"
#include "platform/vst2/vst2.h"
#include "plugin/kv_vst.h"

namespace {

using kv::fuzz::Bytes;

bool Put(const std::filesystem::path& folder, const std::string& target, const std::string& name,
         const Bytes& bytes) {
    std::filesystem::create_directories(folder / target);
    const bool ok = !bytes.empty() && kv::fuzz::WriteFile((folder / target / name).string(), bytes);
    std::printf("%s %s/%s (%zu bytes)\n", ok ? "wrote" : "FAILED", target.c_str(), name.c_str(), bytes.size());
    return ok;
}

kv::CUG* Add(kv::CContainer* where, const char* type_name, const char* name) {
    kv::Module_Info* type = kv::FindBuiltInType(type_name);
    kv::CDocOb* made = type ? type->CreateDocObject() : nullptr;
    auto* module = made ? dynamic_cast<kv::CUG*>(made) : nullptr;
    if (!module) {
        delete made;
        return nullptr;
    }
    where->AddChild(module);
    module->SetName(name);
    return module;
}

void Wire(kv::CUG* from, const char* from_plug, kv::CPlug2* to) {
    kv::CPlug2* out = from ? from->FindPlugByName(from_plug) : nullptr;
    if (out && to) out->ConnectTo(to);
}

// The panel-only objects beside a module: a panel group, a sub panel on a
// container, a tab box with tags, a free control bound to the slider, a
// control group holding one, a "Control Plugs" module.
void AddPanelObjects(kv::CContainer* where, kv::CUG* slider) {
    auto make = [&](const char* type_name) -> kv::CDocOb* {
        kv::CDocOb* made = kv::CDocOb::CreateFromTypeName(type_name);
        return made ? where->AddChild(made) : nullptr;
    };
    kv::CDocOb* group = make("Panel Group");
    if (group) group->SetName("Levels");
    if (auto* portal = dynamic_cast<kv::CPortal*>(make("Sub Panel"))) portal->SetChoice(1);
    auto* control = dynamic_cast<kv::control_ob*>(make("Free Control"));
    if (control) {
        control->SetRect(kv::VIEW_PANEL, kv::Rect{10, 10, 50, 50});
        control->AddBinding(0, slider, 0, 0);
    }
    auto* inner = dynamic_cast<kv::control_ob*>(kv::CDocOb::CreateFromTypeName("Free Control"));
    auto* holder = dynamic_cast<kv::control_group_ob*>(make("Control Group"));
    if (holder && inner) {
        inner->SetRect(kv::VIEW_PANEL, kv::Rect{60, 10, 90, 40});
        holder->AddChild(inner);
        holder->FitToChildren();
    } else {
        delete inner;
    }
    if (auto* tabs = dynamic_cast<kv::CTabBox*>(make("Tabbed Box"))) {
        tabs->SetTabList("Main,More");
        if (group) tabs->AddTag(group, 1);
        if (control) tabs->AddTag(control, 0);
    }
    make("Control Plugs");
}

// A new document whose root holds one container named `name`, written with
// the files it lists. `fill(plugin, spare, listed)` adds the modules:
// spare() is the container's free IO plug, `listed` the embedded files.
template <class Fill>
Bytes PatchBytes(const std::string& folder, const char* name, Fill fill) {
    kv::RegisterBuiltinModules();
    kv::AttachModuleDatabase(folder);
    Bytes bytes;
    {
        kv::CKorvaneDocVST document(nullptr);
        if (document.NewDocument() && document.GetRoot()) {
            auto* plugin = static_cast<kv::CContainer*>(
                kv::CContainer::CreateForModuleType(kv::FindBuiltInType("Container")));
            document.GetRoot()->AddChild(plugin);
            plugin->SetName(name);
            auto spare = [plugin] { return plugin->GetIoModule()->FindLastContainerIOPlug(); };
            std::vector<kv::imbedded_file*> listed;
            fill(plugin, spare, listed);
            bytes = document.WriteDocumentBytes(listed);
        }
    }
    kv::ReleaseModuleDatabase();
    return bytes;
}

// Host audio in to out, host MIDI through, a slider to a third output; with
// `embedded`, a module file and a data file carried inside; with
// `panel_objects`, the panel-only objects too.
Bytes ThroughPatch(const std::string& folder, bool embedded, bool panel_objects = false) {
    std::vector<std::unique_ptr<kv::imbedded_file>> files;  // outlive the write
    return PatchBytes(folder, "Through", [&](kv::CContainer* plugin, auto spare, std::vector<kv::imbedded_file*>& listed) {
        for (const char* name : {"Left", "Right"}) {
            kv::CUG* through = Add(plugin, "Float Adder", name);
            kv::CPlug2* in = through ? through->FindPlugByName("In") : nullptr;
            if (in) spare()->ConnectTo(in);
            Wire(through, "Out", spare());
        }
        kv::CUG* midi = Add(plugin, "MIDI Adder2", "MIDI");
        kv::CPlug2* midi_in = midi ? midi->FindPlugByName("In") : nullptr;
        if (midi_in) spare()->ConnectTo(midi_in);
        Wire(midi, "Out", spare());
        kv::CUG* slider = Add(plugin, "Slider", "Level");
        Wire(slider, "Signal Out", spare());
        if (panel_objects) AddPanelObjects(plugin, slider);

        if (embedded) {
            // Embedded under plain names, as an author embeds files from the
            // patch's own folder.
            const std::filesystem::path previous = std::filesystem::current_path();
            std::filesystem::current_path(folder);
            kv::fuzz::WriteFile("tiny.kvp", Bytes{0x7f, 'E', 'L', 'F', 2, 1, 1, 0});
            kv::fuzz::WriteFile("notes.txt", Bytes{'h', 'i', '\n'});
            files.push_back(std::make_unique<kv::imbedded_file>("tiny.kvp"));
            files.push_back(std::make_unique<kv::imbedded_file>("notes.txt"));
            std::filesystem::current_path(previous);
            for (auto& f : files) listed.push_back(f.get());
        }
    });
}

// A step sequencer playing into the host's MIDI out, a drum sequencer in
// song mode, and a patch select on the host's MIDI in.
Bytes SequencerPatch(const std::string& folder) {
    return PatchBytes(folder, "Sequencers", [](kv::CContainer* plugin, auto spare, std::vector<kv::imbedded_file*>&) {
        kv::CUG* select = Add(plugin, "Patch Select", "Programs");
        kv::CPlug2* select_in = select ? select->FindPlugByName("MIDI In") : nullptr;
        if (select_in) spare()->ConnectTo(select_in);
        Wire(Add(plugin, "Step Sequencer", "Steps"), "MIDI Out", spare());
        kv::CUG* drums = Add(plugin, "Drum Sequencer", "Drums");
        if (kv::generic_parameter* mode = drums ? drums->FindParameter("Mode") : nullptr) mode->SetValueText("1");
        Wire(drums, "MIDI Out", spare());
    });
}

// The panel keyboard out to the host and into a MIDI Monitor, a Monitor
// on the host's MIDI, and the older keyboard class.
Bytes MidiPanelPatch(const std::string& folder) {
    return PatchBytes(folder, "Keys", [](kv::CContainer* plugin, auto spare, std::vector<kv::imbedded_file*>&) {
        kv::CUG* keys = Add(plugin, "KeyBoard", "Keys");
        if (keys) keys->SetRect(kv::VIEW_PANEL, kv::Rect{4, 4, 204, 44});
        Wire(keys, "MIDI Out", spare());
        kv::CUG* midi_monitor = Add(plugin, "MIDI Monitor", "Midi Mon");
        kv::CPlug2* midi_in = midi_monitor ? midi_monitor->FindPlugByName("MIDI In") : nullptr;
        if (keys && midi_in) keys->FindPlugByName("MIDI Out")->ConnectTo(midi_in);
        kv::CUG* monitor = Add(plugin, "Monitor", "Mon");
        kv::CPlug2* monitor_in = monitor ? monitor->FindPlugByName("MIDI In") : nullptr;
        if (monitor_in) spare()->ConnectTo(monitor_in);
        auto* old_keys = new kv::Ctl_Keyboard(kv::FindBuiltInType("KeyBoard"));
        plugin->AddChild(old_keys);
        old_keys->SetName("Old Keys");
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    kv::fuzz::SilenceMessages();
    kv::fuzz::ScratchFolder scratch("kv-fuzz-seeds");
    bool ok = true;

    const Bytes params = kv::fuzz::ParameterPatch(scratch.Path());
    ok = Put(out, "document", "parameters.dat", params) && ok;
    ok = Put(out, "document", "through.dat", ThroughPatch(scratch.Path(), false)) && ok;
    ok = Put(out, "document", "embedded.dat", ThroughPatch(scratch.Path(), true)) && ok;
    ok = Put(out, "document", "sequencers.dat", SequencerPatch(scratch.Path())) && ok;
    ok = Put(out, "document", "panel.dat", ThroughPatch(scratch.Path(), false, true)) && ok;
    ok = Put(out, "document", "midi_panel.dat", MidiPanelPatch(scratch.Path())) && ok;

    {
        std::unique_ptr<kv::fuzz::Effect> effect = kv::fuzz::Effect::Open(scratch, "Seeds", params);
        if (!effect) {
            std::fprintf(stderr, "kv_fuzz_seeds: the parameter patch does not load\n");
            return 1;
        }
        // Values away from the defaults and named programs, so the chunks
        // carry real texts.
        for (int32_t i = 0; i < effect->Record()->numParams; ++i)
            effect->Record()->setParameter(effect->Record(), i, 0.25f + 0.1f * static_cast<float>(i));
        char name[] = "Bright lead";
        effect->Dispatch(kv::vst2::effSetProgramName, 0, 0, name);
        kv::CContainer* container = effect->Get().GetPluginContainer();
        for (const bool is_program : {false, true}) {
            void* chunk = nullptr;
            const intptr_t size = effect->Dispatch(kv::vst2::effGetChunk, is_program ? 1 : 0, 0, &chunk);
            Bytes bytes(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + (size > 0 ? size : 0));
            ok = Put(out, "chunk", is_program ? "program.chunk" : "bank.chunk", bytes) && ok;

            kv::FxFile file;
            file.fx_id = container->GetFxId();
            file.fx_version = container->GetFxVersion();
            file.program_count = is_program ? 1 : container->GetProgramCount();
            if (is_program) file.program_name = container->GetProgramName();
            file.chunk = bytes;
            const kv::FxFileKind kind = is_program ? kv::FxFileKind::Program : kv::FxFileKind::Bank;
            Bytes fx;
            kv::BuildFxFile(file, kind, fx);
            ok = Put(out, "fx_file", is_program ? "program.fxp" : "bank.fxb", fx) && ok;
        }
    }
    // Program and bank files as the hosted plug-in module writes them for
    // real plug-ins: parameter lists for DPF's (Debian package
    // dpf-plugins-vst: the 3 Band EQ with one program, MVerb with its
    // factory programs, the Kars synth), opaque chunks for LSP's compressor
    // (lsp-plugins-vst), which the chunk reader takes and the list reader
    // must refuse.
    struct Hosted {
        const char* file;
        const char* seed;
        int parameter;
        float value;
    };
    const Hosted hosted[] = {
        {"/usr/lib/vst/3BandEQ-vst.so", "", 1, 0.125f},
        {"/usr/lib/vst/MVerb-vst.so", "mverb_", 2, 0.7f},
        {"/usr/lib/vst/Kars-vst.so", "kars_", 0, 0.3f},
        {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "lsp_compressor_", 1, 0.25f},
    };
    kv::AttachModuleDatabase(scratch.Path() + "/hosted/");
    for (const Hosted& h : hosted) {
        kv::Module_Info* type = kv::FindBuiltInType("VST Plugin");
        std::unique_ptr<kv::CDocOb> made(type ? type->CreateDocObject() : nullptr);
        auto* module = dynamic_cast<kv::Ctl_VST_Plugin*>(made.get());
        if (!module || !std::filesystem::exists(h.file)) {
            std::fprintf(stderr, "no VST Plugin module or no %s: its seeds left out\n", h.file);
            ok = false;
            continue;
        }
        module->SetPluginFile(h.file);
        if (!module->IsLoaded()) {
            std::fprintf(stderr, "%s does not load: its seeds left out\n", h.file);
            ok = false;
            continue;
        }
        module->Wrapper().SetParameter(h.parameter, h.value);
        module->SetProgramName("Mid cut");
        const bool chunks = module->KeepsProgramsAsChunk();
        for (const char* target : chunks ? std::vector<const char*>{"fx_file", "fx_native"}
                                         : std::vector<const char*>{"fx_native"}) {
            std::filesystem::create_directories(out / target);
            const std::string stem = std::string(h.seed);
            module->SaveFx(false, (out / target / (stem + "bank.fxb")).string());
            module->SaveFx(true, (out / target / (stem + "program.fxp")).string());
            std::printf("wrote %s/%sbank.fxb, %sprogram.fxp from %s (%s)\n", target, h.seed, h.seed, h.file,
                        chunks ? "chunk" : "parameter list");
        }
    }
    kv::ReleaseModuleDatabase();
    return ok ? 0 : 1;
}
