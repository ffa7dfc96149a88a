#pragma once
// What the window system asks of the server that shows its windows: create,
// move and destroy windows, copy a painted rectangle into one, and hand over
// what happened. Two kinds: X11 (a child of the host's window on a Display
// of our own) and headless (windows without a server, events injected by
// tests), so everything above runs the same in both.
//
// Threads: the GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/virtual_key.h"
#include "platform/x11/win_rect.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kv::platform {

using WindowHandle = uint64_t;  // 0: none

struct BackendEvent {
    enum Type {
        kExpose,       // rect: a part of the window to show again
        kButtonDown,   // button 1 left, 2 middle, 3 right; point; modifiers
        kButtonUp,
        kMotion,       // point; modifiers
        kWheel,        // delta: +120 per notch away from the user; point
        kKeyDown,      // key (vk, character, modifiers); repeats come as more KeyDowns
        kKeyUp,
        kFocusIn,
        kFocusOut,
        kResized,      // rect: the new client size (0, 0, w, h)
        kDestroyed,    // the window went away (its parent was destroyed)
        kClose,        // the user asked to close a top-level window
    };
    Type type = kExpose;
    WindowHandle window = 0;
    Point point;  // in the window's own coordinates
    int button = 0;
    int delta = 0;
    uint32_t modifiers = 0;  // MK_* bits
    KeyEvent key;
    Rect rect;
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // A window at rect in its parent's coordinates (parent 0: the host's
    // window); mapped. 0 when it cannot be made.
    virtual WindowHandle CreateWindow(WindowHandle parent, const Rect& rect) = 0;
    // A top-level window at rect on the screen, transient for the host's
    // window: a dialog (a frame with a title, closable) or a popup (no
    // frame: menus and tooltips); mapped. 0 when it cannot be made.
    enum class TopLevel { Dialog, Popup };
    virtual WindowHandle CreateTopLevel(const Rect& rect, TopLevel kind, const std::string& title) = 0;
    // Where the host's window's top-left corner lies on the screen.
    virtual Point HostOrigin() const { return {}; }
    // Sends every pointer and keyboard event to window (a menu); false when
    // the server refuses (another client holds a grab).
    virtual bool GrabInput(WindowHandle window) { (void)window; return true; }
    virtual void UngrabInput() {}
    // Waits up to ms milliseconds for an event to arrive (a nested loop's rest).
    virtual void WaitForEvents(int ms) { (void)ms; }
    virtual void DestroyWindow(WindowHandle window) = 0;
    virtual void MoveWindow(WindowHandle window, const Rect& rect) = 0;
    // A back buffer for window: a 24-bit cairo image surface of width x
    // height (the caller owns the reference) that the window's pictures are
    // painted into and Present copies from. Null when it cannot be made.
    virtual cairo_surface_t* CreateBackBuffer(WindowHandle window, int width, int height) = 0;
    // Called before image (a back buffer) is drawn into again: returns once
    // the server reads nothing of it any more (a copy still in flight).
    virtual void BeforeDrawing(cairo_surface_t* image) { (void)image; }
    // Copies rect of image (a cairo image surface of the window's size)
    // into the window at the same place.
    virtual void Present(WindowHandle window, cairo_surface_t* image, const Rect& rect) = 0;
    // Appends what happened since the last call.
    virtual void Poll(std::vector<BackendEvent>& out) = 0;
    virtual void SetFocus(WindowHandle window) = 0;
    // The server's id of the window (X11 window id; the handle when headless).
    virtual unsigned long NativeId(WindowHandle window) const = 0;
    // Sends buffered requests to the server.
    virtual void Flush() {}
};

}  // namespace kv::platform
