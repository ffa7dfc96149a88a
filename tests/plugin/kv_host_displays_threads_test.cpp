// Meters and a scope running in kv_host edit with the editor open: the
// host's real-time audio thread feeds the displays while its GUI thread
// repaints them from the values they publish. After the first second the
// audio thread allocates and frees nothing (kv_host --alloc-report counts),
// and the displays on the screen keep moving. The ThreadSanitizer
// configuration runs this too, so a race between the two threads (display
// values, the scope's traces and error flag, the refresh handshake) stops
// kv_host with a report. Runs under Xvfb.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/document/support/module_plugs.h"
#include "tests/plugin/kv_host_x11_fixture.h"

namespace kv {
namespace {

using test::RunProcess;

constexpr int kPanelWidth = 400;
constexpr int kPanelHeight = 240;

// The panel's pixels on the screen (kv_host puts its window at the origin).
std::vector<unsigned long> PanelPixels(Display* d) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kPanelWidth, kPanelHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// The host's input through to its output and into a scope (both traces),
// six peak meters, a volt meter and an LED.
test::Bytes DisplaysPatch() {
    AttachModuleDatabase("/tmp/kv-host-displays-threads-test/");
    test::Bytes document;
    {
        test::PluginPatch patch("Displays");
        CUG* through = patch.Add("Float Adder", "Input");
        patch.FromHost(through, "In");
        patch.ToHost(through, "Out");
        CUG* scope = patch.Add("Scope", "Scope");
        test::Wire(test::PlugOf(through, "Out"), test::PlugOf(scope, "Signal A"));
        test::Wire(test::PlugOf(through, "Out"), test::PlugOf(scope, "Signal B"));
        scope->SetRect(VIEW_PANEL, Rect{10, 10, 210, 110});
        for (int i = 0; i < 6; ++i) {
            CUG* meter = patch.Add("Peak Meter", "Peak " + std::to_string(i + 1));
            test::Wire(test::PlugOf(through, "Out"), test::PlugOf(meter, "Signal in"));
            meter->SetRect(VIEW_PANEL, Rect{220 + 30 * (i % 6), 10, 245 + 30 * (i % 6), 110});
        }
        CUG* volts = patch.Add("Volt Meter", "Volts");
        test::Wire(test::PlugOf(through, "Out"), test::PlugOf(volts, "Signal in"));
        volts->SetRect(VIEW_PANEL, Rect{10, 130, 90, 170});
        CUG* led = patch.Add("LED Indicator", "LED");
        test::Wire(test::PlugOf(through, "Out"), test::PlugOf(led, "Signal in"));
        led->SetRect(VIEW_PANEL, Rect{100, 130, 180, 170});
        patch.Document().SetPanelSize(kPanelWidth, kPanelHeight);
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    return document;
}

using KvHostDisplaysThreads = test::KvHostX11Test;

TEST_F(KvHostDisplaysThreads, TheAudioThreadFeedsMovingDisplaysWithoutAllocatingOrRacing) {
    const std::string plugin = folder.Install("Displays", DisplaysPatch());
    std::filesystem::copy(KV_TEST_SKIN_DIR, folder.Path() + "/skins", std::filesystem::copy_options::recursive);
    // A sine whose level swings between 0.05 and 0.95 twice a second, so
    // every display keeps changing.
    const std::string in = folder.File("swell.wav");
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", in, "synth", "5", "sine", "331",
                          "tremolo", "2", "90"})
                  .exit_code,
              0);
    const std::string out = folder.File("out.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--in", in, "--out", out, "--seconds", "4", "--alloc-report"});
    });
    const bool shown = WaitForHostWindow();
    // Two looks at the panel half a second apart, once the sound runs.
    std::vector<unsigned long> first, second;
    if (shown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        first = PanelPixels(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        second = PanelPixels(m_display);
    }
    host.join();
    ASSERT_TRUE(shown) << run.out << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("kv_host: audio thread after the first second: 0 allocations, 0 frees"), std::string::npos)
        << run.out;
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second) << "the displays stood still";
    // The sound went through while the displays ran.
    EXPECT_GT(test::SoxRms(out, 1.0, 2.0), 0.1);
}

}  // namespace
}  // namespace kv
