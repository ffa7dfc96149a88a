#include "platform/x11/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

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

// Whether the connection runs over a local socket: only then is a segment
// id we pass the server's name for our memory (a server on another
// machine would attach a segment of its own machine).
bool IsLocalConnection(Display* display) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return address.ss_family == AF_UNIX;
}

// The picture's memory described as an image of the server's format
// (8 bits each of red, green and blue in 32-bit words); nothing is copied.
bool DescribeImage(cairo_surface_t* image, XImage& shown) {
    shown = XImage{};
    shown.width = cairo_image_surface_get_width(image);
    shown.height = cairo_image_surface_get_height(image);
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
    return shown.data != nullptr && XInitImage(&shown);
}

}  // namespace

// A back buffer in a shared memory segment. The server's hold on the
// segment (attached) is the backend's to end; our mapping lives as long as
// the cairo surface over it, whose last reference unmaps it.
struct X11Backend::SharedBuffer {
    XShmSegmentInfo info{};
    bool attached = false;
    // The serial of the last copy from the buffer; 0 once the server is
    // known to have done it.
    unsigned long in_flight = 0;
};

namespace {

const cairo_user_data_key_t kSharedBufferKey{};

void FreeSharedBuffer(void* data) {
    auto* shared = static_cast<X11Backend::SharedBuffer*>(data);
    shmdt(shared->info.shmaddr);
    delete shared;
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
    while (!m_shared.empty()) DetachShared(m_shared.begin()->first);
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
    DetachShared(window);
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

void* X11Backend::DirectCopyGc(WindowHandle window) {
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
    return found->second;
}

bool X11Backend::PutImage(WindowHandle window, cairo_surface_t* image, const Rect& rect) {
    void* gc = DirectCopyGc(window);
    if (gc == nullptr) return false;
    const cairo_format_t format = cairo_image_surface_get_format(image);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, width);
    const int bottom = std::min(rect.bottom, height);
    if (right <= left || bottom <= top) return true;
    XImage shown;
    if (!DescribeImage(image, shown)) return false;
    XPutImage(m_display, ::Window(window), static_cast<GC>(gc), &shown, left, top, left, top, unsigned(right - left),
              unsigned(bottom - top));
    return true;
}

X11Backend::SharedBuffer* X11Backend::SharedOf(cairo_surface_t* image) const {
    if (image == nullptr) return nullptr;
    return static_cast<SharedBuffer*>(cairo_surface_get_user_data(image, &kSharedBufferKey));
}

bool X11Backend::IsShared(cairo_surface_t* image) const {
    const SharedBuffer* shared = SharedOf(image);
    return shared != nullptr && shared->attached;
}

cairo_surface_t* X11Backend::CreateBackBuffer(WindowHandle window, int width, int height) {
    DetachShared(window);
    if (width <= 0 || height <= 0) return nullptr;
    // Small windows (buttons, edit boxes) copy their few pixels plainly: a
    // shared buffer costs a segment and a wait for the server to make.
    constexpr int64_t kMinSharedPixels = 128 * 128;
    if (m_shm_wanted && int64_t{width} * height >= kMinSharedPixels && DirectCopyGc(window) != nullptr) {
        if (cairo_surface_t* image = CreateSharedBuffer(width, height)) {
            m_shared[window] = cairo_surface_reference(image);
            return image;
        }
    }
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
}

cairo_surface_t* X11Backend::CreateSharedBuffer(int width, int height) {
    if (m_shm_state == 0) m_shm_state = XShmQueryExtension(m_display) && IsLocalConnection(m_display) ? 1 : -1;
    if (m_shm_state < 0) return nullptr;
    // The server reads rows of width 32-bit pixels with no padding.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride != width * 4) return nullptr;
    const size_t bytes = size_t(stride) * size_t(height);
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    auto shared = std::make_unique<SharedBuffer>();
    shared->info.shmid = id;
    shared->info.shmaddr = static_cast<char*>(memory);
    shared->info.readOnly = True;  // the server only ever reads our pictures
    bool attached = false;
    {
        ErrorTrap trap(m_display);
        attached = XShmAttach(m_display, &shared->info) && !trap.SyncFailed(m_display);
    }
    // Removed now, so that the segment goes once both sides let go of it,
    // however this process ends.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        // A server that cannot read our memory (another user's): plain
        // copies from now on.
        shmdt(memory);
        m_shm_state = -1;
        return nullptr;
    }
    shared->attached = true;
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory), CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(image, &kSharedBufferKey, shared.get(), FreeSharedBuffer) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        ErrorTrap trap(m_display);
        XShmDetach(m_display, &shared->info);
        shmdt(memory);
        return nullptr;
    }
    shared.release();  // the surface's now
    return image;
}

void X11Backend::DetachShared(WindowHandle window) {
    auto it = m_shared.find(window);
    if (it == m_shared.end()) return;
    if (SharedBuffer* shared = SharedOf(it->second); shared != nullptr && shared->attached) {
        // The server handles requests in order: copies sent before this
        // still read the segment.
        ErrorTrap trap(m_display);
        XShmDetach(m_display, &shared->info);
        shared->attached = false;
    }
    cairo_surface_destroy(it->second);
    m_shared.erase(it);
}

void X11Backend::BeforeDrawing(cairo_surface_t* image) {
    SharedBuffer* shared = SharedOf(image);
    if (shared == nullptr || shared->in_flight == 0) return;
    // Each copy asks for a completion event; the pump reads it with the
    // other events, so the server has normally long finished.
    if (shared->attached && LastKnownRequestProcessed(m_display) < shared->in_flight) {
        ErrorTrap trap(m_display);
        XSync(m_display, False);
    }
    shared->in_flight = 0;
}

bool X11Backend::PutShared(WindowHandle window, SharedBuffer& shared, cairo_surface_t* image, const Rect& rect) {
    void* gc = DirectCopyGc(window);
    if (gc == nullptr) return false;
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, cairo_image_surface_get_width(image));
    const int bottom = std::min(rect.bottom, cairo_image_surface_get_height(image));
    if (right <= left || bottom <= top) return true;
    XImage shown;
    if (!DescribeImage(image, shown)) return false;
    shown.obdata = reinterpret_cast<char*>(&shared.info);
    shared.in_flight = NextRequest(m_display);
    XShmPutImage(m_display, ::Window(window), static_cast<GC>(gc), &shown, left, top, left, top,
                 unsigned(right - left), unsigned(bottom - top), True);
    return true;
}

// No wait for the server: a copy needs no answer, and one into a window the
// host has just destroyed fails harmlessly. Its error comes back later,
// while the connection is read under a trap (Poll, WaitForEvents), which
// drops it.
void X11Backend::Present(WindowHandle window, cairo_surface_t* image, const Rect& rect) {
    ErrorTrap trap(m_display);
    if (SharedBuffer* shared = SharedOf(image); shared != nullptr && shared->attached) {
        if (PutShared(window, *shared, image, rect)) return;
    }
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
