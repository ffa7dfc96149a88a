// The editors through kv_host edit in a real X server (Xvfb under ctest):
// the mouse is moved and pressed with XTest while the host plays a sine or
// a gate from its input file, and what the edit did to the sound is read
// from the written file with sox.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>

#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using test::PluginFolder;
using test::RunProcess;

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The screen's pure green (0x00FF00) pixels: the editors' curves and node
// squares; nothing else on the test panel draws that colour.
Box GreenPixels(Display* d) {
    Box box;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, root, &a)) return box;
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                              ZPixmap);
    if (image == nullptr) return box;
    bool found = false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0x00FF00) continue;
            if (!found) box = Box{x, y, x, y};
            found = true;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    XDestroyImage(image);
    return box;
}

double SoxRms(const std::string& wav, double start, double seconds) {
    const test::ProcessResult stat =
        RunProcess({"sox", wav, "-n", "trim", std::to_string(start), std::to_string(seconds), "remix", "1", "stat"});
    EXPECT_EQ(stat.exit_code, 0) << stat.err;
    std::smatch m;
    static const std::regex rms("RMS +amplitude: +([0-9.eE+-]+)");
    if (!std::regex_search(stat.err, m, rms)) {
        ADD_FAILURE() << "no RMS in sox's report: " << stat.err;
        return 0.0;
    }
    return std::stod(m[1]);
}

class KvHostEditors : public ::testing::Test {
protected:
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &event_base, &error_base, &major, &minor))
            GTEST_SKIP() << "the X server has no XTest";
    }
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    // Waits until the editor shows green pixels; their box.
    Box WaitForGreen() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            const Box box = GreenPixels(m_display);
            if (box.right >= box.left) return box;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Box{};
    }
    void Press(int x, int y, int button, bool down) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
        XSync(m_display, False);
    }
    // A key pressed and released (with Shift when asked).
    void Tap(KeySym sym, bool shift = false) {
        const KeyCode shift_code = XKeysymToKeycode(m_display, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(m_display, shift_code, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(m_display, shift_code, False, CurrentTime);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A press at a screen point, moves to another in steps, a release.
    void Drag(int x0, int y0, int x1, int y1) {
        XTestFakeMotionEvent(m_display, -1, x0, y0, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int step = 1; step <= 10; ++step) {
            XTestFakeMotionEvent(m_display, -1, x0 + (x1 - x0) * step / 10, y0 + (y1 - y0) * step / 10, CurrentTime);
            XSync(m_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    // A patch of one envelope editor at the panel's (20, 20), its gate from
    // host channel 1, its output to the host; the plug-in's path.
    std::string EnvelopePlugin(const std::string& name) {
        AttachModuleDatabase("/tmp/kv-host-editors-test/");
        test::Bytes document;
        {
            test::PluginPatch patch(name);
            CUG* env = patch.Add("Multistage Env", "Envelope");
            env->SetRect(VIEW_PANEL, Rect{20, 20, 30, 30});
            patch.FromHost(env, "Gate");
            patch.ToHost(env, "Signal Out");
            document = patch.Write();
        }
        ReleaseModuleDatabase();
        return folder.Install(name, document);
    }
    // A gate of 5 V, high from 0 to 2 s and from 4 to 6 s: an edit made
    // while the first note sounds is heard in full on the second.
    std::string Gates() {
        const std::string gate = folder.File("gate.wav");
        EXPECT_EQ(RunProcess({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", gate, "synth", "6", "square", "0.25",
                              "vol", "0.5"})
                      .exit_code,
                  0);
        return gate;
    }

    Display* m_display = nullptr;
    PluginFolder folder;
};

TEST_F(KvHostEditors, AFormulaTypedThenTabChangesTheShapedSinesLevel) {
    AttachModuleDatabase("/tmp/kv-host-editors-test/");
    test::Bytes document;
    {
        test::PluginPatch patch("Formula");
        CUG* shaper = patch.Add("WaveShaper2", "Formula");
        shaper->SetRect(VIEW_PANEL, Rect{20, 20, 30, 30});
        patch.FromHost(shaper, "Signal In");
        patch.ToHost(shaper, "Signal Out");
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    const std::string plugin = folder.Install("Formula", document);
    const std::string tone = folder.File("tone.wav");
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", tone, "synth", "6", "sine", "220", "vol",
                          "0.4"})
                  .exit_code,
              0);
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
    AttachModuleDatabase("/tmp/kv-host-editors-test/");
    test::Bytes document;
    {
        test::PluginPatch patch("Shaper");
        CUG* shaper = patch.Add("WaveShaper", "Shape");
        shaper->SetRect(VIEW_PANEL, Rect{20, 20, 30, 30});
        patch.FromHost(shaper, "Signal In");
        patch.ToHost(shaper, "Signal Out");
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    const std::string plugin = folder.Install("Shaper", document);
    // A sine of 4 V through the identity curve.
    const std::string tone = folder.File("tone.wav");
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", tone, "synth", "6", "sine", "220", "vol",
                          "0.4"})
                  .exit_code,
              0);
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
