#pragma once
// The host's side of an editor test in a real X server (Xvfb under ctest):
// a display connection of the test's own with a window for the editor, and
// what the server shows read back from it. Also the editor's idle driven
// until what a test waits for shows.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/vst2.h"
#include "platform/vst2/vst_plugin_host.h"

namespace kv::test {

// An X server resets when its last client disconnects and refuses new
// connections meanwhile; a real host always holds one open, and so does the
// test program from its start to its end.
struct KeepServer {
    KeepServer() : display(XOpenDisplay(nullptr)) {}
    ~KeepServer() {
        if (display) XCloseDisplay(display);
    }
    KeepServer(const KeepServer&) = delete;
    KeepServer& operator=(const KeepServer&) = delete;
    Display* display;
};
inline KeepServer g_keep_server;

inline constexpr uint32_t kHostWindowColour = 0xFFFFFF;

// The host's display connection and its window for the editor (white).
class HostWindow {
public:
    explicit HostWindow(int width = 640, int height = 480) {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, unsigned(width),
                                       unsigned(height), 0, 0, kHostWindowColour);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~HostWindow() {
        if (!m_display) return;
        if (m_window) XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Display* display() const { return m_display; }
    Window window() const { return m_window; }
    // The window as a host hands it to effEditOpen.
    void* Ptr() const { return reinterpret_cast<void*>(uintptr_t(m_window)); }
    // Destroys the window under the editor, as a host that closes it first.
    void Destroy() {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        m_window = 0;
    }

    std::vector<Window> Children() const {
        std::vector<Window> out;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XSync(m_display, False);
        if (XQueryTree(m_display, m_window, &root, &parent, &children, &n)) {
            out.assign(children, children + n);
            if (children) XFree(children);
        }
        return out;
    }

    // The editor's window: the host window's only child, or 0 when it has
    // none or more than one.
    Window OnlyChild() const {
        const std::vector<Window> children = Children();
        return children.size() == 1 ? children[0] : 0;
    }

    // 0xRRGGBB of one pixel of a window, by the visual's masks.
    uint32_t Pixel(Window w, int x, int y) const {
        XSync(m_display, False);
        XImage* image = XGetImage(m_display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFFu;
        const unsigned long p = XGetPixel(image, 0, 0);
        auto channel = [p](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return uint32_t(((p >> shift) & mask) * 255 / (mask ? mask : 1));
        };
        const uint32_t rgb =
            (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) | channel(image->blue_mask);
        XDestroyImage(image);
        return rgb;
    }

    // Something else draws over the window: all black (or the pixel value given).
    void Spoil(Window w, unsigned long pixel = 0) {
        GC gc = XCreateGC(m_display, w, 0, nullptr);
        XSetForeground(m_display, gc, pixel);
        XFillRectangle(m_display, w, gc, 0, 0, 4000, 4000);
        XFreeGC(m_display, gc);
        XSync(m_display, False);
    }
    // Clears the window with an expose event: its owner is asked to paint it
    // again.
    void Invalidate(Window w) {
        XClearArea(m_display, w, 0, 0, 0, 0, True);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

// Skips the test where no display can be opened.
#define KV_REQUIRE_DISPLAY(host)                                                    \
    do {                                                                            \
        if (!(host).display()) GTEST_SKIP() << "no X display (run under xvfb-run)"; \
    } while (0)

// Calls the editor's idle until pred holds, at most about two seconds: the
// server's events arrive asynchronously.
template <class Pred>
bool IdleUntil(vst2::VstPluginHost& plugin, Pred pred) {
    for (int i = 0; i < 200; ++i) {
        plugin.Dispatch(vst2::effEditIdle);
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}


// Input as a user gives it, through XTest on the test's own connection: the
// server moves its pointer and keyboard, and the window under them gets the
// events. Coordinates are relative to `window`.
class Input {
public:
    explicit Input(Display* display) : m_display(display) {}

    void MoveTo(Window window, int x, int y) {
        const WinPos p = RootPos(window, x, y);
        XTestFakeMotionEvent(m_display, -1, p.x, p.y, CurrentTime);
        XSync(m_display, False);
    }
    void Click(Window window, int x, int y, unsigned button = 1) {
        MoveTo(window, x, y);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
    }
    // Press at (x0, y0), move in steps to (x1, y1) (of another window when
    // given), release there.
    void Drag(Window window, int x0, int y0, int x1, int y1, Window to = 0, unsigned button = 1) {
        MoveTo(window, x0, y0);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XSync(m_display, False);
        const Window end = to ? to : window;
        for (int i = 1; i <= 4; ++i) {
            const WinPos a = RootPos(window, x0, y0), b = RootPos(end, x1, y1);
            XTestFakeMotionEvent(m_display, -1, a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4, CurrentTime);
            XSync(m_display, False);
        }
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
    }
    void Key(KeySym sym, bool down) {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), down ? True : False, CurrentTime);
        XSync(m_display, False);
    }
    // Types plain ASCII letters, digits and blanks (upper case with Shift).
    void Type(const std::string& text) {
        for (char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            const KeySym sym = upper ? KeySym(c - 'A' + XK_a) : KeySym(static_cast<unsigned char>(c));
            if (upper) Key(XK_Shift_L, true);
            Key(sym, true);
            Key(sym, false);
            if (upper) Key(XK_Shift_L, false);
        }
    }
    // Holds a key for ms with the server's autorepeat on (delay 100 ms,
    // then every 20 ms).
    void HoldKey(KeySym sym, int ms) {
        XAutoRepeatOn(m_display);
        XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, 100, 20);
        Key(sym, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Key(sym, false);
    }

private:
    struct WinPos {
        int x, y;
    };
    WinPos RootPos(Window window, int x, int y) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rx, &ry, &child);
        return {rx, ry};
    }
    Display* m_display;
};

// The whole window as the server shows it: 0xRRGGBB per pixel, row by row.
inline std::vector<uint32_t> CaptureWindow(Display* display, Window window, int& width, int& height) {
    XSync(display, False);
    XWindowAttributes attr{};
    std::vector<uint32_t> pixels;
    width = height = 0;
    if (!XGetWindowAttributes(display, window, &attr)) return pixels;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    width = attr.width;
    height = attr.height;
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

}  // namespace kv::test
