#include "platform/x11/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <poll.h>

#include <algorithm>
#include <bit>
#include <memory>

#include "platform/x11/window_system.h"
#include "platform/x11/x11_error_trap.h"

namespace kv::platform {
namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;

uint32_t ModifiersOf(unsigned state) {
    uint32_t m = 0;
    if (state & ShiftMask) m |= MK_SHIFT;
    if (state & ControlMask) m |= MK_CONTROL;
    if (state & Mod1Mask) m |= MK_ALT;
    return m;
}

// The modifier state after the key itself went down or up (X reports the
// state from before the event).
uint32_t AfterKey(uint32_t modifiers, uint32_t vk, bool down) {
    uint32_t bit = vk == VK_SHIFT ? MK_SHIFT : vk == VK_CONTROL ? MK_CONTROL : vk == VK_MENU ? MK_ALT : 0u;
    return down ? (modifiers | bit) : (modifiers & ~bit);
}

// Whether a window's pixels have our pictures' layout: 8 bits each of red,
// green and blue in a 32-bit word (cairo's RGB24/ARGB32 in memory), so
// that a copy needs no conversion. Depth 24 only: the top byte is then
// padding, never taken as alpha.
bool IsOurPixelFormat(Display* display, Visual* visual, int depth) {
    if (visual == nullptr || depth != 24 || visual->c_class != TrueColor) return false;
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool fits = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) fits = formats[i].bits_per_pixel == 32;
    if (formats != nullptr) XFree(formats);
    return fits;
}

}  // namespace

std::unique_ptr<WindowSystem> WindowSystem::OpenX11(unsigned long host_parent, std::string& error) {
    std::unique_ptr<X11Backend> backend = X11Backend::Open(host_parent, error);
    if (!backend) return nullptr;
    return std::make_unique<WindowSystem>(std::move(backend));
}

std::unique_ptr<X11Backend> X11Backend::Open(unsigned long host_parent, std::string& error) {
    if (host_parent == 0) {
        error = "no parent window";
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    XWindowAttributes attr{};
    {
        ErrorTrap trap(display);
        const Status ok = XGetWindowAttributes(display, ::Window(host_parent), &attr);
        if (!ok || trap.SyncFailed(display)) {
            error = "the parent window " + std::to_string(host_parent) + " cannot be used";
            XCloseDisplay(display);
            return nullptr;
        }
    }
    // A held key repeats as presses alone, without the release between
    // them, so a repeat can be told from a new press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    return std::unique_ptr<X11Backend>(new X11Backend(display, host_parent, attr.visual, attr.depth));
}

X11Backend::X11Backend(Display* display, unsigned long parent, void* visual, int depth)
    : m_display(display), m_host_parent(parent), m_visual(visual), m_depth(depth) {
    m_wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    m_wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
}

X11Backend::~X11Backend() {
    ErrorTrap trap(m_display);
    for (auto& [w, s] : m_targets) cairo_surface_destroy(s);
    m_targets.clear();
    for (auto& [w, gc] : m_gcs)
        if (gc != nullptr) XFreeGC(m_display, static_cast<GC>(gc));
    m_gcs.clear();
    // cairo keeps per-display caches (GCs, screen data) in its device: let
    // them go before the connection closes.
    if (m_cairo_device != nullptr) {
        cairo_device_finish(m_cairo_device);
        cairo_device_destroy(m_cairo_device);
    }
    XSync(m_display, False);
    XCloseDisplay(m_display);
}

WindowHandle X11Backend::CreateWindow(WindowHandle parent, const Rect& rect) {
    if (rect.IsEmpty() || rect.Width() > 32767 || rect.Height() > 32767) return 0;
    ErrorTrap trap(m_display);
    XSetWindowAttributes attr{};
    attr.background_pixmap = None;
    attr.event_mask = kEventMask;
    const ::Window w =
        XCreateWindow(m_display, ::Window(parent ? parent : m_host_parent), rect.left, rect.top,
                      unsigned(rect.Width()), unsigned(rect.Height()), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixmap | CWEventMask, &attr);
    XMapWindow(m_display, w);
    if (trap.SyncFailed(m_display)) {
        XDestroyWindow(m_display, w);
        XSync(m_display, False);
        return 0;
    }
    m_rects[w] = rect;
    return w;
}

WindowHandle X11Backend::CreateTopLevel(const Rect& rect, TopLevel kind, const std::string& title) {
    if (rect.IsEmpty() || rect.Width() > 32767 || rect.Height() > 32767) return 0;
    ErrorTrap trap(m_display);
    const int screen = DefaultScreen(m_display);
    XSetWindowAttributes attr{};
    attr.background_pixmap = None;
    attr.event_mask = kEventMask;
    // Popups (menus, tooltips) are placed by us, not by a window manager.
    attr.override_redirect = kind == TopLevel::Popup ? True : False;
    attr.save_under = kind == TopLevel::Popup ? True : False;
    Visual* visual = DefaultVisual(m_display, screen);
    const ::Window w = XCreateWindow(m_display, RootWindow(m_display, screen), rect.left, rect.top,
                                     unsigned(rect.Width()), unsigned(rect.Height()), 0,
                                     DefaultDepth(m_display, screen), InputOutput, visual,
                                     CWBackPixmap | CWEventMask | CWOverrideRedirect | CWSaveUnder, &attr);
    // Above the host's window and gone with it, as a dialog of the host.
    ::Window root_ret = 0, top = ::Window(m_host_parent), parent_ret = 0, *children = nullptr;
    unsigned count = 0;
    for (::Window cur = top; XQueryTree(m_display, cur, &root_ret, &parent_ret, &children, &count);) {
        if (children) XFree(children);
        children = nullptr;
        if (parent_ret == root_ret || parent_ret == 0) {
            top = cur;
            break;
        }
        cur = parent_ret;
    }
    XSetTransientForHint(m_display, w, top);
    XStoreName(m_display, w, title.c_str());
    if (kind == TopLevel::Dialog) {
        Atom protocols[] = {Atom(m_wm_delete)};
        XSetWMProtocols(m_display, w, protocols, 1);
        // A fixed size, as a dialog frame has.
        XSizeHints* hints = XAllocSizeHints();
        if (hints) {
            hints->flags = PPosition | PMinSize | PMaxSize;
            hints->x = rect.left;
            hints->y = rect.top;
            hints->min_width = hints->max_width = rect.Width();
            hints->min_height = hints->max_height = rect.Height();
            XSetWMNormalHints(m_display, w, hints);
            XFree(hints);
        }
    }
    XMapRaised(m_display, w);
    if (trap.SyncFailed(m_display)) {
        XDestroyWindow(m_display, w);
        XSync(m_display, False);
        return 0;
    }
    m_rects[w] = {0, 0, rect.Width(), rect.Height()};
    m_top_visuals[w] = visual;
    return w;
}

Point X11Backend::HostOrigin() const {
    ErrorTrap trap(m_display);
    int x = 0, y = 0;
    ::Window child = 0;
    // The request waits for its answer, and an error of it arrives before
    // that answer: no second round trip is needed to see it.
    if (!XTranslateCoordinates(m_display, ::Window(m_host_parent), DefaultRootWindow(m_display), 0, 0, &x, &y,
                               &child) ||
        trap.ErrorCode() != 0)
        return {};
    return {x, y};
}

bool X11Backend::GrabInput(WindowHandle window) {
    ErrorTrap trap(m_display);
    const int pointer = XGrabPointer(m_display, ::Window(window), False,
                                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    if (pointer != GrabSuccess) {
        trap.SyncFailed(m_display);
        return false;
    }
    const int keyboard = XGrabKeyboard(m_display, ::Window(window), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard != GrabSuccess) {
        XUngrabPointer(m_display, CurrentTime);
        trap.SyncFailed(m_display);
        return false;
    }
    return !trap.SyncFailed(m_display);
}

void X11Backend::UngrabInput() {
    ErrorTrap trap(m_display);
    XUngrabKeyboard(m_display, CurrentTime);
    XUngrabPointer(m_display, CurrentTime);
    trap.SyncFailed(m_display);
}

void X11Backend::WaitForEvents(int ms) {
    // Reading the connection may bring the late error of a copy: under a trap.
    {
        ErrorTrap trap(m_display);
        if (XPending(m_display) > 0) return;
    }
    pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
    poll(&fd, 1, ms);
}

void X11Backend::DropCopyTarget(WindowHandle window) {
    if (auto it = m_targets.find(window); it != m_targets.end()) {
        cairo_surface_destroy(it->second);
        m_targets.erase(it);
    }
    if (auto it = m_gcs.find(window); it != m_gcs.end()) {
        if (it->second != nullptr) XFreeGC(m_display, static_cast<GC>(it->second));
        m_gcs.erase(it);
    }
}

void X11Backend::DestroyWindow(WindowHandle window) {
    DropCopyTarget(window);
    m_rects.erase(window);
    m_top_visuals.erase(window);
    ErrorTrap trap(m_display);
    XDestroyWindow(m_display, ::Window(window));
    trap.SyncFailed(m_display);
}

void X11Backend::MoveWindow(WindowHandle window, const Rect& rect) {
    ErrorTrap trap(m_display);
    XMoveResizeWindow(m_display, ::Window(window), rect.left, rect.top, unsigned(rect.Width()),
                      unsigned(rect.Height()));
    trap.SyncFailed(m_display);
    m_rects[window] = rect;
    auto it = m_targets.find(window);
    if (it != m_targets.end()) cairo_xlib_surface_set_size(it->second, rect.Width(), rect.Height());
}

bool X11Backend::PutImage(WindowHandle window, cairo_surface_t* image, const Rect& rect) {
    auto found = m_gcs.find(window);
    if (found == m_gcs.end()) {
        auto top = m_top_visuals.find(window);
        const bool top_level = top != m_top_visuals.end();
        Visual* visual = static_cast<Visual*>(top_level ? top->second : m_visual);
        const int depth = top_level ? DefaultDepth(m_display, DefaultScreen(m_display)) : m_depth;
        void* gc = nullptr;
        if (IsOurPixelFormat(m_display, visual, depth)) gc = XCreateGC(m_display, ::Window(window), 0, nullptr);
        found = m_gcs.emplace(window, gc).first;
    }
    if (found->second == nullptr) return false;
    const cairo_format_t format = cairo_image_surface_get_format(image);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, width);
    const int bottom = std::min(rect.bottom, height);
    if (right <= left || bottom <= top) return true;
    // The picture's memory described as an image of the server's format;
    // nothing is copied until the request is written.
    XImage shown{};
    shown.width = width;
    shown.height = height;
    shown.format = ZPixmap;
    shown.data = reinterpret_cast<char*>(cairo_image_surface_get_data(image));
    shown.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    shown.bitmap_unit = 32;
    shown.bitmap_bit_order = shown.byte_order;
    shown.bitmap_pad = 32;
    shown.depth = 24;
    shown.bytes_per_line = cairo_image_surface_get_stride(image);
    shown.bits_per_pixel = 32;
    shown.red_mask = 0xFF0000;
    shown.green_mask = 0xFF00;
    shown.blue_mask = 0xFF;
    if (shown.data == nullptr || !XInitImage(&shown)) return false;
    XPutImage(m_display, ::Window(window), static_cast<GC>(found->second), &shown, left, top, left, top,
              unsigned(right - left), unsigned(bottom - top));
    return true;
}

// No wait for the server: a copy needs no answer, and one into a window the
// host has just destroyed fails harmlessly. Its error comes back later,
// while the connection is read under a trap (Poll, WaitForEvents), which
// drops it.
void X11Backend::Present(WindowHandle window, cairo_surface_t* image, const Rect& rect) {
    ErrorTrap trap(m_display);
    if (PutImage(window, image, rect)) return;
    cairo_surface_t*& target = m_targets[window];
    if (!target) {
        const Rect r = m_rects[window];
        auto top = m_top_visuals.find(window);
        Visual* visual = top != m_top_visuals.end() ? static_cast<Visual*>(top->second) : static_cast<Visual*>(m_visual);
        target = cairo_xlib_surface_create(m_display, ::Window(window), visual, r.Width(), r.Height());
        if (m_cairo_device == nullptr) m_cairo_device = cairo_device_reference(cairo_surface_get_device(target));
    }
    cairo_t* cr = cairo_create(target);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void X11Backend::SetFocus(WindowHandle window) {
    ErrorTrap trap(m_display);
    XSetInputFocus(m_display, ::Window(window), RevertToParent, CurrentTime);
    trap.SyncFailed(m_display);
}

void X11Backend::Flush() {
    ErrorTrap trap(m_display);
    XFlush(m_display);
}

void X11Backend::Poll(std::vector<BackendEvent>& out) {
    ErrorTrap trap(m_display);
    // One look at the connection per pump: our requests go out and what
    // the server has sent so far is read into the queue; the queue is then
    // emptied without reading again (what arrives meanwhile waits for the
    // next pump, a frame later).
    if (XEventsQueued(m_display, QueuedAfterFlush) == 0) return;
    while (XQLength(m_display) > 0) {
        XEvent ev;
        XNextEvent(m_display, &ev);
        BackendEvent e;
        e.window = ev.xany.window;
        switch (ev.type) {
            case Expose:
                e.type = BackendEvent::kExpose;
                e.rect = {ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                          ev.xexpose.y + ev.xexpose.height};
                break;
            case ButtonPress:
            case ButtonRelease: {
                const unsigned b = ev.xbutton.button;
                e.point = {ev.xbutton.x, ev.xbutton.y};
                e.modifiers = ModifiersOf(ev.xbutton.state);
                if (b == 4 || b == 5) {
                    if (ev.type == ButtonRelease) continue;
                    e.type = BackendEvent::kWheel;
                    e.delta = b == 4 ? 120 : -120;
                } else if (b >= 1 && b <= 3) {
                    e.type = ev.type == ButtonPress ? BackendEvent::kButtonDown : BackendEvent::kButtonUp;
                    e.button = int(b);
                } else {
                    continue;
                }
                break;
            }
            case MotionNotify:
                e.type = BackendEvent::kMotion;
                e.point = {ev.xmotion.x, ev.xmotion.y};
                e.modifiers = ModifiersOf(ev.xmotion.state);
                break;
            case KeyPress:
            case KeyRelease: {
                const bool down = ev.type == KeyPress;
                e.type = down ? BackendEvent::kKeyDown : BackendEvent::kKeyUp;
                bool extended = false;
                e.key.vk = VirtualKeyFromKeysym(XLookupKeysym(&ev.xkey, 0), &extended);
                if (extended) e.key.flags |= kKeyFlagExtended;
                e.key.modifiers = AfterKey(ModifiersOf(ev.xkey.state), e.key.vk, down);
                e.key.down = down;
                if (down) {
                    char text[8] = {};
                    KeySym sym = 0;
                    if (XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr) == 1)
                        e.key.character = static_cast<unsigned char>(text[0]);
                    if (e.key.modifiers & MK_ALT) e.key.flags |= kKeyFlagAlt;
                }
                break;
            }
            case ClientMessage:
                if (ev.xclient.message_type != Atom(m_wm_protocols) || ev.xclient.format != 32 ||
                    Atom(ev.xclient.data.l[0]) != Atom(m_wm_delete))
                    continue;
                e.type = BackendEvent::kClose;
                break;
            case FocusIn:
            case FocusOut:
                // Only the window that gains or loses the focus itself
                // counts: its ancestors hear of it as "virtual" changes, and
                // the window under the pointer as "pointer" ones. Taking
                // those as real would move our focus to the ancestor and
                // back on every change.
                if (ev.xfocus.detail == NotifyVirtual || ev.xfocus.detail == NotifyNonlinearVirtual ||
                    ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyPointerRoot ||
                    ev.xfocus.detail == NotifyDetailNone)
                    continue;
                e.type = ev.type == FocusIn ? BackendEvent::kFocusIn : BackendEvent::kFocusOut;
                break;
            case ConfigureNotify:
                e.type = BackendEvent::kResized;
                e.window = ev.xconfigure.window;
                e.rect = {0, 0, ev.xconfigure.width, ev.xconfigure.height};
                break;
            case DestroyNotify:
                e.type = BackendEvent::kDestroyed;
                e.window = ev.xdestroywindow.window;
                DropCopyTarget(e.window);
                m_rects.erase(e.window);
                break;
            default: continue;
        }
        out.push_back(e);
    }
    // No wait for the server here: nothing above needs an answer.
}

}  // namespace kv::platform
