/*
 * Maps an integer range onto the pixels the thumb can travel, and back. ThumbTopAt and PosAt are
 * the two directions, and painting, hit testing and dragging all go through them. User input
 * reaches the position through MoveTo, which clamps, repaints and then notifies; SetRange and
 * SetPos called from outside change it silently. A press sets either m_dragging or m_paging, and
 * the release clears both.
 */
#include "platform/x11/track_bar.h"

#include <algorithm>
#include <cstdint>

#include "platform/canvas/system_metrics.h"

namespace kv::platform {

void TrackBar::SetRange(int min, int max) {
    m_min = min;
    m_max = std::max(min, max);
    m_pos = std::clamp(m_pos, m_min, m_max);
    Invalidate();
}

void TrackBar::SetPos(int pos) {
    const int clamped = std::clamp(pos, m_min, m_max);
    if (clamped == m_pos) return;
    m_pos = clamped;
    Invalidate();
}

int TrackBar::Page() const { return std::max(1, (m_max - m_min) / 5); }

// 0 when the window is too short for the thumb; PosAt then answers m_min.
int TrackBar::Travel() const { return std::max(0, ClientRect().Height() - 2 * kMargin - kThumbLength); }

// Adding half the divisor before dividing rounds to nearest. With a travel of 100 and a range of 0
// to 30, position 20 gives (4000 + 30) / 60 = 67, so the top is 71.
int TrackBar::ThumbTopAt(int pos) const {
    const int range = m_max - m_min;
    if (range <= 0) return kMargin;
    // Rounded to the nearest pixel.
    return kMargin + int((int64_t(Travel()) * (pos - m_min) * 2 + range) / (2 * int64_t(range)));
}

// The inverse of ThumbTopAt: top 71 in the same example is 67 along, and (4020 + 100) / 200 = 20.
// Tops outside the travel count as its ends.
int TrackBar::PosAt(int thumb_top) const {
    const int travel = Travel();
    const int range = m_max - m_min;
    if (travel <= 0 || range <= 0) return m_min;
    const int along = std::clamp(thumb_top - kMargin, 0, travel);
    return m_min + int((int64_t(along) * range * 2 + travel) / (2 * int64_t(travel)));
}

Rect TrackBar::ThumbRect() const {
    const int top = ThumbTopAt(m_pos);
    // Centres the thumb in the width left of the ticks: a client 30 wide gives (30 - 6) / 2 - 9 =
    // 3.
    const int left = std::max(0, (ClientRect().Width() - kTickLength - 2) / 2 - kThumbWidth / 2);
    return {left, top, left + kThumbWidth, top + kThumbLength};
}

// Callers may pass positions beyond the ends. The owner is told even when nothing moved, and gets
// the clamped position.
void TrackBar::MoveTo(int pos, int code) {
    SetPos(pos);
    // A copy, so the handler may replace m_on_scroll while it runs.
    std::function<void(int, int)> notify = m_on_scroll;
    if (notify) notify(code, m_pos);
}

void TrackBar::OnPaint(Canvas& canvas, const Rect&) {
    const Rect client = ClientRect();
    canvas.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    const Rect thumb = ThumbRect();
    const int centre = (thumb.left + thumb.right) / 2;
    // The channel ends where the thumb's centre lies at either end of the range.
    Rect channel{centre - 2, kMargin + kThumbLength / 2, centre + 2, client.bottom - kMargin - kThumbLength / 2};
    canvas.DrawEdge(channel, EDGE_SUNKEN, BF_RECT);
    if (m_tick_frequency > 0) {
        const int x = thumb.right + 2;
        // The 64-bit counter can step past a maximum near INT_MAX without overflow.
        for (int64_t t = m_min; t <= m_max; t += m_tick_frequency) {
            const int y = ThumbTopAt(int(t)) + kThumbLength / 2;
            canvas.FillSolidRect({x, y, x + kTickLength, y + 1}, GetSysColor(COLOR_WINDOWTEXT));
        }
    }
    canvas.FillSolidRect(thumb, GetSysColor(COLOR_BTNFACE));
    Rect edge = thumb;
    canvas.DrawEdge(edge, EDGE_RAISED, BF_RECT);
    if (HasFocus()) canvas.DrawFocusRect(client);
}

void TrackBar::OnButtonDown(int button, Point point, uint32_t) {
    if (button != 1) return;
    SetFocus();
    const Rect thumb = ThumbRect();
    if (point.y >= thumb.top && point.y < thumb.bottom) {
        m_dragging = true;
        // Keeps the grabbed spot of the thumb under the pointer, so it does not jump when the drag
        // starts.
        m_grab_offset = point.y - thumb.top;
        return;
    }
    m_paging = true;
    if (point.y < thumb.top) {
        MoveTo(m_pos - Page(), SB_PAGEUP);
    } else {
        MoveTo(m_pos + Page(), SB_PAGEDOWN);
    }
}

void TrackBar::OnMouseMove(Point point, uint32_t) {
    if (!m_dragging) return;
    const int pos = PosAt(point.y - m_grab_offset);
    if (pos != m_pos) MoveTo(pos, SB_THUMBTRACK);
}

void TrackBar::OnButtonUp(int button, Point point, uint32_t) {
    if (button != 1 || !(m_dragging || m_paging)) return;
    const bool dragged = m_dragging;
    m_dragging = m_paging = false;
    // A drag reports its final position before SB_ENDSCROLL; a page press reports only the end.
    if (dragged) MoveTo(PosAt(point.y - m_grab_offset), SB_THUMBPOSITION);
    MoveTo(m_pos, SB_ENDSCROLL);
}

bool TrackBar::OnKeyDown(const KeyEvent& key) {
    switch (key.vk) {
        case VK_UP:
        case VK_LEFT: MoveTo(m_pos - 1, SB_LINEUP); break;
        case VK_DOWN:
        case VK_RIGHT: MoveTo(m_pos + 1, SB_LINEDOWN); break;
        case VK_PRIOR: MoveTo(m_pos - Page(), SB_PAGEUP); break;
        case VK_NEXT: MoveTo(m_pos + Page(), SB_PAGEDOWN); break;
        case VK_HOME: MoveTo(m_min, SB_TOP); break;
        case VK_END: MoveTo(m_max, SB_BOTTOM); break;
        default: return false;
    }
    return true;
}

void TrackBar::OnFocus(bool) { Invalidate(); }

}  // namespace kv::platform
