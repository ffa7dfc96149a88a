// The envelope and formula editors' costs on the GUI thread:
// - one drag step of a node in a 400 x 150 envelope editor holding 50 nodes
//   (the move rule, the text not yet stored, the editor's window repainted);
// - one character typed into the formula shaper's edit box (the program's
//   text set, the curve of 513 entries evaluated and published, the
//   window repainted).
// Run pinned to one core:
//   taskset -c 2 build/bench/gui/bench_editors
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "document/modules/owner_drawn_window.h"
#include "modules/envelopes/ctl_env_edit.h"
#include "modules/shapers/ctl_wave_shape.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"
#include "bench/gui/median_reporter.h"

namespace {

using namespace kv;

// The editor's window: its size, the capture held, the "tty" font.
class BenchWindow : public OwnerDrawnWindow {
public:
    BenchWindow(int w, int h) : m_size{w, h} {}
    platform::Size GetClientSize() override { return m_size; }
    void Invalidate() override {}
    void SetCapture() override {}
    void ReleaseCapture() override {}
    bool HasCapture() override { return true; }
    void SetFocus() override {}
    platform::Point ClientToScreen(platform::Point client) override { return client; }
    int TrackPopupMenu(const platform::Menu&, platform::Point) override { return 0; }
    OwnerDrawnFont GetSkinFont(const std::string&) override { return {"DejaVu Sans Mono", 10, 0x00C0C0}; }
    void SetSelected(bool) override {}
    void BecomeKeySink() override {}

    platform::Size m_size;
};

std::string FiftyNodes() {
    std::string text;
    for (int i = 0; i < 50; ++i) {
        char group[64];
        std::snprintf(group, sizeof group, "%s(%d.%02d,0.%d)", i == 30 ? "S" : "", i / 20, (i % 20) * 5, i % 10);
        text += group;
    }
    return text + "(2.6,0.0)";
}

void BM_EnvelopeDragStep(benchmark::State& state) {
    Ctl_Env_Edit env;
    env.SetPatchText(-1, FiftyNodes());
    BenchWindow window(400, 150);
    platform::Picture picture(400, 150);
    platform::Canvas dc(picture);
    // Grab node 25 (1.25 s, 0.5) and drag it up and down by a pixel.
    const int x = static_cast<int>(400 / 3.0 * 1.25);
    const int y = 75 - static_cast<int>(0.5 * 75);
    env.OnLButtonDown(window, 0, x, y);
    int step = 0;
    for (auto _ : state) {
        env.OnMouseMove(window, 0, x, y + (step++ & 1));
        picture.Fill(0xFF000000);
        env.Draw(window, dc);
        dc.ClearDrawnTexts();
    }
    if (!env.IsNodeGrabbed()) state.SkipWithError("no node grabbed");
}

void BM_FormulaTypedCharacter(benchmark::State& state) {
    Ctl_WaveShape2 shaper;
    BenchWindow window(100, 100);
    platform::Picture picture(100, 100);
    platform::Canvas dc(picture);
    // Typing alternates between two formulas, so every character is a new
    // text and its curve is computed.
    const std::string texts[2] = {"5 * sin(x/PI) + 0.1", "5 * sin(x/PI) + 0.12"};
    int step = 0;
    for (auto _ : state) {
        shaper.SetValueText(texts[step++ & 1]);
        picture.Fill(0xFF000000);
        shaper.Draw(window, dc);
        dc.ClearDrawnTexts();
    }
}

BENCHMARK(BM_EnvelopeDragStep)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FormulaTypedCharacter)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double drag = reporter.MedianUs("BM_EnvelopeDragStep");
    const double typed = reporter.MedianUs("BM_FormulaTypedCharacter");
    if (drag > 0)
        std::printf("envelope drag step:       %8.1f us  (goal <= 300 us)   %s\n", drag, drag <= 300 ? "met" : "MISSED");
    if (typed > 0)
        std::printf("formula typed character:  %8.1f us  (goal <= 2000 us)  %s\n", typed,
                    typed <= 2000 ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
