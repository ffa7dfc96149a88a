/*
 * Converts between the visual tree's logical coordinates and the device pixels of the platform
 * window, in both directions. Input points are divided by the scale before they reach the message
 * map, and rectangles are multiplied on their way out. At scale 1 the tree paints straight into
 * the canvas it is given. Above that it paints into the logical picture made by OnSize, and
 * Enlarge carries the result to the back buffer.
 */
#include "gui/view/view_window.h"

#include <cairo.h>

#include "platform/x11/menu_window.h"
#include "platform/x11/window_system.h"

namespace kv {

// A scale below 1 is raised to 1, because the conversions divide by it.
ViewWindow::ViewWindow(ViewMessages& messages, int scale) : m_messages(messages), m_scale(scale < 1 ? 1 : scale) {}

ViewWindow::~ViewWindow() { Destroy(); }

bool ViewWindow::CreateView(platform::WindowSystem& system, platform::PlatformWindow* parent,
                            const platform::Rect& rect, int id) {
    if (!Create(system, parent, ToDevice(rect), id)) return false;
    // Makes the logical picture at once; above scale 1, OnPaint and CopyToWindow use it without a
    // null check.
    OnSize(WindowRect().Width(), WindowRect().Height());
    return true;
}

// Rounds the logical size up so that a partial last pixel is covered: 101 device pixels at scale 2
// need 51 logical ones.
void ViewWindow::OnSize(int width, int height) {
    if (m_scale == 1) return;
    // The canvas was built on the old picture, so it goes before that picture is replaced.
    m_logical_canvas.reset();
    m_logical = std::make_unique<platform::Picture>((width + m_scale - 1) / m_scale, (height + m_scale - 1) / m_scale);
    m_logical_canvas = std::make_unique<platform::Canvas>(*m_logical);
}

const platform::Picture* ViewWindow::Shown() const {
    platform::Canvas* canvas = PaintCanvas();
    return canvas != nullptr ? &canvas->Target() : nullptr;
}

platform::Point ViewWindow::ScreenOrigin() {
    platform::Point device = ToHost({0, 0});
    if (platform::WindowSystem* system = System()) {
        const platform::Point host = system->HostOrigin();
        device.x += host.x;
        device.y += host.y;
    }
    // Exact for every window of one view: they all lie at multiples of the
    // scale from the host's origin, so differences stay whole.
    return ToLogical(device);
}

platform::Point ViewWindow::SpaceOrigin(const void*& space) {
    space = System();
    if (space == nullptr) return ScreenOrigin();
    // As ScreenOrigin without the host's origin: the windows of one view lie
    // at multiples of the scale from it, so differences stay the same.
    return ToLogical(ToHost({0, 0}));
}

// Scales only the distance from the window's origin, because ScreenOrigin rounds down. With scale
// 2, the host at 101 and the window 20 further in, the logical origin is 60; logical 65 gives 10
// device pixels, hence 131, where doubling 65 would give 130.
platform::Point ViewWindow::ToDeviceScreen(platform::Point screen) {
    const platform::Point origin = ScreenOrigin();
    platform::Point device = ToHost({(screen.x - origin.x) * m_scale, (screen.y - origin.y) * m_scale});
    if (platform::WindowSystem* system = System()) {
        device.x += system->HostOrigin().x;
        device.y += system->HostOrigin().y;
    }
    return device;
}

platform::Rect ViewWindow::ClientRect() {
    const platform::Rect device = platform::PlatformWindow::ClientRect();
    return {0, 0, device.Width() / m_scale, device.Height() / m_scale};
}

void ViewWindow::Invalidate(const platform::Rect& client, bool) {
    const platform::Rect device = ToDevice(client);
    platform::PlatformWindow::Invalidate(&device);
}

void ViewWindow::Enlarge(platform::Canvas& target, const platform::Rect& logical) {
    cairo_t* cr = target.Cairo();
    cairo_save(cr);
    // Drops the canvas's own offset, since the rectangle below is in device pixels from the
    // window's corner.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, logical.left * m_scale, logical.top * m_scale, logical.Width() * m_scale,
                    logical.Height() * m_scale);
    cairo_clip(cr);
    cairo_scale(cr, m_scale, m_scale);
    // Replaces the old pixels instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_surface_flush(m_logical->Surface());
    cairo_set_source_surface(cr, m_logical->Surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    target.Target().Changed();
}

// Updates the back buffer first and then presents the same area from it, so both hold the same
// pixels. Only the part inside the client area is presented: a copy 50 wide at x -10 shows 0 to
// 40.
void ViewWindow::CopyToWindow(const platform::Picture& source, int sx, int sy, int w, int h, int x, int y) {
    platform::Canvas* back = PaintCanvas();
    platform::WindowSystem* system = System();
    if (back == nullptr || system == nullptr) return;
    const platform::Rect logical = platform::Rect{x, y, x + w, y + h}.Intersect(ClientRect());
    if (logical.IsEmpty()) return;
    BeforeDrawing();
    if (m_scale == 1) {
        const int saved = back->SaveDC();
        back->SetViewportOrg(0, 0);
        back->ResetClip();
        back->BitBlt(x, y, w, h, source, sx, sy);
        back->RestoreDC(saved);
    } else {
        m_logical_canvas->ResetClip();
        m_logical_canvas->SetViewportOrg(0, 0);
        m_logical_canvas->BitBlt(x, y, w, h, source, sx, sy);
        Enlarge(*back, logical);
    }
    cairo_surface_t* surface = back->Target().Surface();
    cairo_surface_flush(surface);
    system->Backend().Present(Handle(), surface, ToDevice(logical));
    system->Backend().Flush();
}

void ViewWindow::Place(const platform::Rect& rect) { SetPos(ToDevice(rect)); }

void ViewWindow::MoveBy(platform::Point delta) {
    SetPos(WindowRect().Offset(delta.x * m_scale, delta.y * m_scale));
}

int ViewWindow::TrackPopupMenu(const platform::Menu& menu, platform::Point screen) {
    platform::WindowSystem* system = System();
    if (system == nullptr || menu.Empty()) return 0;
    return platform::TrackPopupMenu(*system, menu, ToDeviceScreen(screen));
}

void ViewWindow::OnPaint(platform::Canvas& canvas, const platform::Rect& clip) {
    if (m_scale == 1) {
        m_messages.OnViewPaint(canvas, clip);
        return;
    }
    // Rounds the clip outwards to whole logical pixels: at scale 2, device 3 to 7 becomes logical
    // 1 to 4, which covers device 2 to 8.
    const platform::Rect logical =
        platform::Rect{FloorDiv(clip.left), FloorDiv(clip.top), (clip.right + m_scale - 1) / m_scale,
                       (clip.bottom + m_scale - 1) / m_scale}
            .Intersect(m_logical->Bounds());
    if (logical.IsEmpty()) return;
    const int saved = m_logical_canvas->SaveDC();
    m_logical_canvas->SetViewportOrg(0, 0);
    m_logical_canvas->SetClipRects({logical});
    m_messages.OnViewPaint(*m_logical_canvas, logical);
    m_logical_canvas->RestoreDC(saved);
    Enlarge(canvas, logical);
}

void ViewWindow::OnButtonDown(int button, platform::Point point, uint32_t modifiers) {
    if (button >= 1 && button <= 3) m_pressed |= 1u << button;
    m_messages.OnViewButtonDown(button, ToLogical(point), modifiers);
}

void ViewWindow::OnButtonUp(int button, platform::Point point, uint32_t modifiers) {
    const uint32_t bit = button >= 1 && button <= 3 ? 1u << button : 0u;
    // Read before the button's bit is cleared, and valid only while OnViewButtonUp runs. A button
    // outside 1 to 3 has no bit, so for it only HasCapture counts.
    m_release_captured = HasCapture() || (m_pressed & bit) != 0;
    m_pressed &= ~bit;
    m_messages.OnViewButtonUp(button, ToLogical(point), modifiers);
    m_release_captured = false;
}

void ViewWindow::OnMouseMove(platform::Point point, uint32_t modifiers) {
    // Rounding down matters left of or above the window: device -1 at scale 2 becomes logical -1,
    // where plain division would give 0, a point inside.
    m_messages.OnViewMouseMove(ToLogical(point), modifiers);
}

void ViewWindow::OnWheel(int delta, platform::Point point, uint32_t modifiers) {
    m_messages.OnViewWheel(delta, ToLogical(point), modifiers);
}

}  // namespace kv
