// The SoundFont player's panel through kv_host edit in a real X server
// (Xvfb under ctest), driven with XTest while the host plays MIDI notes: a
// preset picked from the panel's menu is the one the next note plays, and a
// bank chosen after "[LOAD]" in the system's file dialog (zenity, typed
// into) plays the next note. What played is read from the written file with
// sox and held against kv_host render of the same patch set up that way.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/containers/control.h"
#include "modules/samplers/soundfont_bank.h"
#include "tests/plugin/kv_host_x11_fixture.h"

namespace kv {
namespace {

using test::RunProcess;

const char* const kFirstBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const char* const kSecondBank = "/usr/share/sounds/sf2/sf_GMbank.sf2";

// sox's spectrum (stat -freq, 4096-point blocks) of channel 1 of a stretch,
// the blocks' magnitudes summed per bin up to 8 kHz.
std::vector<double> SoxSpectrum(const std::string& wav, double start, double seconds) {
    const test::ProcessResult stat = RunProcess(
        {"sox", wav, "-n", "remix", "1", "trim", std::to_string(start), std::to_string(seconds), "stat", "-freq"});
    EXPECT_EQ(stat.exit_code, 0) << stat.err;
    std::vector<double> bins(700, 0.0);  // 11.72 Hz apart at 48 kHz
    std::istringstream lines(stat.err);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double hz = 0.0, magnitude = 0.0;
        if (!(fields >> hz >> magnitude)) continue;
        const size_t bin = static_cast<size_t>(std::lround(hz / (48000.0 / 4096.0)));
        if (bin < bins.size()) bins[bin] += magnitude;
    }
    return bins;
}

// How far apart two spectra's shapes are: the mean difference in dB of
// their bins, each spectrum taken relative to its own peak and floored 60
// dB below it. 0 for the same shape.
double Distance(const std::vector<double>& a, const std::vector<double>& b) {
    const auto db = [](const std::vector<double>& s) {
        double peak = 1e-30;
        for (const double v : s) peak = std::max(peak, v);
        std::vector<double> out;
        for (const double v : s) out.push_back(std::max(-60.0, 20.0 * std::log10(v / peak + 1e-30)));
        return out;
    };
    const std::vector<double> da = db(a), dbb = db(b);
    double sum = 0.0;
    for (size_t k = 1; k < da.size(); ++k) sum += std::fabs(da[k] - dbb[k]);
    return sum / double(da.size() - 1);
}

// Middle C, velocity 100, on channel 1 at each start (seconds) for a
// second; 480 ticks a quarter at 500000 us: 960 ticks a second. A program
// change before the first note when program >= 0.
bool WriteNotes(const std::string& mid, const std::vector<double>& starts, int program = -1) {
    std::string csv = "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 0, Tempo, 500000\n";
    if (program >= 0) csv += "1, 0, Program_c, 0, " + std::to_string(program) + "\n";
    int last = 0;
    for (const double s : starts) {
        const int on = static_cast<int>(s * 960), off = static_cast<int>((s + 1.0) * 960);
        csv += "1, " + std::to_string(on) + ", Note_on_c, 0, 60, 100\n";
        csv += "1, " + std::to_string(off) + ", Note_off_c, 0, 60, 0\n";
        last = off;
    }
    csv += "1, " + std::to_string(last + 480) + ", End_track\n0, 0, End_of_file\n";
    return test::WriteText(mid + ".csv", csv) && RunProcess({"csvmidi", mid + ".csv", mid}).exit_code == 0;
}

// Windows the test looks at may go at any moment (menus, the dialog): a
// request about one that went is no failure.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class KvHostSoundfont : public test::KvHostX11Test {
protected:
    void SetUp() override {
        test::KvHostX11Test::SetUp();
        if (IsSkipped()) return;
        m_old_handler = XSetErrorHandler(IgnoreXErrors);
        for (const char* bank : {kFirstBank, kSecondBank})
            if (!std::ifstream(bank)) GTEST_SKIP() << bank << " is missing (scripts/setup installs it)";
        // zenity (GTK) without a session: no accessibility bus, no dconf.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }

    void TearDown() override {
        if (m_display != nullptr) XSetErrorHandler(m_old_handler);
        test::KvHostX11Test::TearDown();
    }

    // A "Soundfont Player" from host MIDI to the host's outputs, its panel
    // at (20, 20), playing `bank`.
    std::string Install(const std::string& name, const std::string& bank) {
        AttachModuleDatabase("/tmp/kv-host-soundfont-test/");
        test::Bytes document;
        {
            test::PluginPatch patch(name);
            CUG* player = patch.Add("Soundfont Player", "Player");
            patch.FromHost(player, "MIDI In");
            patch.ToHost(player, "Left Out");
            patch.ToHost(player, "Right Out");
            static_cast<CControl*>(player)->SetValueText(bank);
            player->SetRect(VIEW_PANEL, Rect{20, 20, 160, 110});
            patch.Document().SetPanelSize(300, 200);
            document = patch.Write();
        }
        ReleaseModuleDatabase();
        return folder.Install(name, document);
    }

    // The panel's top left on the screen: its menu arrows are the only
    // pure green on it, the first one's tip 92 right and 3 down of it.
    bool FindPanel(int& x, int& y) {
        const test::Box green = WaitForGreen();
        if (green.right < green.left) return false;
        x = green.left - 92;
        y = green.top - 3;
        return true;
    }

    // The first mapped top-level window other than kv_host's whose class
    // or name passes `wanted`, with its place; waits up to `seconds`.
    template <class Pred>
    Window WaitForWindow(Pred wanted, double seconds, XWindowAttributes* where = nullptr) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            Window root_back = 0, parent = 0, found = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(m_display, DefaultRootWindow(m_display), &root_back, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !found; ++i) {
                    XWindowAttributes a;
                    if (!XGetWindowAttributes(m_display, children[i], &a) || a.map_state != IsViewable) continue;
                    XClassHint hint{};
                    std::string cls;
                    if (XGetClassHint(m_display, children[i], &hint)) {
                        if (hint.res_class) cls = hint.res_class;
                        if (hint.res_name) XFree(hint.res_name);
                        if (hint.res_class) XFree(hint.res_class);
                    }
                    if (wanted(a, cls)) {
                        found = children[i];
                        if (where) *where = a;
                    }
                }
                if (children != nullptr) XFree(children);
            }
            if (found) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // Waits until the window is unmapped or destroyed; false when it stays.
    bool WaitUntilGone(Window window, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            XWindowAttributes a;
            if (!XGetWindowAttributes(m_display, window, &a) || a.map_state != IsViewable) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    // Renders `notes` through kv_host render (no editor).
    std::string Render(const std::string& plugin, const std::string& mid, const std::string& name) {
        const std::string wav = folder.File(name);
        const test::ProcessResult r = RunProcess({KV_HOST_PATH, "render", plugin, "--midi", mid, "--out", wav});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        return wav;
    }

    XErrorHandler m_old_handler = nullptr;
};

// The menu item of a preset: its place among bank 0's playable presets.
int MenuItemOf(const char* path, int preset) {
    soundfont_bank bank;
    std::ifstream file(path, std::ios::binary);
    if (bank.Load(file) != 0) return -1;
    int item = 0;
    for (int p = 0; p < preset; ++p)
        if (bank.GetPresetStatus(0, p) == 0) ++item;
    return bank.GetPresetStatus(0, preset) == 0 ? item : -1;
}

// The player starts on preset 1 (a piano); the preset row's menu, opened by
// its arrow, picks preset 20 (an organ) between two notes.
TEST_F(KvHostSoundfont, APresetPickedFromThePanelsMenuPlaysTheNextNote) {
    constexpr int kOrgan = 19;
    const int item = MenuItemOf(kFirstBank, kOrgan);
    ASSERT_GE(item, 0);
    ASSERT_LT(item, 39) << "beyond the menu's first column";
    const std::string plugin = Install("Pick", kFirstBank);
    const std::string mid = folder.File("two.mid");
    ASSERT_TRUE(WriteNotes(mid, {0.5, 3.5}));
    const std::string wav = folder.File("pick.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--midi", mid, "--out", wav, "--seconds", "5"});
    });
    int x = 0, y = 0;
    const bool found = FindPanel(x, y);
    bool menu_shown = false;
    if (found) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The preset row's arrow: the menu opens with its top left at the
        // arrow's (92, 27), items 18 pixels high inside a 2-pixel border.
        Click(x + 96, y + 28);
        XWindowAttributes menu{};
        menu_shown = WaitForWindow([](const XWindowAttributes& a, const std::string&) { return a.override_redirect; },
                                   2.0, &menu) != 0;
        if (menu_shown) Click(menu.x + 30, menu.y + 2 + 18 * item + 9);
    }
    host.join();
    ASSERT_TRUE(found) << "the panel's arrows never showed";
    ASSERT_TRUE(menu_shown) << "the preset menu never opened";
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    const std::string organ_mid = folder.File("organ.mid");
    ASSERT_TRUE(WriteNotes(organ_mid, {0.5}, kOrgan));
    const std::string organ = Render(plugin, organ_mid, "organ.wav");
    const std::string piano = Render(plugin, mid, "piano.wav");
    const std::vector<double> first = SoxSpectrum(wav, 0.6, 0.8);
    const std::vector<double> second = SoxSpectrum(wav, 3.6, 0.8);
    const std::vector<double> piano_ref = SoxSpectrum(piano, 0.6, 0.8), organ_ref = SoxSpectrum(organ, 0.6, 0.8);
    // The edit plays the same samples as the render of the same set-up.
    EXPECT_LT(Distance(first, piano_ref), 0.05);
    EXPECT_LT(Distance(second, organ_ref), 0.05);
    EXPECT_GT(Distance(second, piano_ref), 0.5);
}

// "[LOAD]" opens zenity; the second bank's path typed into it (a leading
// '/' opens its location field) and Return load that bank, which plays
// the next note.
TEST_F(KvHostSoundfont, ABankChosenAfterLoadInZenityPlaysTheNextNote) {
    const std::string plugin = Install("Load", kFirstBank);
    const std::string mid = folder.File("two.mid");
    ASSERT_TRUE(WriteNotes(mid, {0.5, 7.0}));
    const std::string wav = folder.File("load.wav");
    test::ProcessResult run;
    std::thread host([&] {
        run = RunProcess({KV_HOST_PATH, "edit", plugin, "--midi", mid, "--out", wav, "--seconds", "8.5"});
    });
    int x = 0, y = 0;
    const bool found = FindPanel(x, y);
    Window dialog = 0;
    bool closed = false;
    if (found) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        Click(x + 15, y + 50);  // "[LOAD]" at (1, 44)
        dialog = WaitForWindow([](const XWindowAttributes& a, const std::string& cls) {
            return cls == "Zenity" && a.width > 100;
        }, 4.0);
    }
    if (dialog) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XSetInputFocus(m_display, dialog, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
        Type(kSecondBank);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The first Return may only complete the typed name.
        for (int i = 0; i < 3 && !closed; ++i) {
            Tap(XK_Return);
            closed = WaitUntilGone(dialog, 1.0);
        }
    }
    host.join();
    ASSERT_TRUE(found) << "the panel's arrows never showed";
    ASSERT_NE(dialog, 0u) << "zenity never showed";
    ASSERT_TRUE(closed) << "zenity did not take the typed path";
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    const std::string second_plugin = Install("Second", kSecondBank);
    const std::string one_mid = folder.File("one.mid");
    ASSERT_TRUE(WriteNotes(one_mid, {0.5}));
    const std::string first_ref = Render(plugin, one_mid, "first.wav");
    const std::string second_ref = Render(second_plugin, one_mid, "second.wav");
    const std::vector<double> before = SoxSpectrum(wav, 0.6, 0.8);
    const std::vector<double> after = SoxSpectrum(wav, 7.1, 0.8);
    const std::vector<double> a = SoxSpectrum(first_ref, 0.6, 0.8), b = SoxSpectrum(second_ref, 0.6, 0.8);
    // The two banks' pianos are alike, 0.2 dB apart on average; the edit
    // plays the same samples as the render of the same bank.
    EXPECT_LT(Distance(before, a), 0.05);
    EXPECT_LT(Distance(after, b), 0.05);
    EXPECT_GT(Distance(after, a), 0.1);
}

}  // namespace
}  // namespace kv
