// The editors through kv_host edit in a real X server (Xvfb under ctest):
// the mouse is moved and pressed with XTest while the host plays a sine or
// a gate from its input file, and what the edit did to the sound is read
// from the written file with sox.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "tests/plugin/kv_host_x11_fixture.h"

namespace kv {
namespace {

using test::Box;
using test::GreenPixels;
using test::RunProcess;
using test::SoxRms;

class KvHostEditors : public test::KvHostX11Test {
protected:
    // A plug-in `name` of one module of `type` at the panel's (20, 20), its
    // pin `in` fed from host channel 1 and its "Signal Out" to the host; the
    // plug-in's path.
    std::string OneModulePlugin(const std::string& name, const std::string& type, const std::string& module,
                                const std::string& in) {
        AttachModuleDatabase("/tmp/kv-host-editors-test/");
        test::Bytes document;
        {
            test::PluginPatch patch(name);
            CUG* unit = patch.Add(type, module);
            unit->SetRect(VIEW_PANEL, Rect{20, 20, 30, 30});
            patch.FromHost(unit, in);
            patch.ToHost(unit, "Signal Out");
            document = patch.Write();
        }
        ReleaseModuleDatabase();
        return folder.Install(name, document);
    }
    // A patch of one envelope editor, its gate from the host.
    std::string EnvelopePlugin(const std::string& name) {
        return OneModulePlugin(name, "Multistage Env", "Envelope", "Gate");
    }
    // A gate of 5 V, high from 0 to 2 s and from 4 to 6 s: an edit made
    // while the first note sounds is heard in full on the second.
    std::string Gates() {
        const std::string gate = folder.File("gate.wav");
        EXPECT_TRUE(test::SoxMonoInput(gate, {"6", "square", "0.25", "vol", "0.5"}));
        return gate;
    }
};

TEST_F(KvHostEditors, AFormulaTypedThenTabChangesTheShapedSinesLevel) {
    const std::string plugin = OneModulePlugin("Formula", "WaveShaper2", "Formula", "Signal In");
    const std::string tone = folder.File("tone.wav");
    ASSERT_TRUE(test::SoxMonoInput(tone, {"6", "sine", "220", "vol", "0.4"}));
    const std::string wav = folder.File("formula.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--in", tone, "--out", wav, "--seconds", "5"});
    });
    const Box green = WaitForGreen();
    ASSERT_GE(green.right, green.left);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // The graph's window is 100 pixels high from the curve's first column;
    // the formula's box is right below it. Replace "5 * sin(x/PI)" by "x".
    Press(green.left + 30, green.top + 100 + 8, 1, true);
    Press(green.left + 30, green.top + 100 + 8, 1, false);
    Tap(XK_End);
    for (int i = 0; i < 20; ++i) Tap(XK_BackSpace);
    Tap(XK_x);
    Tap(XK_Tab);
    host.join();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Before: 4 V through 5 sin(x / pi); after: as it came.
    double sum = 0.0;
    const int n = 48000;
    for (int i = 0; i < n; ++i) {
        const double y = 0.5 * std::sin(4.0 * std::sin(2.0 * M_PI * i / n) / M_PI);
        sum += y * y;
    }
    EXPECT_NEAR(SoxRms(wav, 0.05, 0.4), std::sqrt(sum / n), 0.003);
    EXPECT_NEAR(SoxRms(wav, 4.0, 0.9), 0.4 / std::sqrt(2.0), 0.003);
}

// Where the default shape's nodes are, from the box of its green pixels:
// the line starts at the window's left edge and node 0's square reaches
// its top; node 2 (1 s of the 3 s shown) ends the box on the right.
struct EnvelopeWindow {
    explicit EnvelopeWindow(const Box& green)
        : left(green.left), top(green.top), width(3 * (green.right - 2 - green.left)) {}
    int NodeX(double seconds) const { return left + static_cast<int>(width * seconds / 3.0); }
    int left, top, width;
};

TEST_F(KvHostEditors, DraggingAWaveShaperPointChangesTheShapedSinesLevel) {
    const std::string plugin = OneModulePlugin("Shaper", "WaveShaper", "Shape", "Signal In");
    // A sine of 4 V through the identity curve.
    const std::string tone = folder.File("tone.wav");
    ASSERT_TRUE(test::SoxMonoInput(tone, {"6", "sine", "220", "vol", "0.4"}));
    const std::string wav = folder.File("shaped.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--in", tone, "--out", wav, "--seconds", "5"});
    });
    const Box green = WaitForGreen();
    // The identity line's squares: the box's top-left corner is the
    // drawing's (0, 0), point 5 sits at (50, 50).
    EXPECT_GE(green.Width(), 95);
    EXPECT_GE(green.Height(), 95);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    if (green.right >= green.left) Drag(green.left + 50, green.top + 50, green.left + 50, green.top + 95);
    host.join();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Before: the sine as it came (4 V peak: RMS 0.283). After: the curve
    // runs from -1 V to -4.5 V at 0 V and up to 1 V, the identity outside.
    auto shaped = [](double volts) {
        if (volts <= -1.0 || volts >= 1.0) return volts;
        return volts < 0.0 ? -1.0 - (volts + 1.0) * 3.5 : -4.5 + volts * 5.5;
    };
    double sum = 0.0;
    const int n = 48000;
    for (int i = 0; i < n; ++i) {
        const double y = shaped(4.0 * std::sin(2.0 * M_PI * i / n)) * 0.1;
        sum += y * y;
    }
    const double expected_after = std::sqrt(sum / n);  // 0.301
    const double before = SoxRms(wav, 0.05, 0.4);
    const double after = SoxRms(wav, 4.0, 0.9);
    EXPECT_NEAR(before, 0.4 / std::sqrt(2.0), 0.003);
    EXPECT_NEAR(after, expected_after, 0.003) << before << " -> " << after;
}


TEST_F(KvHostEditors, AHeldNoteSustainsAtTheNodeMarkedFromTheContextMenu) {
    const std::string plugin = EnvelopePlugin("Sustain");
    const std::string gate = Gates();
    const std::string wav = folder.File("sustain.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--in", gate, "--out", wav, "--seconds", "6"});
    });
    const Box green = WaitForGreen();
    ASSERT_GE(green.right, green.left);
    const EnvelopeWindow window(green);
    // During the first note: right-click node 0 (0.1 s, level 1.0, at the
    // top), then the menu's third item, "Sustain Seg".
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int x = window.NodeX(0.1);
    const int y = window.top + 1;
    Press(x, y, 3, true);
    Press(x, y, 3, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Press(x + 30, y + 2 + 18 * 2 + 9, 1, true);
    Press(x + 30, y + 2 + 18 * 2 + 9, 1, false);
    host.join();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // The default shape holds at node 1's 8 V; the next note at node 0's
    // 10 V.
    EXPECT_NEAR(SoxRms(wav, 4.5, 1.0), 1.0, 0.01);
}

TEST_F(KvHostEditors, ADraggedNodeChangesTheNextNoteAndAHeldZoomWidensTheView) {
    const std::string plugin = EnvelopePlugin("Drag");
    const std::string gate = Gates();
    const std::string wav = folder.File("drag.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--in", gate, "--out", wav, "--seconds", "6"});
    });
    const Box green = WaitForGreen();
    ASSERT_GE(green.right, green.left);
    const EnvelopeWindow window(green);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Node 1 (0.4 s, level 0.8: 5 pixels down of 25) down by 15 pixels:
    // level 0.2.
    const int x = window.NodeX(0.4);
    Drag(x, window.top + 5, x, window.top + 20);
    // Then hold the "-" magnifier at the top right for half a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Box before_zoom = GreenPixels(m_display);
    Press(window.left + window.width - 6, window.top + 5, 1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Press(window.left + window.width - 6, window.top + 5, 1, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Box after_zoom = GreenPixels(m_display);
    host.join();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // The default shape holds at 8 V; the next note at the dragged 2 V.
    EXPECT_NEAR(SoxRms(wav, 4.5, 1.0), 0.2, 0.01);
    // More time shown: the last node moved left.
    EXPECT_LT(after_zoom.right, before_zoom.right - 5);
}

}  // namespace
}  // namespace kv
