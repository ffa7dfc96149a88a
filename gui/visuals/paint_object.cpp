/*
 * Gives windowless visuals their repainting: each change of place, selection or open state
 * invalidates an area, and the request climbs the parents, shifted at each painted level, until an
 * ancestor handles it otherwise. Drawing goes the other way, own content first and children over
 * it.
 */
#include "gui/visuals/paint_object.h"

#include "gui/visuals/wnd_ob.h"

namespace kv {

void CPaintObject::Paint(platform::Canvas& dc) {
    if (!IsEditable()) return;
    if (GetFocusVisual() != this && !(IsSelected() && TestFlags(VOF_FOCUSABLE))) return;
    const platform::Rect r = GetClientRect();
    dc.DrawFocusRect(r);
    if (TestFlags(VOF_RESIZABLE)) dc.DrawSizeGrip(platform::Rect{r.right - 10, r.bottom - 11, r.right, r.bottom - 1});
}

void CPaintObject::OnNotify(Notifier* source, int code, intptr_t data) {
    if (code == NC_HIGHLIGHT_CHANGED || code == NC_LOOK_CHANGED) {
        if (TestFlags(VOF_FOCUSABLE)) Invalidate();
        return;
    }
    CVisualOb::OnNotify(source, code, data);
}

void CPaintObject::OnKillFocus() {
    CVisualOb::OnKillFocus();
    if (IsEditable() && TestFlags(VOF_FOCUSABLE)) Invalidate();
}

void CPaintObject::Draw(platform::Canvas& dc) {
    Paint(dc);
    DrawChildren(dc);
}

void CPaintObject::TakeFocusSelf() {
    if (GetFocusVisual() == this) return;
    if (CWndOb* host = GetHostWndOb()) {
        if (VisualWindow* w = host->Window()) w->TakeFocus();
    }
    CVisualOb::SetFocus();
    if (IsEditable() && TestFlags(VOF_FOCUSABLE)) Invalidate();
}

void CPaintObject::SetFocus() { TakeFocusSelf(); }

void CPaintObject::SetSelected(bool selected) {
    if (selected == IsSelected()) return;
    CVisualOb::SetSelected(selected);
    Invalidate();
}

void CPaintObject::Close() {
    if (!IsOpen()) return;
    // Must come before the base Close, because InvalidateRect ignores a visual that is no longer
    // open. Open needs the opposite order for the same reason.
    Invalidate();
    CVisualOb::Close();
}

void CPaintObject::Open() {
    CVisualOb::Open();
    Invalidate();
}

void CPaintObject::SetRect(const platform::Rect& rect) {
    if (rect == m_rect) return;
    const platform::Rect old = m_rect;
    // The old area has to be invalidated while m_rect still holds it, since InvalidateRect shifts
    // by m_rect.
    Invalidate();
    m_rect = rect;
    if (rect.left != old.left || rect.top != old.top) {
        OffsetChildWindows(platform::Point{rect.left - old.left, rect.top - old.top});
    }
    Invalidate();
}

void CPaintObject::InvalidateRect(const platform::Rect& rect) {
    if (!IsOpen() || m_parent == nullptr) return;
    // A rect at 5,5 in a visual placed at 100,40 reaches the parent as 105,45.
    m_parent->InvalidateRect(rect.Offset(m_rect.left, m_rect.top));
}

}  // namespace kv
