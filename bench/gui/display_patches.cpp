// bench_display_patches FOLDER: writes the two patches of the displays'
// side-by-side run (run_side_by_side.sh) into FOLDER:
//   meters.dat    16 peak meters and 2 scopes (200 x 100 drawing areas),
//                 eight meters and scope A's trace on the host's left
//                 channel, the others on the right;
//   analyser.dat  one spectrum analyser (300 x 150, log axis) on the left
//                 channel;
//   still.dat     one peak meter with nothing wired to it: what the host
//                 and an editor with nothing that moves cost.
// Each passes the host's two channels through unchanged, as an insert effect
// does, and store their skin ("default": a 12 x 100 bar graph for the
// meters and the titles' and displays' fonts), so the editor needs no
// skins folder.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin/builtin_modules.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/file/stored_skin.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "document/programs/atomic_file.h"
#include "engine/registry/module_info_list.h"

namespace {

using namespace kv;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// The bar graph's geometry: two frames of 12 x 100 (lit above, unlit
// below), 20 segments of 5 rows.
constexpr int kBarWidth = 12;
constexpr int kBarHeight = 100;
constexpr int kBarSegments = 20;

// A stored pixel word: colour in bits 8..31 (red, green, blue), opaque.
uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return r << 8 | g << 16 | b << 24; }

std::shared_ptr<const stored_picture> BarGraph() {
    auto bar = std::make_shared<stored_picture>();
    bar->m_name = "bar_graph1";
    bar->m_width = kBarWidth;
    bar->m_height = 2 * kBarHeight;
    bar->m_had_pixels = true;
    const int rows_per_segment = kBarHeight / kBarSegments;
    for (int frame = 0; frame < 2; ++frame) {
        for (int y = 0; y < kBarHeight; ++y) {
            // Green at the bottom, yellow from 70 %, red from 90 %; a dark
            // row between segments, a dark column at each side.
            const int from_bottom = kBarHeight - 1 - y;
            uint32_t r = 40, g = 220, b = 60;
            if (from_bottom >= kBarHeight * 9 / 10) {
                r = 235, g = 50, b = 40;
            } else if (from_bottom >= kBarHeight * 7 / 10) {
                r = 230, g = 210, b = 40;
            }
            if (frame == 1) r /= 5, g /= 5, b /= 5;
            const bool gap = y % rows_per_segment == rows_per_segment - 1;
            for (int x = 0; x < kBarWidth; ++x) {
                const bool edge = x == 0 || x == kBarWidth - 1;
                bar->m_pixels.push_back(gap || edge ? Opaque(16, 16, 16) : Opaque(r, g, b));
            }
        }
    }
    bar->m_kind = 3;      // bar graph
    bar->m_response = 0;  // vertical
    bar->m_segment_count = kBarSegments - 1;
    bar->m_handle_start = 1;
    bar->m_handle_end = rows_per_segment;
    bar->m_handle_rect = Rect{0, 0, 10, 10};
    bar->m_frame_width = kBarWidth;
    bar->m_frame_height = kBarHeight;
    bar->m_last_frame = 1;
    return bar;
}

std::vector<stored_skin> Skins() {
    stored_skin skin;
    skin.m_name = "default";
    skin.m_pictures.push_back(BarGraph());
    skin.m_font_categories.push_back({"control_label", "DejaVu Sans", 11, 0xE0E0E0});
    skin.m_font_categories.push_back({"tty", "DejaVu Sans Mono", 10, 0x00FF00});
    return {skin};
}

CUG* Add(CContainer* plugin, const char* type, const std::string& name) {
    std::unique_ptr<CDocOb> made(GetModuleDatabase()->CreateDocObjectByName(type));
    auto* module = dynamic_cast<CUG*>(made.get());
    if (!module) Fail(std::string("no module type \"") + type + "\"");
    made.release();
    plugin->AddChild(module);
    module->SetName(name);
    return module;
}

CPlug2* Plug(CUG* module, const char* name) {
    CPlug2* plug = module->FindPlugByName(name);
    if (!plug) Fail(module->GetName() + " has no plug \"" + name + "\"");
    return plug;
}

void Wire(CPlug2* from, CPlug2* to) {
    if (!from || !to || !from->ConnectTo(to)) Fail("a wire could not be made");
}

// The patch's host channels: two adders of one input each, from the host
// and back out to it. Each module that watches a channel wires to its
// adder's "Out".
struct Channels {
    CUG* left;
    CUG* right;
};

Channels PassThrough(CContainer* plugin) {
    Channels c{Add(plugin, "Float Adder", "Left"), Add(plugin, "Float Adder", "Right")};
    for (CUG* through : {c.left, c.right}) {
        Wire(plugin->GetIoModule()->FindLastContainerIOPlug(), Plug(through, "In"));
        Wire(Plug(through, "Out"), plugin->GetIoModule()->FindLastContainerIOPlug());
    }
    return c;
}

// The panel rectangle of a display whose drawing area is width x height:
// the frame adds its title above.
constexpr int kTitleHeight = 16;
Rect DisplayRect(int x, int y, int width, int height) { return Rect{x, y, x + width, y + kTitleHeight + height}; }

void WritePatch(const std::string& path, const char* description, int width, int height,
                void (*build)(CContainer*)) {
    CKorvaneDocBase document(nullptr);
    if (!document.NewDocument() || !document.GetRoot()) Fail("cannot make a document");
    std::unique_ptr<CDocOb> made(GetModuleDatabase()->CreateDocObjectByName("Container"));
    auto* plugin = dynamic_cast<CContainer*>(made.get());
    if (!plugin) Fail("no container");
    document.GetRoot()->AddChild(plugin);
    made.release();
    plugin->SetName("Displays");
    build(plugin);
    document.SetDescription(description);
    document.SetProgramCount(1);
    document.SetPanelSize(width, height);
    StoredSkinBlockWriter writer;
    const std::vector<uint8_t> bytes =
        document.WriteDocumentBytes({}, [&](Archive& ar) { writer.Write(ar, Skins()); });
    if (WriteFileAtomically(path, bytes) != AtomicWriteResult::Ok) Fail("cannot write " + path);
    std::printf("%s\n", path.c_str());
}

void BuildMeters(CContainer* plugin) {
    const Channels c = PassThrough(plugin);
    for (int i = 0; i < 2; ++i) {
        CUG* scope = Add(plugin, "Scope", "Scope " + std::to_string(i + 1));
        Wire(Plug(i == 0 ? c.left : c.right, "Out"), Plug(scope, "Signal A"));
        Wire(Plug(i == 0 ? c.right : c.left, "Out"), Plug(scope, "Signal B"));
        scope->SetRect(VIEW_PANEL, DisplayRect(10 + 210 * i, 10, 200, 100));
    }
    for (int i = 0; i < 16; ++i) {
        CUG* meter = Add(plugin, "Peak Meter", "P" + std::to_string(i + 1));
        Wire(Plug(i < 8 ? c.left : c.right, "Out"), Plug(meter, "Signal in"));
        const int x = 10 + 26 * i;
        meter->SetRect(VIEW_PANEL, Rect{x, 140, x + 24, 140 + kTitleHeight + kBarHeight + 4});
    }
}

void BuildStill(CContainer* plugin) {
    PassThrough(plugin);
    CUG* meter = Add(plugin, "Peak Meter", "Still");
    meter->SetRect(VIEW_PANEL, Rect{10, 10, 34, 10 + kTitleHeight + kBarHeight + 4});
}

void BuildAnalyser(CContainer* plugin) {
    const Channels c = PassThrough(plugin);
    CUG* analyser = Add(plugin, "Freq Analyser", "Spectrum");
    Wire(Plug(c.left, "Out"), Plug(analyser, "Signal in"));
    analyser->SetRect(VIEW_PANEL, DisplayRect(10, 10, 300, 150));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr,
                     "usage: bench_display_patches FOLDER\n"
                     "writes FOLDER/meters.dat, FOLDER/analyser.dat and FOLDER/still.dat\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/') folder += '/';
    RegisterBuiltinModules();
    AttachModuleDatabase("");
    int result = 0;
    try {
        WritePatch(folder + "meters.dat", "16 peak meters and 2 scopes on the host's two channels", 440, 270,
                   BuildMeters);
        WritePatch(folder + "analyser.dat", "A spectrum analyser on the host's left channel", 320, 186,
                   BuildAnalyser);
        WritePatch(folder + "still.dat", "The host's two channels through, a peak meter on nothing", 320, 186,
                   BuildStill);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_display_patches: %s\n", e.what());
        result = 1;
    }
    ReleaseModuleDatabase();
    return result;
}
