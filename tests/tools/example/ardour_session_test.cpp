// The example plug-in in Ardour 7 (package ardour, headless through its Lua
// session tool): a MIDI track with the plug-in renders an export, the
// session closes, and the render sounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/process_runner.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The plug-in as scripts/demo installs it: kv_vst.so under the example's
// name with the committed patch beside it, in `folder`. The library's path.
std::string InstallExample(const std::string& folder) {
    fs::create_directories(folder);
    const std::string plugin = folder + "/subtractive_synth.so";
    fs::copy_file(KV_VST_PATH, plugin, fs::copy_options::overwrite_existing);
    fs::copy_file(std::string(KV_SOURCE_DIR) + "/examples/subtractive_synth.dat", folder + "/subtractive_synth.dat",
                  fs::copy_options::overwrite_existing);
    return plugin;
}

// ---- Ardour ------------------------------------------------------------------------------

constexpr const char* kLuaSession = "/usr/lib/ardour7/luasession";
constexpr const char* kVstScanner = "/usr/lib/ardour7/ardour-vst-scanner";

bool HasProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        if (fs::exists(dirs.substr(from, to - from) + "/" + name)) return true;
        from = to + 1;
    }
    return false;
}

// How one run of the session ended.
struct SessionRun {
    bool crashed = false;        // a signal ended Ardour
    bool crashed_in_ours = false;  // ... with a frame of our plug-in on the crashing thread's stack
    bool closed = false;          // the script reached its end
    std::string report;
};

// The Ardour session script once, under gdb when it is there so a crash
// names where it happened.
SessionRun RunSession(const std::string& home, const std::string& out_dir, bool with_gdb) {
    std::vector<std::string> args{"env",
                                  "LD_LIBRARY_PATH=/usr/lib/ardour7",
                                  "ARDOUR_DATA_PATH=/usr/share/ardour7",
                                  "ARDOUR_CONFIG_PATH=/etc/ardour7",
                                  "ARDOUR_DLL_PATH=/usr/lib/ardour7",
                                  "HOME=" + home,
                                  "XDG_CONFIG_HOME=" + home + "/.config",
                                  "XDG_CACHE_HOME=" + home + "/.cache",
                                  "KV_SESSION_DIR=" + out_dir,
                                  "KV_PLUGIN_NAME=Subtractive Synth"};
    if (with_gdb) {
        for (const char* word : {"gdb", "-q", "-batch", "-nx", "-ex", "set startup-with-shell off", "-ex", "run", "-ex",
                                 "bt 40", "--args"})
            args.push_back(word);
    }
    args.push_back(kLuaSession);
    args.push_back(std::string(KV_SOURCE_DIR) + "/tests/tools/example/ardour/session.lua");
    const test::ProcessResult run = test::RunProcess(args);
    SessionRun result;
    result.report = run.out + run.err;
    result.closed = run.out.find("closed") != std::string::npos;
    if (with_gdb) {
        const size_t at = result.report.find("received signal");
        result.crashed = at != std::string::npos;
        // The stack gdb prints for the thread that took the signal: our
        // library's frames carry its file name or our namespace.
        if (result.crashed) {
            const std::string stack = result.report.substr(at);
            result.crashed_in_ours = stack.find("subtractive_synth.so") != std::string::npos ||
                                     stack.find("kv::") != std::string::npos;
        }
    } else {
        result.crashed = run.exit_code != 0 && !result.closed;
    }
    return result;
}

TEST(ArdourSession, RendersTheExampleAndClosesTheSession) {
#if defined(KV_SANITIZED)
    GTEST_SKIP() << "a sanitizer build of the plug-in cannot load into an uninstrumented host";
#endif
    if (!fs::exists(kLuaSession) || !fs::exists(kVstScanner))
        GTEST_SKIP() << "Ardour 7's Lua session tool is not installed (package ardour, ardour7-lua)";
    test::TempDir dir;
    const std::string vst_folder = dir.File("vst");
    const std::string plugin = InstallExample(vst_folder);
    const std::string home = dir.File("home");
    fs::create_directories(home + "/.config/ardour7/scripts");
    fs::create_directories(home + "/.cache");
    // Ardour looks for VST 2 plug-ins only in its configured folders and
    // knows a plug-in once its scanner has written the plug-in's cache entry.
    {
        std::ofstream config(home + "/.config/ardour7/config");
        config << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
               << "    <Option name=\"plugin-path-lxvst\" value=\"" << vst_folder << "\"/>\n"
               << "    <Option name=\"discover-plugins-on-start\" value=\"1\"/>\n"
               << "  </Config>\n</Ardour>\n";
    }
    // Ardour takes a cache entry as stale when the plug-in file is newer, and
    // the scanner stamps its entry to the whole second: date the copy back.
    fs::last_write_time(plugin, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    fs::copy_file(std::string(KV_SOURCE_DIR) + "/tests/tools/example/ardour/four_notes.lua",
                  home + "/.config/ardour7/scripts/kv_four_notes.lua");
    const test::ProcessResult scan = test::RunProcess(
        {"env", "LD_LIBRARY_PATH=/usr/lib/ardour7", "HOME=" + home, "XDG_CACHE_HOME=" + home + "/.cache", kVstScanner,
         "-f", plugin});
    ASSERT_EQ(scan.exit_code, 0) << scan.out << scan.err;

    // Ardour 7.3 itself crashes now and then while it tears down an export
    // or closes a session (a heap fault in its export graph and channel
    // teardown, with its own instrument as with ours, seen under gdb and
    // valgrind with none of our frames involved): such a run is retried, at
    // most twice. A crash with our plug-in on the stack fails at once.
    const bool with_gdb = HasProgram("gdb");
    SessionRun run;
    std::string render;
    int host_crashes = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string out_dir = dir.File("run" + std::to_string(attempt));
        fs::create_directories(out_dir);
        run = RunSession(home, out_dir, with_gdb);
        ASSERT_FALSE(run.crashed_in_ours) << "Ardour crashed in the plug-in:\n" << run.report;
        render = out_dir + "/render.wav";
        if (!run.crashed) break;
        ++host_crashes;
    }
    if (host_crashes == 3) GTEST_SKIP() << "Ardour crashed in its own code three times:\n" << run.report;
    ASSERT_TRUE(run.closed) << run.report;

    tools::WavData data;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(render, data, error)) << error;
    ASSERT_EQ(data.channels.size(), 2u);
    EXPECT_EQ(data.sample_rate, 48000u);
    EXPECT_EQ(data.Frames(), 3u * 48000u);
    // Silent before the first note at 0.2 s, sounding while the notes play.
    double early = 0.0, playing = 0.0;
    for (size_t i = 0; i < data.Frames(); ++i) {
        const float v = data.channels[0][i];
        ASSERT_TRUE(std::isfinite(v));
        if (i < 9000) early = std::max(early, double(std::fabs(v)));
        if (i >= 12000 && i < 96000) playing += double(v) * v;
    }
    EXPECT_LT(early, 1e-4);
    EXPECT_GT(std::sqrt(playing / 84000.0), 0.01);
}

}  // namespace
}  // namespace kv
