#pragma once
// kv_host edit in a real X server (Xvfb under ctest), driven with XTest: the
// test moves and presses the mouse and types while the host plays its input
// file, then reads what the edit did to the sound from the written file
// with sox.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/vst_effect_fixture.h"

namespace kv::test {

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The box of the screen's pixels of one colour (0xRRGGBB); empty when none.
inline Box PixelsOf(Display* d, unsigned long colour) {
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
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != colour) continue;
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

// The screen's pure green (0x00FF00) pixels: the editors' curves and node
// squares; nothing else on the test panels draws that colour.
inline Box GreenPixels(Display* d) { return PixelsOf(d, 0x00FF00); }

// The RMS of channel `channel` (1-based) of a stretch of a WAV file.
inline double SoxRms(const std::string& wav, double start, double seconds, int channel = 1) {
    const ProcessResult stat = RunProcess({"sox", wav, "-n", "trim", std::to_string(start), std::to_string(seconds),
                                           "remix", std::to_string(channel), "stat"});
    EXPECT_EQ(stat.exit_code, 0) << stat.err;
    std::smatch m;
    static const std::regex rms("RMS +amplitude: +([0-9.eE+-]+)");
    if (!std::regex_search(stat.err, m, rms)) {
        ADD_FAILURE() << "no RMS in sox's report: " << stat.err;
        return 0.0;
    }
    return std::stod(m[1]);
}

// Writes a 16-bit mono WAV at 48 kHz made by sox from `synth` and what
// follows it (e.g. {"6", "sine", "220", "vol", "0.4"}); true when sox did.
inline bool SoxMonoInput(const std::string& wav, std::initializer_list<std::string> synth) {
    std::vector<std::string> command{"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", wav, "synth"};
    command.insert(command.end(), synth.begin(), synth.end());
    const ProcessResult made = RunProcess(command);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return made.exit_code == 0;
}

class KvHostX11Test : public ::testing::Test {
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
    // Waits until kv_host's window (a top-level window titled "kv_host: ...",
    // which it places at the screen's origin) is mapped; false when it never
    // shows.
    bool WaitForHostWindow() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            Window root_back = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            bool mapped = false;
            if (XQueryTree(m_display, DefaultRootWindow(m_display), &root_back, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !mapped; ++i) {
                    char* name = nullptr;
                    XWindowAttributes a;
                    if (XFetchName(m_display, children[i], &name) && name != nullptr) {
                        mapped = std::string(name).rfind("kv_host: ", 0) == 0 &&
                                 XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable;
                        XFree(name);
                    }
                }
                if (children != nullptr) XFree(children);
            }
            if (mapped) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Press(int x, int y, int button, bool down) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
        XSync(m_display, False);
    }
    // A left click at a screen point.
    void Click(int x, int y) {
        Press(x, y, 1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Press(x, y, 1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
    // Printable ASCII typed key by key (their keysyms are their codes),
    // with Shift where a US layout needs it.
    void Type(const std::string& text) {
        static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
        for (const char c : text) {
            const bool shift = std::isupper(static_cast<unsigned char>(c)) || shifted.find(c) != std::string::npos;
            Tap(static_cast<KeySym>(static_cast<unsigned char>(c)), shift);
        }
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

    Display* m_display = nullptr;
    PluginFolder folder;
};

}  // namespace kv::test
