// bench_terminal_patch FOLDER: writes FOLDER/terminal.dat, the patch of the
// terminal's CPU run (terminal_cpu.sh): the host's MIDI into a MIDI
// Monitor, whose 7-line terminal is the panel's only control. Each message
// the host plays prints one line.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "builtin/builtin_modules.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "document/programs/atomic_file.h"
#include "engine/registry/module_info_list.h"

// Builds a one-container document in memory, wires the monitor to the container's input and writes
// the document's bytes in one atomic step. Every stage is nested in the success of the one before,
// and the result stays 1 until the write reports Ok, so a failed lookup, connection or write ends
// in the same closing message. The exit code is 0 when written, 1 on failure and 2 on wrong usage.
int main(int argc, char** argv) {
    using namespace kv;
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: bench_terminal_patch FOLDER\nwrites FOLDER/terminal.dat\n");
        return 2;
    }
    std::string folder = argv[1];
    // back() needs a non-empty string, which the argument check above ensures. "out" and "out/"
    // both lead to out/terminal.dat.
    if (folder.back() != '/') folder += '/';
    RegisterBuiltinModules();
    AttachModuleDatabase("");
    int result = 1;
    try {
        CKorvaneDocBase document(nullptr);
        if (document.NewDocument() && document.GetRoot()) {
            Module_Info_List* database = GetModuleDatabase();
            // The cast yields null for a missing module as well as for one of another type, so the
            // check below covers both.
            auto* plugin = dynamic_cast<CContainer*>(database->CreateDocObjectByName("Container"));
            auto* monitor = dynamic_cast<CUG*>(database->CreateDocObjectByName("MIDI Monitor"));
            if (plugin && monitor) {
                document.GetRoot()->AddChild(plugin);
                plugin->SetName("Terminal");
                plugin->AddChild(monitor);
                monitor->SetName("MIDI Monitor");
                monitor->SetRect(VIEW_PANEL, Rect{10, 10, 210, 130});
                CPlug2* spare = plugin->GetIoModule()->FindLastContainerIOPlug();
                if (spare && spare->ConnectTo(monitor->FindPlugByName("MIDI In"))) {
                    document.SetDescription("A MIDI Monitor printing every message the host plays");
                    document.SetPluginFlags(PF_SYNTH);
                    document.SetProgramCount(1);
                    document.SetPanelSize(240, 160);
                    const std::string path = folder + "terminal.dat";
                    if (WriteFileAtomically(path, document.WriteDocumentBytes()) == AtomicWriteResult::Ok) {
                        std::printf("%s\n", path.c_str());
                        result = 0;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_terminal_patch: %s\n", e.what());
    }
    // Runs after the try block, when the document has already been destroyed, on the exception
    // path too.
    ReleaseModuleDatabase();
    if (result != 0) std::fprintf(stderr, "bench_terminal_patch: cannot write the patch\n");
    return result;
}
