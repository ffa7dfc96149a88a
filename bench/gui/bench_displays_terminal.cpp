// The text terminal's two costs. On the audio thread, one AddLine (a
// monitor line with its line feed: strip, cut and one copy under the
// terminal's lock); goal 1 us (median, one core). On the GUI thread, what
// one idle does for a terminal that a unit fills at 1,000 lines per second
// (at 60 idles per second, 17 lines: Refresh moves them, Draw paints the
// seven shown lines of the 200 x 100 box); the GUI share of one core is
// that time x 60 per second, goal 1 %. Redraws follow the idle rate, not
// the line rate: a burst of any size costs one refresh and one paint.
// Run pinned:
//   taskset -c 2 build/bench/gui/bench_displays --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true --benchmark_filter=Terminal
#include <benchmark/benchmark.h>

#include <cstdio>

#include "modules/midi_panel/ctl_tty.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/canvas/picture.h"
#include "tests/modules/midi_panel/panel_window_fake.h"

namespace {

using namespace kv;

constexpr int kLinesPerSecond = 1000;
constexpr int kIdlesPerSecond = 60;

void BM_TerminalAddLine(benchmark::State& state) {
    Ctl_tty tty;
    const char line[] = "C 1 Note On  ( 60, 90)\n";
    for (auto _ : state) tty.AddLine(line);
}
BENCHMARK(BM_TerminalAddLine)->Unit(benchmark::kNanosecond);

void BM_TerminalIdleAt1000LinesPerSecond(benchmark::State& state) {
    Ctl_tty tty;
    test::PanelWindowFake window({Ctl_tty::kWidth, Ctl_tty::kHeight});
    platform::Picture picture(Ctl_tty::kWidth, Ctl_tty::kHeight);
    hasOwnerDrawn& owner = tty;
    char line[64];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();  // the lines come from the audio thread
        for (int i = 0; i < kLinesPerSecond / kIdlesPerSecond; ++i, ++n) {
            std::snprintf(line, sizeof line, "C 1 Note On  (%3d,%3d)\n", n % 128, 90);
            tty.AddLine(line);
        }
        state.ResumeTiming();
        tty.Refresh();
        platform::Canvas dc(picture);
        picture.Fill(0xFF000000u);
        owner.Draw(window, dc);
    }
}
BENCHMARK(BM_TerminalIdleAt1000LinesPerSecond)->Unit(benchmark::kMicrosecond);

// The text of one terminal paint alone: seven new monitor lines in the
// "tty" font, drawn by cairo (0) or from the font's kept glyph images (1).
void BM_TerminalSevenLines(benchmark::State& state) {
    platform::Font font("DejaVu Sans Mono", 11);
    if (state.range(0) == 1) font.CacheGlyphs();
    platform::Picture picture(Ctl_tty::kWidth, Ctl_tty::kHeight);
    platform::Canvas dc(picture);
    dc.SelectFont(&font);
    dc.SetBkMode(platform::TRANSPARENT);
    dc.SetTextColor(platform::Rgb(0, 255, 0));
    char lines[Ctl_tty::kShownLines][64];
    int n = 0;
    for (auto _ : state) {
        for (auto& line : lines) std::snprintf(line, sizeof line, "C 1 Note On  (%3d,%3d)", n++ % 128, 90);
        for (int i = 0; i < Ctl_tty::kShownLines; ++i) dc.TextOut(0, i * Ctl_tty::kLineHeight, lines[i]);
        dc.ClearDrawnTexts();
    }
}
BENCHMARK(BM_TerminalSevenLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

