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
    // Where the server can read our memory (MIT-SHM, a local server), the
    // window's pixel format is ours and the window is not small, the buffer
    // lives in a segment shared with the server: a copy then sends a short
    // request instead of the pixels. Otherwise a plain image, copied
    // through the connection.
    cairo_surface_t* CreateBackBuffer(WindowHandle window, int width, int height) override;
    void BeforeDrawing(cairo_surface_t* image) override;
    void Present(WindowHandle window, cairo_surface_t* image, const Rect& rect) override;
    void Poll(std::vector<BackendEvent>& out) override;
    void SetFocus(WindowHandle window) override;
    unsigned long NativeId(WindowHandle window) const override { return (unsigned long)window; }
    void Flush() override;

    Display* GetDisplay() const { return m_display; }
    // Whether back buffers made from now on may be shared with the server
    // (on by default); tests compare both ways of copying.
    void UseSharedMemory(bool use) { m_shm_wanted = use; }
    // Whether image is a back buffer the server reads from shared memory.
    bool IsShared(cairo_surface_t* image) const;
    // What a shared back buffer keeps beside its pixels (x11_backend.cpp).
    struct SharedBuffer;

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

    // The graphics context for direct copies into window; null when the
    // window's pixel format is not ours.
    void* DirectCopyGc(WindowHandle window);
    SharedBuffer* SharedOf(cairo_surface_t* image) const;
    cairo_surface_t* CreateSharedBuffer(int width, int height);
    // The server lets go of the window's shared buffer (its memory stays
    // ours until the surface goes).
    void DetachShared(WindowHandle window);
    bool PutShared(WindowHandle window, SharedBuffer& shared, cairo_surface_t* image, const Rect& rect);
    bool m_shm_wanted = true;
    int m_shm_state = 0;  // 0 not asked yet, 1 usable, -1 not offered or refused
    // Each window's shared back buffer, with a reference of ours; the server
    // has its segment attached.
    std::map<WindowHandle, cairo_surface_t*> m_shared;
};

}  // namespace kv::platform
