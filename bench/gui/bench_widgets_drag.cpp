// A skinned knob dragged on the plug-in's panel in kv_host edit: the GUI
// thread's share of one core while the mouse moves it at 60 Hz for 5 s.
//
// The patch: a free "Bitmap" showing the test skin's 32 x 32 "knob_med"
// (its name from a "Control Plugs" text plug, the skins folder beside the
// plug-in), at (20, 20) on the panel. kv_host edit plays it for 7 s with
// --cpu-report; XTest presses on the knob and moves the mouse up and down
// by up to 40 px every 1/60 s for 5 s, then releases. The closing lines are
// kv_host's report and the goal (GUI thread <= 1 % of one core).
//
// Needs an X server with XTest (run under xvfb-run) and the built kv_vst.so
// and kv_host.
// The patch helpers first: X11's macros (None, Bool) clash with gtest's.
#include "tests/plugin/vst_effect_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "document/containers/control_ob.h"
#include "builtin/builtin_modules.h"
#include "engine/registry/module_info_list.h"
#include "modules/controls/control_plugs.h"
#include "parameters/control_mapper_base.h"
#include "platform/resource/own_library.h"
#include "tests/tools/temp_files.h"

extern char** environ;

namespace {

using namespace kv;
namespace fs = std::filesystem;

bool WritePatch(const std::string& database, const std::string& path) {
    AttachModuleDatabase(database);
    test::Bytes bytes;
    {
        test::PluginPatch patch("Knob");
        auto* plugs = dynamic_cast<CControlPlugs*>(patch.Add("Control Plugs", "Plugs"));
        if (plugs == nullptr) return false;
        plugs->AddControledPlug(DR_IN, DT_TEXT, "knob_med");
        plugs->AddControledPlug(DR_IN, DT_AUDIO, "5");
        auto* knob = new control_ob(test::BuiltIn("Free Control"));
        patch.plugin->AddChild(knob);
        knob->SetStoredRect(Rect{20, 20, 52, 52});
        knob->AddBinding(1, plugs, 0, MAPPER_DIRECT_LINK);
        knob->AddBinding(0, plugs, 1, MAPPER_DIRECT_LINK);
        bytes = patch.Write();
    }
    ReleaseModuleDatabase();
    return test::WriteBytes(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // --still: the same session without the drag, for comparison.
    const bool drag = !(argc > 1 && std::string(argv[1]) == "--still");
    RegisterBuiltinModules();
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "bench_widgets_drag: needs an X server with XTest (xvfb-run)\n");
        return 1;
    }
    test::TempDir dir("kv-bench-widgets-drag-");
    const std::string plugin = dir.File("Knob.so");
    fs::copy_file(KV_VST_PLUGIN, plugin);
    if (!WritePatch(dir.File("database/"), platform::DataFilePathFor(plugin))) {
        std::fprintf(stderr, "bench_widgets_drag: cannot write the patch\n");
        return 1;
    }
    fs::copy(KV_TEST_SKIN_DIR, dir.File("skins"), fs::copy_options::recursive);

    int fds[2];
    if (pipe(fds) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> host_argv = {KV_HOST_PATH, "edit", plugin, "--seconds", "7", "--cpu-report"};
    std::vector<char*> args;
    for (std::string& a : host_argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    // Everything kv_host prints; the window's id once it shows.
    std::string out;
    auto read_some = [&](int timeout_ms) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buffer[1024];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) return false;
        out.append(buffer, static_cast<size_t>(n));
        return true;
    };
    std::smatch m;
    const std::regex window_line("window 0 0x([0-9a-f]+)");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::regex_search(out, m, window_line) && std::chrono::steady_clock::now() < give_up) read_some(100);
    if (!std::regex_search(out, m, window_line)) {
        std::fprintf(stderr, "bench_widgets_drag: kv_host showed no window:\n%s\n", out.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    const Window window = std::stoul(m[1], nullptr, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 36, 36, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x, y, 0);
    if (drag) XTestFakeButtonEvent(display, 1, True, 0);
    XFlush(display);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    int moves = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        next += std::chrono::microseconds(16667);
        const double t = std::chrono::duration<double>(next - start).count();
        if (drag) {
            XTestFakeMotionEvent(display, -1, x, y - static_cast<int>(std::lround(20.0 - 20.0 * std::cos(t * 2.0))), 0);
            XFlush(display);
            ++moves;
        }
        std::this_thread::sleep_until(next);
    }
    if (drag) XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    XCloseDisplay(display);

    while (read_some(200) || waitpid(pid, nullptr, WNOHANG) == 0) {
    }
    while (read_some(0)) {
    }
    std::printf("%d mouse moves in 5 s\n%s", moves, out.c_str());
    const std::regex gui_line("GUI thread [0-9.]+ s \\(([0-9.]+) %\\)");
    if (std::regex_search(out, m, gui_line)) {
        const double share = std::stod(m[1]);
        if (drag) {
            std::printf("GUI thread while dragging: %.2f %% of one core (goal <= 1 %%)  %s\n", share,
                        share <= 1.0 ? "met" : "MISSED");
        } else {
            std::printf("GUI thread, knob still: %.2f %% of one core\n", share);
        }
    }
    return 0;
}
