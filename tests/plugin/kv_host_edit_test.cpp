// kv_host edit, the real-time host with the editor open, run as a separate
// process in the X server the test runs under (Xvfb under ctest): what it
// plays reaches its files, what the plug-in sends reaches --midi-out, each
// instance gets a window of its own, and SIGTERM ends it with the files
// written.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugin/vst_effect_fixture.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

using test::PluginFolder;
using test::RunProcess;

// Each test builds a plug-in in its own temporary folder, runs the kv_host binary on it to
// completion through RunProcess, then judges only what the process left behind: exit code, printed
// text and written files. Window ids are parsed from its standard output, WAV files are measured
// with sox and the project's own reader, and MIDI goes through csvmidi and midicsv so that events
// can be compared as text. Exit codes are asserted before files are read, so a failed run reports
// its own output first. Tests that need a window check for a display at the start and skip without
// one.
const std::string kDemoMidi = std::string(KV_SOURCE_DIR) + "/examples/demo.mid";

// A null name makes Xlib take the display from DISPLAY, the variable the child process inherits
// too. The connection is only a probe and is closed at once.
bool HaveDisplay() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// A macro, not a function: GTEST_SKIP returns from the function it stands in, so it has to expand
// in the test body itself to end the test.
#define KV_REQUIRE_X()                                                                 \
    do {                                                                               \
        if (!HaveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";       \
    } while (0)

// The "window I 0xID" lines: instance -> window id.
std::vector<std::pair<int, unsigned long>> Windows(const std::string& out) {
    std::vector<std::pair<int, unsigned long>> found;
    // Matches lower-case hex digits only and leaves the 0x outside the group: "window 1 0x2a"
    // gives {1, 42}.
    static const std::regex line("window (\\d+) 0x([0-9a-f]+)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        found.emplace_back(std::stoi((*it)[1]), std::stoul((*it)[2], nullptr, 16));
    return found;
}

double SoxRms(const std::string& wav) {
    // With -n as the output sox writes no audio, and its stat effect reports on standard error,
    // which is why err is searched below and not out.
    const test::ProcessResult stat = RunProcess({"sox", wav, "-n", "stat"});
    EXPECT_EQ(stat.exit_code, 0) << stat.err;
    std::smatch m;
    static const std::regex rms("RMS +amplitude: +([0-9.eE+-]+)");
    if (!std::regex_search(stat.err, m, rms)) {
        ADD_FAILURE() << "no RMS in sox's report: " << stat.err;
        // Zero also fails the callers' lower bounds on the level.
        return 0.0;
    }
    return std::stod(m[1]);
}

size_t Frames(const std::string& wav) {
    tools::WavData data;
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(tools::ReadWav(wav, data, error)) << error;
    return data.Frames();
}

class KvHostEdit : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture object for each test, so no files are shared between
    // them.
    PluginFolder folder;
};

TEST_F(KvHostEdit, TheExamplePatchPlaysTheDemoIntoItsOutputWithItsWindowShown) {
    KV_REQUIRE_X();
    const std::string plugin = folder.File("subtractive_synth.so");
    std::filesystem::copy_file(KV_VST_PLUGIN, plugin);
    // The patch goes beside the plug-in under the same stem, subtractive_synth.
    std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/examples/subtractive_synth.dat",
                               folder.File("subtractive_synth.dat"));
    const std::string wav = folder.File("demo.wav");
    const test::ProcessResult run = RunProcess({KV_HOST_PATH, "edit", plugin, "--midi", kDemoMidi, "--out", wav,
                                                "--seconds", "2.5", "--rate", "48000", "--cpu-report"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto windows = Windows(run.out);
    ASSERT_EQ(windows.size(), 1u) << run.out;
    EXPECT_EQ(windows[0].first, 0);
    EXPECT_NE(windows[0].second, 0u);
    EXPECT_NE(run.out.find("audio thread"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("GUI thread"), std::string::npos) << run.out;
    // 2.5 s at 48000 Hz is exactly 120000 frames.
    EXPECT_EQ(Frames(wav), 120000u);
    EXPECT_GT(SoxRms(wav), 0.01);
}

TEST_F(KvHostEdit, MidiOutHoldsTheNotesAPassThroughPatchPlayed) {
    KV_REQUIRE_X();
    const std::string plugin =
        folder.Install("Through", test::ThroughAndSliderPatch("Through", "/tmp/kv-host-edit-test/"));
    const std::string in = folder.File("in.mid");
    // 480 ticks a quarter at 500000 us a quarter is 960 ticks a second, so the last note-off, at
    // tick 500, falls at about 0.52 s, well within the 1.2 s played.
    ASSERT_TRUE(test::WriteText(in + ".csv",
                                "0, 0, Header, 0, 1, 480\n"
                                "1, 0, Start_track\n"
                                "1, 0, Tempo, 500000\n"
                                "1, 0, Note_on_c, 0, 60, 100\n"
                                "1, 240, Note_on_c, 0, 64, 90\n"
                                "1, 480, Note_off_c, 0, 60, 0\n"
                                "1, 500, Note_off_c, 0, 64, 0\n"
                                "1, 520, End_track\n"
                                "0, 0, End_of_file\n"));
    ASSERT_EQ(RunProcess({"csvmidi", in + ".csv", in}).exit_code, 0);
    const std::string out = folder.File("out.mid");
    const test::ProcessResult run =
        RunProcess({KV_HOST_PATH, "edit", plugin, "--midi", in, "--midi-out", out, "--seconds", "1.2"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const test::ProcessResult csv = RunProcess({"midicsv", out});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    std::vector<std::string> notes;
    std::istringstream lines(csv.out);
    // Cuts the track number off, so "1, 240, Note_on_c, 0, 64, 90" becomes "240, Note_on_c, 0, 64,
    // 90"; the track an event is written to is not compared.
    for (std::string line; std::getline(lines, line);)
        if (line.find("Note_") != std::string::npos) notes.push_back(line.substr(line.find(", ") + 2));
    // Compared whole and in order: a lost, extra or reordered note fails, and so does one that is
    // a single tick off.
    EXPECT_EQ(notes, (std::vector<std::string>{"0, Note_on_c, 0, 60, 100", "240, Note_on_c, 0, 64, 90",
                                               "480, Note_off_c, 0, 60, 0", "500, Note_off_c, 0, 64, 0"}))
        << csv.out;
}

TEST_F(KvHostEdit, TwoInstancesGiveTwoWindowsAndAFileEach) {
    KV_REQUIRE_X();
    const std::string plugin =
        folder.Install("Pair", test::ThroughAndSliderPatch("Pair", "/tmp/kv-host-edit-test/"));
    const std::string in = folder.File("tone.wav");
    // Two seconds of input outlast the 0.5 s played. A sine of peak 0.5 has an RMS of about 0.354,
    // well clear of the 0.1 asked for below.
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", in, "synth", "2", "sine", "440", "vol",
                          "0.5"})
                  .exit_code,
              0);
    const test::ProcessResult run = RunProcess({KV_HOST_PATH, "edit", plugin, "--instances", "2", "--in", in, "--out",
                                                folder.File("out.wav"), "--seconds", "0.5"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto windows = Windows(run.out);
    ASSERT_EQ(windows.size(), 2u) << run.out;
    // Compared as a set, so the two windows may be announced in either order.
    EXPECT_EQ((std::set<int>{windows[0].first, windows[1].first}), (std::set<int>{0, 1}));
    EXPECT_NE(windows[0].second, windows[1].second);
    for (const char* name : {"out.0.wav", "out.1.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Frames(folder.File(name)), 24000u);
        // The input passes through the patch's first two channels.
        EXPECT_GT(SoxRms(folder.File(name)), 0.1);
    }
    // The instance number goes in before the extension, and the plain name must not be written as
    // well.
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.wav")));
}

TEST_F(KvHostEdit, SigtermEndsTheSessionAndTheFileIsWritten) {
    KV_REQUIRE_X();
    const std::string plugin =
        folder.Install("Term", test::ThroughAndSliderPatch("Term", "/tmp/kv-host-edit-test/"));
    const std::string wav = folder.File("term.wav");
    // No --seconds: only the signal ends it. timeout passes on the status
    // kv_host exits with.
    const test::ProcessResult run =
        RunProcess({"timeout", "--preserve-status", "-s", "TERM", "1.5", KV_HOST_PATH, "edit", plugin, "--out", wav});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(Windows(run.out).size(), 1u) << run.out;
    const size_t frames = Frames(wav);
    // The 1.5 s include start-up, so the length is only bounded: more than 0.5 s and less than 4 s
    // at 48000 Hz.
    EXPECT_GT(frames, 48000u / 2);
    EXPECT_LT(frames, 48000u * 4);
}

// Needs no display: five cases expect a refused command line, and the last removes DISPLAY on
// purpose.
TEST_F(KvHostEdit, BadUseIsRefusedWithAReason) {
    const std::string plugin = folder.Install("Bad", test::ThroughAndSliderPatch("Bad", "/tmp/kv-host-edit-test/"));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* says;
    };
    // Exit code 2 stands for a bad command line, 1 for a valid one whose display can't be opened.
    const Case cases[] = {
        {{"edit"}, 2, "edit needs a plug-in path"},
        {{"edit", plugin, "--instances", "0"}, 2, "--instances must be"},
        {{"edit", plugin, "--idle-hz", "0"}, 2, "--idle-hz must be"},
        {{"edit", plugin, "--seconds", "-1"}, 2, "--seconds must be"},
        {{"edit", plugin, "--frobnicate", "1"}, 2, "unknown option --frobnicate"},
        {{"env", "-u", "DISPLAY", KV_HOST_PATH, "edit", plugin, "--seconds", "1"}, 1, "cannot open the X display"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.args;
        // The env case already names kv_host after env's own arguments; the others get it put in
        // front.
        if (argv[0] != "env") argv.insert(argv.begin(), KV_HOST_PATH);
        SCOPED_TRACE(argv.size() > 2 ? argv[2] : argv.back());
        const test::ProcessResult run = RunProcess(argv);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace kv
