/*
 * Keeps a window's server handle, its place in the window tree and its back buffer in step.
 * Requests to redraw only add rectangles to the damage list; PaintDamage later runs OnPaint for
 * each one into the back buffer and then has the backend copy them to the server. Focus, capture
 * and timers are state of the window system, which these methods change only while the window is
 * tied to one.
 */
#include "platform/x11/platform_window.h"

#include <cairo.h>

#include <algorithm>

#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

// More separate damaged rectangles than this are painted as their bounding box.
constexpr size_t kMaxDamageRects = 8;

}  // namespace

// Members of a derived class are destroyed before this runs. Child windows among them have by then
// taken themselves out of m_children through their own Destroy.
PlatformWindow::~PlatformWindow() { Destroy(); }

bool PlatformWindow::Create(WindowSystem& system, PlatformWindow* parent, const Rect& rect, int id) {
    Destroy();
    // The old window is already gone here, so a failed call leaves the object not created. A
    // window passed as its own parent fails this test too, as it has just lost its handle.
    if (rect.IsEmpty() || (parent && (!parent->IsCreated() || parent->m_system != &system))) return false;
    const WindowHandle handle = system.Backend().CreateWindow(parent ? parent->m_handle : 0, rect);
    if (handle == 0) return false;
    m_system = &system;
    m_parent = parent;
    m_handle = handle;
    m_rect = rect;
    m_id = id;
    if (parent) parent->m_children.push_back(this);
    system.Register(this);
    MakeBackBuffer();
    return true;
}

bool PlatformWindow::CreateTopLevel(WindowSystem& system, const Rect& screen_rect, WindowBackend::TopLevel kind,
                                    const std::string& title) {
    Destroy();
    if (screen_rect.IsEmpty()) return false;
    const WindowHandle handle = system.Backend().CreateTopLevel(screen_rect, kind, title);
    if (handle == 0) return false;
    m_system = &system;
    m_parent = nullptr;
    m_handle = handle;
    m_rect = screen_rect;
    m_id = 0;
    m_top_level = true;
    system.Register(this);
    MakeBackBuffer();
    return true;
}

// Each child's Destroy ends in Forget, which erases the child from this list, so the loop comes to
// an end. The children's server windows go while their parent's still exists.
void PlatformWindow::Destroy() {
    while (!m_children.empty()) m_children.back()->Destroy();
    if (m_system && m_handle) m_system->Backend().DestroyWindow(m_handle);
    Forget();
}

// Drops every tie to the server and the system; the server's window is
// gone already or destroyed by the caller.
void PlatformWindow::Forget() {
    // Walks a copy, because each child's Forget erases it from m_children.
    for (PlatformWindow* child : std::vector<PlatformWindow*>(m_children)) child->Forget();
    m_children.clear();
    if (m_parent) std::erase(m_parent->m_children, this);
    m_parent = nullptr;
    if (m_system) m_system->Unregister(this);
    m_system = nullptr;
    m_handle = 0;
    m_top_level = false;
    m_damage.clear();
    // A window destroyed by its own paint keeps its canvas until the paint returns.
    if (!m_painting) {
        m_canvas.reset();
        m_back = Picture();
    }
}

void PlatformWindow::MakeBackBuffer() {
    m_canvas.reset();
    cairo_surface_t* image = m_system->Backend().CreateBackBuffer(m_handle, m_rect.Width(), m_rect.Height());
    // When the backend has no buffer to give, a plain image in memory of the same size takes its
    // place.
    if (image == nullptr) image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_rect.Width(), m_rect.Height());
    m_back = Picture::Wrap(image);
    cairo_surface_destroy(image);  // the picture holds its own reference
    m_canvas = std::make_unique<Canvas>(m_back);
    // Only the stand-in display's windows keep a record of their texts:
    // tests read it there, and on a real display it would cost every repaint.
    m_canvas->SetRecordTexts(m_system->Headless() != nullptr);
    // Old rectangles may lie outside the new size; the whole window is damaged instead.
    m_damage.clear();
    Invalidate();
}

unsigned long PlatformWindow::NativeId() const { return m_system ? m_system->Backend().NativeId(m_handle) : 0; }

// Adds up the offsets of this window and its ancestors: (1, 2) in a child at (10, 20) of a parent
// at (100, 50) becomes (111, 72).
Point PlatformWindow::ToHost(Point p) const {
    for (const PlatformWindow* w = this; w; w = w->m_parent) {
        p.x += w->m_rect.left;
        p.y += w->m_rect.top;
    }
    return p;
}

Point PlatformWindow::FromHost(Point p) const {
    const Point origin = ToHost({0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

void PlatformWindow::SetPos(const Rect& rect) {
    if (!m_system || rect.IsEmpty()) return;
    const bool resized = rect.Width() != m_rect.Width() || rect.Height() != m_rect.Height();
    m_system->Backend().MoveWindow(m_handle, rect);
    m_rect = rect;
    // A mere move keeps the buffer and its picture. After a resize the new buffer is in place
    // before OnSize runs, so the handler can already lay out or draw at the new size.
    if (resized) {
        MakeBackBuffer();
        OnSize(rect.Width(), rect.Height());
    }
}

void PlatformWindow::Invalidate(const Rect* rect) {
    if (!m_system) return;
    Rect r = rect ? rect->Intersect(ClientRect()) : ClientRect();
    if (r.IsEmpty()) return;
    // Overlapping rectangles merge (repeatedly, as a merge can reach
    // another); separate ones stay separate, so two small changes far apart
    // do not repaint everything between them.
    for (bool merged = true; merged;) {
        // Each merge erases an entry and so ends the scan, which starts again with the larger
        // rectangle. With 0-10 and 20-30 damaged on one row, adding 5-25 first gives 0-25, and the
        // next scan gives 0-30.
        merged = false;
        for (auto it = m_damage.begin(); it != m_damage.end(); ++it) {
            if (Overlaps(*it, r) || (it->left <= r.left && it->right >= r.right && it->top <= r.top &&
                                      it->bottom >= r.bottom)) {
                r = r.Union(*it);
                m_damage.erase(it);
                merged = true;
                break;
            }
        }
    }
    m_damage.push_back(r);
    if (m_damage.size() > kMaxDamageRects) {
        Rect all;
        for (const Rect& d : m_damage) all = all.Union(d);
        m_damage.assign(1, all);
    }
}

void PlatformWindow::Update() { PaintDamage(); }

void PlatformWindow::BeforeDrawing() {
    if (m_system && m_back.Surface()) m_system->Backend().BeforeDrawing(m_back.Surface());
}

void PlatformWindow::PaintDamage() {
    if (!m_system || m_damage.empty() || !m_canvas) return;
    std::vector<Rect> damage;
    // Damage added by OnPaint goes into the emptied member list and waits for the next paint, so
    // it cannot upset the loop below.
    damage.swap(m_damage);
    BeforeDrawing();
    // Kept in a local because OnPaint may destroy the window, which clears m_system, and the area
    // is still counted after it.
    WindowSystem* system = m_system;
    for (const Rect& r : damage) {
        Canvas& canvas = *m_canvas;
        const int saved = canvas.SaveDC();
        canvas.SetViewportOrg(0, 0);
        canvas.SetClipRects({r});
        m_painting = true;
        OnPaint(canvas, r);
        m_painting = false;
        system->m_painted_area += AreaOf(r);
        // OnPaint may call Destroy but must not delete the object, whose members are read here.
        // Forget left the canvas and picture alone while m_painting was set, so they are released
        // now, and nothing is copied to the server.
        if (!m_system) {  // the paint destroyed the window
            m_canvas.reset();
            m_back = Picture();
            return;
        }
        canvas.RestoreDC(saved);
    }
    cairo_surface_t* back = m_canvas->Target().Surface();
    // Cairo may hold back drawing; the flush completes it before the backend reads the pixels.
    cairo_surface_flush(back);
    for (const Rect& r : damage) {
        m_system->Backend().Present(m_handle, back, r);
        m_system->m_copied_area += AreaOf(r);
    }
}

void PlatformWindow::SetFocus() {
    if (m_system) m_system->SetFocusWindow(this);
}

bool PlatformWindow::HasFocus() const { return m_system && m_system->m_focus == this; }

void PlatformWindow::SetCapture() {
    if (!m_system) return;
    m_system->m_capture = this;
    m_system->m_implicit_capture = false;
}

void PlatformWindow::ReleaseCapture() {
    if (m_system && m_system->m_capture == this) m_system->m_capture = nullptr;
}

bool PlatformWindow::HasCapture() const { return m_system && m_system->m_capture == this; }

void PlatformWindow::SetTimer(int id, int ms) {
    if (!m_system) return;
    const auto interval = std::chrono::milliseconds(std::max(1, ms));
    // The key is window and id, so windows can use the same id, and setting a timer again replaces
    // both its interval and its next due time.
    m_system->m_timers[{this, id}] = {interval, m_system->Now() + interval};
}

void PlatformWindow::KillTimer(int id) {
    if (m_system) m_system->m_timers.erase({this, id});
}

}  // namespace kv::platform
