// The panel repaint: an 800 x 600 window object holding 200 painted
// visuals, each a 32 x 32 picture with alpha and a five-character label
// drawn through the platform canvas. The window stands in for the view's:
// invalidations are collected, and its paint step paints the damage into
// a back picture (CWndOb::PaintWindow) and copies each damaged rectangle to
// a screen picture, as the editor's window presents its back buffer.
//
//   BM_FullRepaint      the whole window invalidated and painted
//   BM_OneVisualChange  one visual invalidated and painted
//   BM_IdlePass         the application's idle with nothing queued, then
//                       the paint step with nothing to paint
//   BM_ExamplePanel     the example patch's panel (400 x 240, its five
//                       framed and titled sliders) read in process and
//                       shown by the plug-in's panel view on a headless
//                       window system: the whole view invalidated and
//                       painted
//   BM_HundredFrames    the same view of a 1,000 x 800 panel holding 100
//                       framed and titled modules
//   BM_TabSwitch        a tab box filling the window, four tabs of 50 knobs
//                       each: one switch (the old tab's visuals closed, the
//                       new tab's opened) and the repaint it causes
//   BM_DrumPanelFull    the step-sequencer panel of a drum sequencer (17
//                       row buttons, 16 step cells, its tempo, bar, pattern
//                       and step-count widgets) with the panel GUI's own
//                       widgets on the test skin: the whole window
//                       invalidated and painted
//   BM_DrumStep         one step of it toggled through its cell's parameter,
//                       as a click on the cell does, and the repaint it
//                       causes
//
// Run pinned to one core (taskset -c N). The closing lines print the
// medians against the goals (full repaint <= 3 ms, one visual <= 1/20 of
// it with only its rectangle copied, idle <= 20 us, the example panel
// <= 1 ms, 100 framed modules <= 4 ms, the tab switch <= 2 ms, a toggled
// step repainting only its cell) and the draw and copy counts of one change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builtin/builtin_modules.h"
#include "builtin/panel_gui.h"
#include "document/app/korvane_app_base.h"
#include "document/containers/container.h"
#include "document/containers/panel_objects.h"
#include "document/file/korvane_doc_base.h"
#include "gui/frames/ctl_wnd.h"
#include "gui/panel_objects/ctl_step_seq.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "modules/sequencers/patt_seq.h"
#include "gui/panel_objects/tab_box_wnd.h"
#include "gui/view/korvane_view_vst.h"
#include "gui/view/my_view.h"
#include "platform/x11/window_system.h"
#include "gui/visuals/group.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/paint_object.h"
#include "gui/visuals/visual_window.h"
#include "gui/visuals/wnd_ob.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "bench/gui/bench_root.h"
#include "bench/gui/median_reporter.h"

namespace {

using namespace kv;
using platform::Canvas;
using platform::Picture;
using platform::Point;
using platform::Rect;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kCellW = kWidth / kColumns;   // 40
constexpr int kCellH = kHeight / kRows;     // 60
constexpr int kSprite = 32;
constexpr int kVisualW = 36;
constexpr int kVisualH = 48;

// A knob-like disc: opaque inside, a soft rim, transparent corners.
Picture MakeSprite() {
    Picture sprite(kSprite, kSprite);
    for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
            const double r = std::hypot(x - 15.5, y - 15.5);
            const double a = std::clamp(15.5 - r, 0.0, 1.0);
            const auto alpha = static_cast<uint32_t>(a * 255 + 0.5);
            const uint32_t grey = alpha * static_cast<uint32_t>(120 + x * 3) / 255;
            sprite.Row(y)[x] = alpha << 24 | grey << 16 | grey << 8 | grey;
        }
    }
    sprite.Changed();
    return sprite;
}

// One panel visual: the picture and its label below it; counts its paints.
class BenchVisual : public CPaintObject {
public:
    BenchVisual(const Rect& r, const Picture& sprite, const platform::Font& font, std::string label)
        : m_sprite(sprite), m_font(font), m_label(std::move(label)) {
        m_rect = r;
        SetFlags(VOF_OWNED, true);
    }
    ~BenchVisual() override { Close(); }
    void Paint(Canvas& dc) override {
        ++paints;
        CPaintObject::Paint(dc);
        dc.DrawPicture(m_sprite, 2, 0, platform::PictureMode::Alpha);
        const platform::Font* previous = dc.SelectFont(&m_font);
        dc.SetBkMode(platform::TRANSPARENT);
        dc.SetTextColor(platform::Rgb(20, 20, 60));
        dc.TextOut(0, kSprite + 2, m_label);
        dc.SelectFont(previous);
    }
    static inline long paints = 0;

private:
    const Picture& m_sprite;
    const platform::Font& m_font;
    std::string m_label;
};

struct Panel {
    Picture sprite = MakeSprite();
    platform::Font font{"DejaVu Sans", 11};
    bench::BenchRoot root{kWidth, kHeight};
    std::vector<BenchVisual*> visuals;

    Panel() {
        const char* const labels[] = {"Gain1", "Cut 5", "Res 2", "12.50", "Decay"};
        for (int i = 0; i < kColumns * kRows; ++i) {
            const int x = (i % kColumns) * kCellW + 2;
            const int y = (i / kColumns) * kCellH + 6;
            auto* v = new BenchVisual(Rect{x, y, x + kVisualW, y + kVisualH}, sprite, font, labels[i % 5]);
            root.AddChild(v, false);
            visuals.push_back(v);
        }
        root.OpenTree();
        root.PaintPending();
    }
};

Panel& ThePanel() {
    static Panel panel;
    return panel;
}

void BM_FullRepaint(benchmark::State& state) {
    Panel& panel = ThePanel();
    for (auto _ : state) {
        panel.root.InvalidateRect(panel.root.GetClientRect());
        panel.root.PaintPending();
    }
}

// Counts of the last one-visual change, for the closing lines.
long g_change_paints = 0;
long g_change_copies = 0;
long g_change_area = 0;

void BM_OneVisualChange(benchmark::State& state) {
    Panel& panel = ThePanel();
    BenchVisual* changed = panel.visuals[87];
    bench::BenchWindow& w = panel.root.Win();
    for (auto _ : state) {
        const long paints = BenchVisual::paints;
        const long copies = w.copies;
        const long area = w.copied_area;
        changed->Invalidate();
        panel.root.PaintPending();
        g_change_paints = BenchVisual::paints - paints;
        g_change_copies = w.copies - copies;
        g_change_area = w.copied_area - area;
    }
}

void BM_IdlePass(benchmark::State& state) {
    Panel& panel = ThePanel();
    CKorvaneAppVST app;
    app.OnIdle();
    for (auto _ : state) {
        app.OnIdle();
        panel.root.PaintPending();
    }
}

// A document's panel in the plug-in's view on a headless window system.
struct FramedPanel {
    CKorvaneAppVST app;
    CKorvaneViewVST view;
    int frames = 0;

    // Reads the example patch; adds framed sliders up to `modules` on a
    // panel of that size (0: the document's own panel and modules).
    bool Open(platform::WindowSystem& system, int width, int height, int modules) {
        if (!app.InitInstance(KV_EXAMPLES_DIR "/subtractive_synth.so") || app.GetDocument() == nullptr) return false;
        CContainer* root = app.GetDocument()->GetRootContainer();
        if (root == nullptr) return false;
        if (width == 0) {
            width = app.GetDocument()->GetPanelWidth();
            height = app.GetDocument()->GetPanelHeight();
        }
        view.SetRect(Rect{0, 0, width, height});
        view.SetDocObject(root);
        if (!view.Open(system)) return false;
        frames = CountFrames();
        if (modules > frames) {
            view.Close();
            Module_Info* slider = FindBuiltInType("Slider");
            // A 10 x 10 grid of 100 x 80 cells; the example's own sliders
            // keep the first row's first cells.
            for (int cell = frames; cell < modules; ++cell) {
                CDocOb* made = slider->CreateDocObject();
                root->AddChild(made);
                made->SetName("Slider " + std::to_string(cell));
                const int x = (cell % 10) * 100 + 10;
                const int y = (cell / 10) * 80 + 10;
                made->SetRect(VIEW_PANEL, kv::Rect{x, y, x + 80, y + 60});
            }
            view.SetDocObject(root);
            if (!view.Open(system)) return false;
            frames = CountFrames();
        }
        system.Pump();
        return true;
    }
    int CountFrames() {
        auto* content = dynamic_cast<CMyView*>(view.GetContent());
        if (content == nullptr) return 0;
        int n = 0;
        std::unique_ptr<it_visual_ob> it(content->CreateChildIterator());
        for (it->First(); !it->IsDone(); it->Next()) n += dynamic_cast<Ctl_Wnd*>(it->CurrentItem()) != nullptr;
        return n;
    }
    void Repaint(platform::WindowSystem& system) {
        view.GetViewWindow()->Invalidate(view.GetClientRect(), true);
        system.Pump();
    }
};

struct FramedPanels {
    std::unique_ptr<platform::WindowSystem> system = platform::WindowSystem::OpenHeadless();
    FramedPanel example;
    FramedPanel hundred;
    bool ok = false;

    FramedPanels() {
        RegisterBuiltinModules();
        InstallPanelGui();
        ok = system != nullptr && example.Open(*system, 0, 0, 0) && hundred.Open(*system, 1000, 800, 100);
    }
};

FramedPanels& ThePanels() {
    static FramedPanels panels;
    return panels;
}

void BM_ExamplePanel(benchmark::State& state) {
    FramedPanels& panels = ThePanels();
    if (!panels.ok) {
        state.SkipWithError("the example patch cannot be shown");
        return;
    }
    for (auto _ : state) panels.example.Repaint(*panels.system);
}

void BM_HundredFrames(benchmark::State& state) {
    FramedPanels& panels = ThePanels();
    if (!panels.ok) {
        state.SkipWithError("the example patch cannot be shown");
        return;
    }
    for (auto _ : state) panels.hundred.Repaint(*panels.system);
}

// A panel object whose frame is a knob of the bench.
class BenchKnob : public CDocOb {
public:
    BenchKnob(const Rect& r, const Picture& sprite, const platform::Font& font)
        : m_r(r), m_sprite(sprite), m_font(font) {}
    CVisualOb* CreateFrame(int) override { return new BenchVisual(m_r, m_sprite, m_font, "Knob"); }

private:
    Rect m_r;
    const Picture& m_sprite;
    const platform::Font& m_font;
};

constexpr int kTabs = 4;
constexpr int kKnobsPerTab = 50;

struct TabPanel {
    Picture sprite = MakeSprite();
    platform::Font font{"DejaVu Sans", 11};
    bench::BenchRoot root{kWidth, kHeight};
    CTabBox box;
    std::vector<std::unique_ptr<BenchKnob>> knobs;
    CTabBoxWnd* window = nullptr;

    TabPanel() {
        box.SetRect(VIEW_PANEL, kv::Rect{0, 0, kWidth, kHeight});
        box.SetTabList("OSC,FILTER,ENV,FX");
        for (int tab = 0; tab < kTabs; ++tab) {
            for (int i = 0; i < kKnobsPerTab; ++i) {
                const int x = (i % 10) * 80 + 4, y = (i / 10) * 110 + 30;
                knobs.push_back(std::make_unique<BenchKnob>(Rect{x, y, x + kVisualW, y + kVisualH}, sprite, font));
                box.AddTag(knobs.back().get(), tab);
            }
        }
        window = new CTabBoxWnd(&box);
        root.AddChild(window, false);
        root.OpenTree();
        root.PaintPending();
    }
    // The box window observes the box and its knobs: close it while they
    // still exist (members go in reverse order, the root last).
    ~TabPanel() { root.Close(); }
};

TabPanel& TheTabPanel() {
    static TabPanel panel;
    return panel;
}

void BM_TabSwitch(benchmark::State& state) {
    TabPanel& panel = TheTabPanel();
    int tab = panel.window->GetCurrentTab();
    for (auto _ : state) {
        tab = (tab + 1) % kTabs;
        panel.window->SelectTab(tab);
        panel.root.PaintPending();
    }
}

// The drum panel on a root that hands its widgets the test skin.
class SkinnedRoot : public bench::BenchRoot {
public:
    using BenchRoot::BenchRoot;
    SkinInfo* GetSkin() override { return skin; }
    SkinInfo* skin = nullptr;
};

struct DrumPanel {
    SkinList skins{KV_TEST_SKIN_DIR "/"};
    CDrumSeq sequencer;  // outlives the root, whose panel observes it
    SkinnedRoot root{kWidth, kHeight};
    std::vector<generic_parameter*> steps;  // the cells' parameters, in step order
    std::vector<CVisualOb*> cells;
    bool ok = false;

    DrumPanel() {
        RegisterBuiltinModules();
        InstallPanelGui();  // the parameters' default widgets
        root.skin = skins.FindSkin("default");
        sequencer.SetRect(VIEW_PANEL, kv::Rect{10, 10, 20, 20});
        auto* panel = new ctl_step_seq(&sequencer, true);
        panel->SetFlags(VOF_OWNED, true);
        root.AddChild(panel, false);
        root.OpenTree();
        root.PaintPending();
        for (generic_parameter* p : sequencer.GetParameters())
            if (p->GetName() == "DB") steps.push_back(p);
        std::unique_ptr<it_visual_ob> parts(panel->CreateChildIterator());
        CVisualOb* cell_group = nullptr;
        for (parts->First(); !parts->IsDone(); parts->Next()) cell_group = parts->CurrentItem();  // the last part
        if (cell_group != nullptr) {
            std::unique_ptr<it_visual_ob> it(cell_group->CreateChildIterator());
            for (it->First(); !it->IsDone(); it->Next()) cells.push_back(it->CurrentItem());
        }
        ok = root.skin != nullptr && steps.size() == 16 && cells.size() == 16;
    }
};

DrumPanel& TheDrumPanel() {
    static DrumPanel panel;
    return panel;
}

void BM_DrumPanelFull(benchmark::State& state) {
    DrumPanel& panel = TheDrumPanel();
    if (!panel.ok) {
        state.SkipWithError("the drum panel cannot be built (is the test skin written?)");
        return;
    }
    for (auto _ : state) {
        panel.root.InvalidateRect(panel.root.GetClientRect());
        panel.root.PaintPending();
    }
}

// What the last toggle invalidated and copied, for the closing lines.
constexpr int kToggledStep = 6;
size_t g_step_invalid = 0;
Rect g_step_invalid_rect{};
long g_step_copies = 0;
long g_step_area = 0;

void BM_DrumStep(benchmark::State& state) {
    DrumPanel& panel = TheDrumPanel();
    if (!panel.ok) {
        state.SkipWithError("the drum panel cannot be built (is the test skin written?)");
        return;
    }
    generic_parameter* step = panel.steps[kToggledStep];
    bench::BenchWindow& w = panel.root.Win();
    for (auto _ : state) {
        const long copies = w.copies;
        const long area = w.copied_area;
        step->SetNormalised(step->GetNormalised() > 0.5f ? 0.0f : 1.0f);
        g_step_invalid = w.invalid.size();
        if (!w.invalid.empty()) g_step_invalid_rect = w.invalid.front();
        panel.root.PaintPending();
        g_step_copies = w.copies - copies;
        g_step_area = w.copied_area - area;
    }
}

BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OneVisualChange)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_IdlePass)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExamplePanel)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_HundredFrames)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrumPanelFull)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrumStep)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double full = reporter.MedianUs("BM_FullRepaint");
    const double one = reporter.MedianUs("BM_OneVisualChange");
    const double idle = reporter.MedianUs("BM_IdlePass");
    const platform::Rect r = ThePanel().visuals[87]->GetRect();
    const long rect_area = static_cast<long>(r.Width()) * r.Height();
    if (full > 0) std::printf("full repaint:       %8.1f us  (goal <= 3000 us)  %s\n", full, full <= 3000 ? "met" : "MISSED");
    if (full > 0 && one > 0) {
        std::printf("one-visual change:  %8.1f us  = 1/%.0f of full (goal <= 1/20)  %s\n", one, full / one,
                    one * 20 <= full ? "met" : "MISSED");
        std::printf("  per change: %ld visual(s) painted, %ld copy of %ld pixels (its rectangle: %ld)  %s\n",
                    g_change_paints, g_change_copies, g_change_area, rect_area,
                    g_change_copies == 1 && g_change_area == rect_area ? "met" : "MISSED");
    }
    if (idle > 0) std::printf("idle, none queued:  %8.3f us  (goal <= 20 us)  %s\n", idle, idle <= 20 ? "met" : "MISSED");
    const double example = reporter.MedianUs("BM_ExamplePanel");
    const double hundred = reporter.MedianUs("BM_HundredFrames");
    if (example > 0)
        std::printf("example panel:      %8.1f us  (%d framed modules, goal <= 1000 us)  %s\n", example,
                    ThePanels().example.frames, example <= 1000 ? "met" : "MISSED");
    if (hundred > 0)
        std::printf("100 framed modules: %8.1f us  (%d frames on 1000 x 800, goal <= 4000 us)  %s\n", hundred,
                    ThePanels().hundred.frames, hundred <= 4000 ? "met" : "MISSED");
    const double tab = reporter.MedianUs("BM_TabSwitch");
    if (tab > 0) std::printf("tab switch, 50 knobs: %6.1f us  (goal <= 2000 us)  %s\n", tab, tab <= 2000 ? "met" : "MISSED");
    const double drum = reporter.MedianUs("BM_DrumPanelFull");
    const double drum_step = reporter.MedianUs("BM_DrumStep");
    if (drum > 0 && drum_step > 0) {
        const platform::Rect cell = TheDrumPanel().cells[kToggledStep]->GetRectInHost();
        const long cell_area = static_cast<long>(cell.Width()) * cell.Height();
        const bool only_cell = g_step_invalid == 1 && g_step_invalid_rect == cell && g_step_copies == 1 &&
                               g_step_area == cell_area;
        std::printf("drum panel, full:   %8.1f us\n", drum);
        std::printf("drum step toggled:  %8.1f us  = 1/%.0f of full\n", drum_step, drum / drum_step);
        std::printf("  per toggle: %zu rectangle(s) invalidated, %ld copy of %ld pixels (its cell: %ld)"
                    " (goal: only its widget)  %s\n",
                    g_step_invalid, g_step_copies, g_step_area, cell_area, only_cell ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
