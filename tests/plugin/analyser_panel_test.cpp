// The spectrum analyser as a user sees it: a patch that feeds the host's
// audio into a "Freq Analyser", played by kv_host panel with a 1 kHz sine
// made by sox, and the panel kv_host writes. The display's curve must
// peak at 1 kHz on its log axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/canvas/picture.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tests/tools/process_runner.h"

namespace kv {
namespace {

constexpr uint32_t kGridRgb = 0x005000;   // RGB(0, 80, 0)
constexpr uint32_t kCurveRgb = 0x00FF00;  // RGB(0, 255, 0)

class AnalyserPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-analyser-panel-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    test::PluginFolder folder;
};

TEST_F(AnalyserPanel, ASineOfOneKiloHertzPeaksAtTheOneKiloHertzBand) {
    const std::string wav = folder.File("sine.wav");
    const test::ProcessResult sox =
        test::RunProcess({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "1000"});
    ASSERT_EQ(sox.exit_code, 0) << sox.err;

    test::PluginPatch patch("Analyser");
    CUG* analyser = patch.Add("Freq Analyser", "Spectrum");
    analyser->SetRect(VIEW_PANEL, Rect{10, 10, 10 + 300, 10 + 140});
    patch.FromHost(analyser, "Signal in");
    patch.Document().SetPanelSize(340, 180);
    const std::string plugin = folder.Install("Analyser", patch.Write());
    const std::string png = folder.File("panel.png");
    const test::ProcessResult run =
        test::RunProcess({KV_HOST_PATH, "panel", plugin, "--in", wav, "--seconds", "2", "--png", png});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const platform::Picture panel = platform::Picture::ReadPng(png);
    ASSERT_FALSE(panel.IsNull());

    // The display's client area: its grid lines run to the right edge (the
    // longest run of grid colour is one of them), and the log curve starts
    // at its left edge.
    int best_len = 0, right = -1, left = panel.Width();
    for (int y = 0; y < panel.Height(); ++y) {
        for (int x = 0; x < panel.Width();) {
            const uint32_t rgb = panel.GetPixel(x, y) & 0xFFFFFF;
            if (rgb == kCurveRgb) left = std::min(left, x);
            if (rgb != kGridRgb) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < panel.Width() && (panel.GetPixel(x, y) & 0xFFFFFF) == kGridRgb) ++x;
            if (x - start > best_len) {
                best_len = x - start;
                right = x;
            }
        }
    }
    ASSERT_GT(best_len, 100) << "no analyser grid in the panel";
    ASSERT_LT(left, right) << "no curve";
    const int width = right - left;

    // The middle of the curve's highest row.
    int peak_y = -1, first = -1, last = -1;
    for (int y = 0; y < panel.Height() && peak_y < 0; ++y)
        for (int x = left; x < right; ++x)
            if ((panel.GetPixel(x, y) & 0xFFFFFF) == kCurveRgb) {
                if (first < 0) first = x;
                last = x;
                peak_y = y;
            }
    const int peak_x = (first + last) / 2;
    // x = trunc(band x width / 528); band b lies at 10 x 2^(b x 11 / 528) Hz.
    const double band = (peak_x - left + 0.5) * 528.0 / width;
    const double hz = 10.0 * std::exp2(band * 11.0 / 528.0);
    // Half a bin (21.5 Hz) of the band edges' offset and a pixel of 1/48
    // octave x 528 / width.
    EXPECT_NEAR(hz, 1000.0, 60.0) << "peak at x " << peak_x - left << " of " << width << ", row " << peak_y;
}

}  // namespace
}  // namespace kv
