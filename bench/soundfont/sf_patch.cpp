// kv_sf_patch OUT.dat BANK.sf2 [POLYPHONY]: writes the plug-in document of
// Work B: the host's MIDI into a "Soundfont Player" playing BANK, its two
// outputs to the host, in a container of POLYPHONY voices (default 128, so
// that the piece steals no note).
#include <cstdio>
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
        std::fprintf(stderr, "usage: kv_sf_patch OUT.dat BANK.sf2 [POLYPHONY]\n");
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
            Wire(InnerSpare(synth), PlugOf(player, "MIDI In"));
            Wire(PlugOf(player, "Left Out"), InnerSpare(synth));
            Wire(PlugOf(player, "Right Out"), InnerSpare(synth));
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
