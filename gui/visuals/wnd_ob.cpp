#include "gui/visuals/wnd_ob.h"

#include <algorithm>
#include <memory>

#include "gui/visuals/interaction_state.h"
#include "gui/visuals/it_visual_ob.h"

namespace kv {

namespace {
// The off-screen tile shared by every window object of this library copy.
platform::Picture* g_tile = nullptr;
int g_live = 0;
}  // namespace

CWndOb::CWndOb() {
    if (g_live++ == 0) g_tile = new platform::Picture(kTile, kTile);
}

CWndOb::~CWndOb() {
    // Windows go before the tile may.
    m_window.reset();
    if (--g_live == 0) {
        delete g_tile;
        g_tile = nullptr;
    }
}

platform::Picture* CWndOb::SharedTile() { return g_tile; }
int CWndOb::LiveCount() { return g_live; }

void CWndOb::OnKillFocus() {
    if (m_window) m_window->KillFocus();
    CVisualOb::OnKillFocus();
}

platform::Point CWndOb::LocalToScreen(int x, int y) {
    if (!m_window) return platform::Point{x, y};
    const platform::Point origin = m_window->ScreenOrigin();
    const platform::Point scroll = GetScrollPos();
    return platform::Point{x + origin.x - scroll.x, y + origin.y - scroll.y};
}

platform::Point CWndOb::LocalToSpace(int x, int y, const void*& space) {
    if (!m_window) {
        space = nullptr;
        return platform::Point{x, y};
    }
    const platform::Point origin = m_window->SpaceOrigin(space);
    const platform::Point scroll = GetScrollPos();
    return platform::Point{x + origin.x - scroll.x, y + origin.y - scroll.y};
}

void CWndOb::SetCapture() {
    if (m_window) m_window->CaptureMouse();
    if (InteractionState* s = GetInteraction()) s->capture = this;
}

void CWndOb::ReleaseWindowCapture() {
    if (m_window) m_window->ReleaseMouse();
}

void CWndOb::EraseBackground(platform::Canvas& dc) { dc.FillSolidRect(GetClientRect(), 0xFFFFFF); }

void CWndOb::RedrawChild(CVisualOb* v) {
    if (!m_window || g_tile == nullptr || v == nullptr) return;
    const platform::Rect client = v->GetClientRect();
    // The descendant's client area in content coordinates.
    platform::Point o{0, 0};
    PointToLocal(v, o);
    RedrawArea(client.Offset(-o.x, -o.y));
}

void CWndOb::RedrawArea(const platform::Rect& wanted) {
    if (!m_window || g_tile == nullptr || wanted.IsEmpty()) return;
    platform::Canvas mem(*g_tile);
    const platform::Point s = GetScrollPos();
    // While a drag rectangle shows, its halftone follows the parity of
    // device pixels: a tile then starts on a pixel of the window's parity,
    // so a repainted area matches a whole paint.
    platform::Rect area = wanted;
    if (m_drag_rect && ((area.left + area.top - s.x - s.y) & 1) != 0) --area.left;
    const int w = area.Width();
    const int h = area.Height();
    for (int ty = 0; ty < h; ty += kTile) {
        for (int tx = 0; tx < w; tx += kTile) {
            // The tile's top-left content point lands on the picture's origin.
            const platform::Point o{-(area.left + tx), -(area.top + ty)};
            const platform::Point saved = mem.OffsetViewportOrg(o.x, o.y);
            const int cw = std::min(w - tx, kTile);
            const int ch = std::min(h - ty, kTile);
            mem.ResetClip();
            mem.IntersectClipRect(platform::Rect{-o.x, -o.y, cw - o.x, ch - o.y});
            EraseBackground(mem);
            DrawChildren(mem);
            if (m_drag_rect) mem.DrawDragRect(*m_drag_rect, platform::Size{1, 1});
            const platform::Point device = mem.LogicalToDevice(platform::Point{-o.x, -o.y});
            m_window->CopyToWindow(mem.Target(), device.x, device.y, cw, ch, -o.x - s.x, -o.y - s.y);
            mem.SetViewportOrg(saved.x, saved.y);
        }
    }
}

void CWndOb::RedrawFrameOf(const platform::Rect& r) {
    RedrawArea(platform::Rect{r.left, r.top, r.right, r.top + 1});
    RedrawArea(platform::Rect{r.left, r.bottom - 1, r.right, r.bottom});
    RedrawArea(platform::Rect{r.left, r.top, r.left + 1, r.bottom});
    RedrawArea(platform::Rect{r.right - 1, r.top, r.right, r.bottom});
}

void CWndOb::ShowDragRect(const platform::Rect* rect) {
    const std::optional<platform::Rect> old = m_drag_rect;
    if (rect != nullptr) m_drag_rect = *rect;
    else m_drag_rect.reset();
    if (old == m_drag_rect) return;
    if (old) RedrawFrameOf(*old);
    if (m_drag_rect) RedrawFrameOf(*m_drag_rect);
}

namespace {

// The areas (device pixels, within the damage) that opaque visuals under v
// paint over whole: each one's client rect where the walk will draw it,
// inside the rects of its ancestors. origin: where v's coordinates start on
// the device; bounds: v's own area there. Visuals with a window of their
// own paint in that window, not in this walk: they are left out.
void CollectOpaqueAreas(CVisualOb* v, platform::Point origin, const platform::Rect& bounds,
                        const std::vector<platform::Rect>& damage, std::vector<platform::Rect>& out) {
    std::unique_ptr<it_visual_ob> it(v->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* child = it->CurrentItem();
        if (child == nullptr || child->PaintsInOwnWindow()) continue;
        const platform::Rect r = child->GetRect();
        const platform::Rect placed = r.Offset(origin.x, origin.y).Intersect(bounds);
        if (!std::any_of(damage.begin(), damage.end(),
                         [&](const platform::Rect& d) { return !d.Intersect(placed).IsEmpty(); }))
            continue;
        if (child->IsOpaque()) {
            const platform::Rect client =
                child->GetClientRect().Offset(origin.x + r.left, origin.y + r.top).Intersect(placed);
            for (const platform::Rect& d : damage) out.push_back(d.Intersect(client));
        } else {
            CollectOpaqueAreas(child, platform::Point{origin.x + r.left, origin.y + r.top}, placed, damage, out);
        }
    }
}

}  // namespace

void CWndOb::PaintWindow(platform::Canvas& dc, const std::vector<platform::Rect>& damage) {
    const platform::Point s = GetScrollPos();
    const platform::Point saved = dc.SetViewportOrg(-s.x, -s.y);
    std::vector<platform::Rect> device;
    for (const platform::Rect& r : damage) device.push_back(r);
    dc.SetClipRects(device);
    std::vector<platform::Rect> opaque;
    CollectOpaqueAreas(this, platform::Point{-s.x, -s.y}, GetClientRect(), device, opaque);
    dc.SetExcluded(opaque);
    EraseBackground(dc);
    DrawChildren(dc);
    if (!dc.Excluded().empty()) {
        // An opaque visual did not paint all of its area (a parent clipped
        // it, or it was not drawn): what lies beneath must show there.
        dc.SetExcluded({});
        EraseBackground(dc);
        DrawChildren(dc);
    }
    if (m_drag_rect) dc.DrawDragRect(*m_drag_rect, platform::Size{1, 1});
    dc.ResetClip();
    dc.SetViewportOrg(saved.x, saved.y);
}

void CWndOb::BringToFront() {
    if (m_window) m_window->RaiseToTop();
}

void CWndOb::SetFocus() {
    CVisualOb::SetFocus();
    if (m_window) m_window->TakeFocus();
}

void CWndOb::OffsetChildWindows(platform::Point delta) {
    if (m_window) m_window->MoveBy(delta);
}

void CWndOb::Close() {
    m_drag_rect.reset();
    CVisualOb::Close();
    m_window.reset();
}

void CWndOb::SetRect(const platform::Rect& rect) {
    m_rect = rect;
    if (!m_window) return;
    platform::Rect placed = rect;
    if (m_parent != nullptr && GetHostWndOb() != nullptr) placed = GetRectInHost();
    m_window->Place(placed);
    if (TestFlags(VOF_INVALIDATE_ON_MOVE)) m_window->Invalidate(m_window->ClientRect(), true);
}

platform::Rect CWndOb::GetClientRect() {
    if (m_window) return m_window->ClientRect();
    return platform::Rect{0, 0, m_rect.Width(), m_rect.Height()};
}

void CWndOb::InvalidateRect(const platform::Rect& rect) {
    if (!IsOpen() || !m_window) return;
    const platform::Point s = GetScrollPos();
    m_window->Invalidate(rect.Offset(-s.x, -s.y), true);
}

}  // namespace kv
