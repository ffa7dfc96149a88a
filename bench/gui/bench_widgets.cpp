// The panel's skinned widgets: an 800 x 600 window object holding 200
// knobs (CMyBmpCtrl on the test skin's 32 x 32, 100-frame "knob_med" film
// strip, each driven by a parameter through its mapper), each with a text
// label (CMyTextLabel in the skin's "control_label" font).
// The window stands in for the view's: invalidations are collected, and
// its paint step paints the damage into a back picture and copies each
// damaged rectangle to a screen picture, as the editor's window does.
//
//   BM_FullRepaint      the whole window invalidated and painted
//   BM_OneKnobChange    one parameter's value changed: its knob shows the
//                       next frame, and only its rectangle repaints
//
// Run pinned to one core (taskset -c N). The closing lines print the
// medians against the goals (full repaint <= 3 ms, one knob <= 1/50 of it
// with only its rectangle copied) and the draw and copy counts of one
// change.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/gui/bench_root.h"
#include "bench/gui/median_reporter.h"
#include "engine/core/interface_object.h"
#include "gui/skins/skin_list.h"
#include "gui/visuals/group.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/visual_window.h"
#include "gui/visuals/wnd_ob.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_label.h"
#include "parameters/control_mapper_bmc_param.h"
#include "parameters/generic_parameter.h"
#include "platform/canvas/canvas.h"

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
constexpr int kCellW = kWidth / kColumns;  // 40
constexpr int kCellH = kHeight / kRows;    // 60
constexpr int kKnob = 32;

// A 0..1 value that tells its watchers when it changes.
class KnobValue : public generic_parameter {
public:
    explicit KnobValue(float value) : m_value(value) {}
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return std::to_string(m_value); }
    void SetValueText(const std::string&) override {}
    std::string GetName() override { return "Knob"; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return DT_NORMALISED; }
    std::string GetEnumList() override { return {}; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    float GetNormalised() override { return m_value; }
    void SetNormalised(float value) override {
        m_value = value;
        NotifyValueChanged();
    }

private:
    float m_value;
};

// The bench root, with the test skin for its widgets.
class SkinnedRoot : public bench::BenchRoot {
public:
    SkinnedRoot() : BenchRoot(kWidth, kHeight), m_skins(std::string(KV_TEST_SKIN_DIR) + "/") {}
    SkinInfo* GetSkin() override { return m_skins.FindSkin("default"); }

private:
    SkinList m_skins;
};

// Counts the paints of one knob's picture.
class CountingKnob : public CMyBmpCtrl {
public:
    using CMyBmpCtrl::CMyBmpCtrl;
    void Paint(Canvas& dc) override {
        ++paints;
        CMyBmpCtrl::Paint(dc);
    }
    static inline long paints = 0;
};

struct Panel {
    std::vector<std::unique_ptr<KnobValue>> values;
    SkinnedRoot root;
    std::vector<CountingKnob*> knobs;

    Panel() {
        const char* const labels[] = {"Gain1", "Cut 5", "Res 2", "12.50", "Decay"};
        for (int i = 0; i < kColumns * kRows; ++i) {
            const int x = (i % kColumns) * kCellW + (kCellW - kKnob) / 2;
            const int y = (i / kColumns) * kCellH + 4;
            values.push_back(std::make_unique<KnobValue>(static_cast<float>(i % 100) / 100.0f));
            auto* knob = new CountingKnob("knob_med", new control_mapper_bmc_param(values.back().get()));
            knob->SetRect(Rect{x, y, x + kKnob, y + kKnob});
            knob->SetFlags(VOF_OWNED, true);
            root.AddChild(knob, false);
            knobs.push_back(knob);
            auto* label = new CMyTextLabel(labels[i % 5], 0, 0, 2, 2, true);
            label->SetCentred(true);
            label->SetFlags(VOF_OWNED, true);
            const int lx = (i % kColumns) * kCellW;
            label->SetRect(Rect{lx, y + kKnob + 2, lx + kCellW, y + kKnob + 18});
            root.AddChild(label, false);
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

long g_change_paints = 0;
long g_change_copies = 0;
long g_change_area = 0;

void BM_OneKnobChange(benchmark::State& state) {
    Panel& panel = ThePanel();
    KnobValue& value = *panel.values[87];
    bench::BenchWindow& w = panel.root.Win();
    int step = 0;
    for (auto _ : state) {
        const long paints = CountingKnob::paints;
        const long copies = w.copies;
        const long area = w.copied_area;
        // A new frame every time: the knob walks through its strip.
        step = (step + 1) % 100;
        value.SetNormalised(static_cast<float>(step) / 99.0f);
        panel.root.PaintPending();
        g_change_paints = CountingKnob::paints - paints;
        g_change_copies = w.copies - copies;
        g_change_area = w.copied_area - area;
    }
}

BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OneKnobChange)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double full = reporter.MedianUs("BM_FullRepaint");
    const double one = reporter.MedianUs("BM_OneKnobChange");
    const platform::Rect r = ThePanel().knobs[87]->GetRect();
    const long rect_area = static_cast<long>(r.Width()) * r.Height();
    if (full > 0) std::printf("full repaint:     %8.1f us  (goal <= 3000 us)  %s\n", full, full <= 3000 ? "met" : "MISSED");
    if (full > 0 && one > 0) {
        std::printf("one knob change:  %8.1f us  = 1/%.0f of full (goal <= 1/50)  %s\n", one, full / one,
                    one * 50 <= full ? "met" : "MISSED");
        std::printf("  per change: %ld knob(s) painted, %ld copy of %ld pixels (its rectangle: %ld)  %s\n",
                    g_change_paints, g_change_copies, g_change_area, rect_area,
                    g_change_paints == 1 && g_change_copies == 1 && g_change_area == rect_area ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
