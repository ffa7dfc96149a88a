/*
 * Fits one child inside a thin border and, outside panel views, draws the border's lines. The
 * child's minimum size plus BorderWidth sets the lower limit in both GetMinSize and SetRect.
 */
#include "gui/visuals/border.h"

#include <algorithm>

#include "platform/canvas/system_metrics.h"

namespace kv {

CBorder::~CBorder() {
    Close();
    // A border destroyed without ever being opened still owns its child.
    if (m_child != nullptr && m_child->TestFlags(VOF_OWNED)) {
        CVisualOb* child = m_child;
        // Cleared first, so the border no longer points at the child while it is being destroyed.
        m_child = nullptr;
        delete child;
    }
}

void CBorder::SetRect(const platform::Rect& rect) {
    platform::Rect r = rect;
    const bool resized = r.Width() != m_rect.Width() || r.Height() != m_rect.Height();
    // Once open, a plain move skips the child's layout. With a 3 px border and a child at least
    // 100 wide, a 90 px rect grows to 103 and the child gets 100.
    if (m_child != nullptr && (!IsOpen() || resized)) {
        const int w = BorderWidth();
        const platform::Size m = m_child->GetMinSize();
        if (r.Width() < m.cx + w) r.right = r.left + m.cx + w;
        if (r.Height() < m.cy + w) r.bottom = r.top + m.cy + w;
        m_child->SetRect(platform::Rect{0, 0, r.Width() - w, r.Height() - w});
    }
    CPaintObject::SetRect(r);
}

platform::Size CBorder::GetMinSize() {
    const int w = BorderWidth();
    if (m_child == nullptr) return {w, w};
    const platform::Size m = m_child->GetMinSize();
    return {m.cx + w, m.cy + w};
}

void CBorder::Paint(platform::Canvas& dc) {
    CPaintObject::Paint(dc);
    if (GetViewType() == VIEW_PANEL) return;
    const platform::Rect r = GetClientRect();
    const platform::Pen saved = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, platform::GetSysColor(platform::COLOR_BTNSHADOW)});
    // The rect's right and bottom are exclusive, so the last visible pixels lie one less.
    const platform::Point shadow[3] = {{r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    dc.Polyline(shadow, 3);
    dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, platform::Rgb(0xB4, 0xB4, 0xB4)});
    const platform::Point light[3] = {{r.left, r.bottom - 1}, {r.left, r.top}, {r.right - 1, r.top}};
    dc.Polyline(light, 3);
    dc.SelectPen(saved);
}

}  // namespace kv
