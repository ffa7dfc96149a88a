#include "platform/x11/editor_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <dlfcn.h>

#include "platform/x11/x11_error_trap.h"

namespace kv::platform {
namespace {

// A plug-in is loaded and unloaded by its host many times in one process.
// Xlib, cairo and pixman keep process state that is built when they load and
// never released (pixman's implementation table, Xlib's locks), so unloading
// them with the plug-in leaks that state, and loading them again can crash.
// Keep them resident once a library using this window is loaded.
__attribute__((constructor)) void KeepGraphicsLibrariesLoaded() {
    for (const char* name : {"libX11.so.6", "libcairo.so.2", "libpixman-1.so.0"}) {
        ::dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

// Largest side we create: X11 sizes are 16-bit, and an editor rectangle
// is a pair of signed 16-bit numbers.
constexpr int kMaxSide = 32767;

std::string XErrorText(Display* display, int code) {
    char text[128] = {};
    XGetErrorText(display, code, text, sizeof text - 1);
    return text;
}

void FillColour(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
}

}  // namespace

EditorWindow::EditorWindow(uint32_t rgb) : m_rgb(rgb & 0xFFFFFF) {}

EditorWindow::~EditorWindow() { Close(); }

bool EditorWindow::Open(uintptr_t parent, int width, int height) {
    Close();
    m_error.clear();
    if (parent == 0) {
        m_error = "no parent window";
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        m_error = "window size " + std::to_string(width) + " x " + std::to_string(height) + " out of range";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        m_error = "cannot open the X display (is DISPLAY set?)";
        return false;
    }

    Window window = 0;
    XWindowAttributes parent_attr{};
    {
        ErrorTrap trap(display);
        Status ok = XGetWindowAttributes(display, Window(parent), &parent_attr);
        if (!ok || trap.SyncFailed(display)) {
            m_error = "the parent window " + std::to_string(parent) + " cannot be used: " +
                      (trap.ErrorCode() ? XErrorText(display, trap.ErrorCode()) : std::string("no attributes"));
            XCloseDisplay(display);
            return false;
        }
        // No background: the server never fills the window on its own, so
        // whatever shows is what we painted.
        XSetWindowAttributes attr{};
        attr.background_pixmap = None;
        attr.event_mask = ExposureMask | StructureNotifyMask;
        window = XCreateWindow(display, Window(parent), 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attr);
        XMapWindow(display, window);
        if (trap.SyncFailed(display)) {
            m_error = "cannot create the editor window: " + XErrorText(display, trap.ErrorCode());
            XDestroyWindow(display, window);
            XSync(display, False);
            XCloseDisplay(display);
            return false;
        }
    }

    m_display = display;
    m_window = window;
    m_parent = parent;
    m_visual = parent_attr.visual;
    m_width = width;
    m_height = height;
    if (!EnsureSurfaces()) {
        m_error = "cannot create the drawing surfaces";
        Teardown(true);
        return false;
    }
    Paint();
    return true;
}

void EditorWindow::Idle() {
    if (!m_display) return;
    // Nothing has arrived: no round trip to the server. Every request of
    // ours was synchronised under a trap when it was made, so no error of
    // ours can be waiting outside one.
    if (XPending(m_display) == 0) return;
    bool dirty = false;
    bool gone = false;
    {
        ErrorTrap trap(m_display);
        while (XPending(m_display) > 0) {
            XEvent ev;
            XNextEvent(m_display, &ev);
            switch (ev.type) {
                case Expose:
                    if (ev.xexpose.window == m_window && ev.xexpose.count == 0) dirty = true;
                    break;
                case ConfigureNotify:
                    if (ev.xconfigure.window == m_window &&
                        (ev.xconfigure.width != m_width || ev.xconfigure.height != m_height)) {
                        m_width = ev.xconfigure.width;
                        m_height = ev.xconfigure.height;
                        DestroySurfaces();
                        dirty = true;
                    }
                    break;
                case DestroyNotify:
                    if (ev.xdestroywindow.window == m_window) gone = true;
                    break;
                default: break;
            }
        }
        // Our window vanished under us (its parent was destroyed and the
        // notification is still on its way): stop using it.
        if (trap.SyncFailed(m_display) && trap.Resource() == m_window) gone = true;
    }
    if (gone) {
        Teardown(false);
        return;
    }
    if (dirty) Paint();
}

void EditorWindow::Close() { Teardown(true); }

void EditorWindow::Teardown(bool destroy_window) {
    if (!m_display) return;
    {
        ErrorTrap trap(m_display);
        DestroySurfaces();
        // The host may have destroyed its window, and ours with it, already:
        // the trap absorbs the error that destroying it again gives.
        if (destroy_window && m_window) XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
    m_display = nullptr;
    m_window = 0;
    m_parent = 0;
    m_visual = nullptr;
}

bool EditorWindow::Resize(int width, int height) {
    if (!m_display || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    ErrorTrap trap(m_display);
    XResizeWindow(m_display, m_window, unsigned(width), unsigned(height));
    return !trap.SyncFailed(m_display);
}

void EditorWindow::SetPainter(Painter painter) {
    m_painter = std::move(painter);
    if (m_display) Paint();
}

void EditorWindow::SetColour(uint32_t rgb) {
    m_rgb = rgb & 0xFFFFFF;
    if (m_display) Paint();
}

bool EditorWindow::EnsureSurfaces() {
    if (m_image && m_target) return true;
    DestroySurfaces();
    m_image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_width, m_height);
    m_target = cairo_xlib_surface_create(m_display, m_window, static_cast<Visual*>(m_visual), m_width, m_height);
    if (cairo_surface_status(m_image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(m_target) != CAIRO_STATUS_SUCCESS) {
        DestroySurfaces();
        return false;
    }
    return true;
}

void EditorWindow::DestroySurfaces() {
    if (m_target) cairo_surface_destroy(m_target);
    if (m_image) cairo_surface_destroy(m_image);
    m_target = nullptr;
    m_image = nullptr;
}

void EditorWindow::Draw(cairo_t* cr, int width, int height) const {
    if (m_painter) {
        cairo_save(cr);
        m_painter(cr, width, height);
        cairo_restore(cr);
    } else {
        FillColour(cr, m_rgb);
    }
}

void EditorWindow::Paint() {
    if (!m_display || !EnsureSurfaces()) return;
    cairo_t* cr = cairo_create(m_image);
    Draw(cr, m_width, m_height);
    cairo_destroy(cr);
    cairo_surface_flush(m_image);

    ErrorTrap trap(m_display);
    cr = cairo_create(m_target);
    cairo_set_source_surface(cr, m_image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_target);
    trap.SyncFailed(m_display);
    ++m_paint_count;
}

bool EditorWindow::RenderToPng(const std::string& path) const {
    return RenderToPng(path, m_width > 0 ? m_width : 1, m_height > 0 ? m_height : 1);
}

bool EditorWindow::RenderToPng(const std::string& path, int width, int height) const {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_t* cr = cairo_create(image);
    Draw(cr, width, height);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}

}  // namespace kv::platform
