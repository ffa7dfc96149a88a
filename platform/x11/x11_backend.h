#pragma once
// The window system's server: X11 child windows under the host's window, on
// a Display connection of our own (opened with the editor, closed with it),
// pictures copied in as they are where the window's pixel format is ours,
// else through cairo. Requests are made under the X error
// trap, so a host that destroyed its window first costs an error answer,
// never the process.
#include <map>
#include <memory>
#include <string>

#include "platform/x11/window_backend.h"

typedef struct _XDisplay Display;
typedef struct _cairo_device cairo_device_t;

namespace kv::platform {

class X11Backend : public WindowBackend {
public:
    // Null, with the reason in error, without a display or with a parent
    // that is not a window.
    static std::unique_ptr<X11Backend> Open(unsigned long host_parent, std::string& error);
    ~X11Backend() override;

    WindowHandle CreateWindow(WindowHandle parent, const Rect& rect) override;
    WindowHandle CreateTopLevel(const Rect& rect, TopLevel kind, const std::string& title) override;
    Point HostOrigin() const override;
    bool GrabInput(WindowHandle window) override;
    void UngrabInput() override;
    void WaitForEvents(int ms) override;
    void DestroyWindow(WindowHandle window) override;
    void MoveWindow(WindowHandle window, const Rect& rect) override;
    void Present(WindowHandle window, cairo_surface_t* image, const Rect& rect) override;
    void Poll(std::vector<BackendEvent>& out) override;
    void SetFocus(WindowHandle window) override;
    unsigned long NativeId(WindowHandle window) const override { return (unsigned long)window; }
    void Flush() override;

    Display* GetDisplay() const { return m_display; }

private:
    X11Backend(Display* display, unsigned long parent, void* visual, int depth);

    Display* m_display;
    unsigned long m_host_parent;
    void* m_visual;
    int m_depth;
    unsigned long m_wm_protocols = 0;
    unsigned long m_wm_delete = 0;
    // Forgets what the copies into a window kept (its GC or cairo surface).
    void DropCopyTarget(WindowHandle window);
    // Copies a rect of a 32-bit picture with one image request: true when
    // the window's pixel format is the picture's (24-bit true colour).
    bool PutImage(WindowHandle window, cairo_surface_t* image, const Rect& rect);

    // The cairo surface of each window whose pixel format is not ours, made
    // at its first copy.
    std::map<WindowHandle, cairo_surface_t*> m_targets;
    // The graphics context of each window copied into directly; null for a
    // window whose format needs cairo.
    std::map<WindowHandle, void*> m_gcs;
    cairo_device_t* m_cairo_device = nullptr;
    std::map<WindowHandle, Rect> m_rects;
    // Top-level windows use the screen's visual, not the host window's.
    std::map<WindowHandle, void*> m_top_visuals;
};

}  // namespace kv::platform
