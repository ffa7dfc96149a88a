// The panel keyboard in kv_host edit, in a real X server (Xvfb under
// ctest), played through XTest as a user plays it; what the plug-in sends
// is read back from --midi-out with midicsv. Two instances of a patch with
// two keyboards, "Low" (channel 1) and "High" (channel 2), and a terminal.
// "Low" was added first; the panel builds the newest module's visual first,
// so "Low"'s keyboard is built last and takes the keys typed elsewhere on
// its panel.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/vst2/x11_probe.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using test::PluginFolder;
using test::RunProcess;

// The keyboards' panel rectangles; the "T" box and key 36 at their left.
constexpr Rect kLowRect{10, 30, 210, 80};
constexpr Rect kHighRect{10, 130, 210, 180};
constexpr Rect kTerminalRect{230, 30, 430, 150};

test::Bytes KeyboardsPatch() {
    AttachModuleDatabase("/tmp/kv-keyboard-x11-test/");
    test::Bytes document;
    {
        test::PluginPatch patch("Keys");
        CUG* low = patch.Add("KeyBoard", "Low");
        test::PlugOf(low, "Channel")->SetValueText("0");
        low->SetRect(VIEW_PANEL, kLowRect);
        patch.ToHost(low, "MIDI Out");
        CUG* high = patch.Add("KeyBoard", "High");
        test::PlugOf(high, "Channel")->SetValueText("1");
        high->SetRect(VIEW_PANEL, kHighRect);
        patch.ToHost(high, "MIDI Out");
        CUG* monitor = patch.Add("MIDI Monitor", "Monitor");
        monitor->SetRect(VIEW_PANEL, kTerminalRect);
        test::Wire(test::PlugOf(low, "MIDI Out"), test::PlugOf(monitor, "MIDI In"));
        patch.Document().SetPanelSize(450, 200);
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    return document;
}

// The top window whose name is `title`; 0 when none.
Window FindTopWindow(Display* display, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// A note as midicsv prints it: "Note_on_c, CHANNEL, KEY, VELOCITY".
std::vector<std::string> Notes(const std::string& midi_file) {
    const test::ProcessResult csv = RunProcess({"midicsv", midi_file});
    EXPECT_EQ(csv.exit_code, 0) << csv.err;
    std::vector<std::string> notes;
    std::istringstream lines(csv.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("Note_");
        if (at != std::string::npos) notes.push_back(line.substr(at));
    }
    return notes;
}

class KeyboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
    void TearDown() override {
        if (m_display) XCloseDisplay(m_display);
    }
    // Starts kv_host edit with two instances for `seconds`; waits for both
    // windows and puts them side by side.
    void Start(double seconds) {
        const std::string plugin = m_folder.Install("Keys", KeyboardsPatch());
        m_out = m_folder.File("out.mid");
        m_host = std::thread([this, plugin, seconds] {
            m_run = RunProcess({KV_HOST_PATH, "edit", plugin, "--instances", "2", "--midi-out", m_out, "--seconds",
                                std::to_string(seconds)});
        });
        for (int i = 0; i < 300 && !(m_windows[0] && m_windows[1]); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int k = 0; k < 2; ++k)
                if (!m_windows[k]) m_windows[k] = FindTopWindow(m_display, "kv_host: Keys [" + std::to_string(k) + "]");
        }
        ASSERT_TRUE(m_windows[0] && m_windows[1]) << "kv_host's windows did not show";
        XMoveWindow(m_display, m_windows[1], 0, 300);
        XSync(m_display, False);
        Settle();
    }
    void Finish() {
        if (m_host.joinable()) m_host.join();
        ASSERT_EQ(m_run.exit_code, 0) << m_run.out << m_run.err;
    }
    // Lets the editors' idle take what the server delivered.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
    // A point of a keyboard (panel coordinates of its rectangle's client area).
    static platform::Point KeyPoint(const Rect& keyboard, int x, int y) { return {keyboard.left + x, keyboard.top + y}; }

    Display* m_display = nullptr;
    PluginFolder m_folder;
    std::string m_out;
    std::thread m_host;
    test::ProcessResult m_run;
    Window m_windows[2] = {0, 0};
};

TEST_F(KeyboardX11, ClicksDragsAHeldKeyAndTwoInstances) {
    ASSERT_NO_FATAL_FAILURE(Start(6.0));
    test::Input input(m_display);
    // The keyboard's window keeps its own size (120 x 19): keys 6 pixels
    // wide. Its lower half lies 40 pixels below the frame's top.
    const int b = 120 / 50 + 4;
    const platform::Point c = KeyPoint(kLowRect, b / 2, 40);
    input.Click(m_windows[0], c.x, c.y);
    Settle();
    // A drag across four white keys: legato.
    const platform::Point from = KeyPoint(kLowRect, b / 2, 40);
    const platform::Point to = KeyPoint(kLowRect, 3 * b + b / 2, 40);
    input.Drag(m_windows[0], from.x, from.y, to.x, to.y);
    Settle();
    // "q" held a second with autorepeat on, typed on the keyboard itself
    // (the click gave it the focus): one note.
    input.HoldKey(XK_q, 1000);
    Settle();
    // Keys typed on the second instance's terminal play only that panel's
    // keyboard built last ("Low", channel 1), never the first instance's.
    input.Click(m_windows[1], kTerminalRect.left + 20, kTerminalRect.top + 40);
    Settle();
    input.Key(XK_e, true);
    input.Key(XK_e, false);
    Settle();
    ASSERT_NO_FATAL_FAILURE(Finish());

    const std::vector<std::string> first = Notes(m_folder.File("out.0.mid"));
    const std::vector<std::string> expected_first = {
        "Note_on_c, 0, 36, 90",  "Note_off_c, 0, 36, 64",  // the click
        "Note_on_c, 0, 36, 90",  "Note_on_c, 0, 38, 90",  "Note_off_c, 0, 36, 64", "Note_on_c, 0, 40, 90",
        "Note_off_c, 0, 38, 64", "Note_on_c, 0, 41, 90",  "Note_off_c, 0, 40, 64", "Note_off_c, 0, 41, 64",
        "Note_on_c, 0, 60, 90",  "Note_off_c, 0, 60, 64",  // "q" held
    };
    EXPECT_EQ(first, expected_first) << m_run.out;
    const std::vector<std::string> second = Notes(m_folder.File("out.1.mid"));
    EXPECT_EQ(second, (std::vector<std::string>{"Note_on_c, 0, 64, 90", "Note_off_c, 0, 64, 64"})) << m_run.out;
}

}  // namespace
}  // namespace kv
