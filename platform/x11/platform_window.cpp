#include "platform/x11/platform_window.h"

#include <cairo.h>

#include <algorithm>

#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

// More separate damaged rectangles than this are painted as their bounding box.
constexpr size_t kMaxDamageRects = 8;

}  // namespace

PlatformWindow::~PlatformWindow() { Destroy(); }

bool PlatformWindow::Create(WindowSystem& system, PlatformWindow* parent, const WinRect& rect, int id) {
    Destroy();
    if (rect.Empty() || (parent && (!parent->IsCreated() || parent->m_system != &system))) return false;
    const WindowHandle handle = system.Backend().CreateWindow(parent ? parent->m_handle : 0, rect);
    if (handle == 0) return false;
    m_system = &system;
    m_parent = parent;
    m_handle = handle;
    m_rect = rect;
    m_id = id;
    m_back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.Width(), rect.Height());
    if (parent) parent->m_children.push_back(this);
    system.Register(this);
    Invalidate();
    return true;
}

void PlatformWindow::Destroy() {
    while (!m_children.empty()) m_children.back()->Destroy();
    if (m_system && m_handle) m_system->Backend().DestroyWindow(m_handle);
    Forget();
}

// Drops every tie to the server and the system; the server's window is
// gone already or destroyed by the caller.
void PlatformWindow::Forget() {
    for (PlatformWindow* child : std::vector<PlatformWindow*>(m_children)) child->Forget();
    m_children.clear();
    if (m_parent) std::erase(m_parent->m_children, this);
    m_parent = nullptr;
    if (m_system) m_system->Unregister(this);
    m_system = nullptr;
    m_handle = 0;
    m_damage.clear();
    if (m_back) cairo_surface_destroy(m_back);
    m_back = nullptr;
}

unsigned long PlatformWindow::NativeId() const { return m_system ? m_system->Backend().NativeId(m_handle) : 0; }

WinPoint PlatformWindow::ToHost(WinPoint p) const {
    for (const PlatformWindow* w = this; w; w = w->m_parent) {
        p.x += w->m_rect.left;
        p.y += w->m_rect.top;
    }
    return p;
}

WinPoint PlatformWindow::FromHost(WinPoint p) const {
    const WinPoint origin = ToHost({0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

void PlatformWindow::SetPos(const WinRect& rect) {
    if (!m_system || rect.Empty()) return;
    const bool resized = rect.Width() != m_rect.Width() || rect.Height() != m_rect.Height();
    m_system->Backend().MoveWindow(m_handle, rect);
    m_rect = rect;
    if (resized) {
        cairo_surface_destroy(m_back);
        m_back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.Width(), rect.Height());
        m_damage.clear();
        Invalidate();
        OnSize(rect.Width(), rect.Height());
    }
}

void PlatformWindow::Invalidate(const WinRect* rect) {
    if (!m_system) return;
    WinRect r = rect ? rect->Intersect(ClientRect()) : ClientRect();
    if (r.Empty()) return;
    // Overlapping rectangles merge (repeatedly, as a merge can reach
    // another); separate ones stay separate, so two small changes far apart
    // do not repaint everything between them.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = m_damage.begin(); it != m_damage.end(); ++it) {
            if (it->Intersects(r) || (it->left <= r.left && it->right >= r.right && it->top <= r.top &&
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
        WinRect all;
        for (const WinRect& d : m_damage) all = all.Union(d);
        m_damage.assign(1, all);
    }
}

void PlatformWindow::Update() { PaintDamage(); }

void PlatformWindow::PaintDamage() {
    if (!m_system || m_damage.empty() || !m_back) return;
    std::vector<WinRect> damage;
    damage.swap(m_damage);
    for (const WinRect& r : damage) {
        cairo_t* cr = cairo_create(m_back);
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        cairo_clip(cr);
        OnPaint(cr, r);
        cairo_destroy(cr);
        m_system->m_painted_area += r.Area();
        if (!m_system) return;  // the paint destroyed the window
    }
    cairo_surface_flush(m_back);
    for (const WinRect& r : damage) {
        m_system->Backend().Present(m_handle, m_back, r);
        m_system->m_copied_area += r.Area();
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
    m_system->m_timers[{this, id}] = {interval, m_system->Now() + interval};
}

void PlatformWindow::KillTimer(int id) {
    if (m_system) m_system->m_timers.erase({this, id});
}

}  // namespace kv::platform
