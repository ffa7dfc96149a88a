/*
 * Turns points in the parent's coordinates into a rectangle plus points relative to it, then draws
 * them from wherever the visual's client rectangle lies at paint time.
 */
#include "gui/controls/multi_line.h"

#include <algorithm>

#include "platform/canvas/canvas.h"

namespace kv {

MultiLine::MultiLine(std::vector<platform::Point> points, platform::COLORREF colour) : m_colour(colour) {
    SetFlags(VOF_NO_MOUSE, true);
    platform::Rect box{0, 0, 0, 0};
    if (!points.empty()) {
        box = platform::Rect{points[0].x, points[0].y, points[0].x, points[0].y};
        for (const platform::Point& p : points) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            // Right and bottom are exclusive, hence the added 1: points (10,20) and (30,15) give
            // the box 10, 15, 31, 21 and are stored as (0,5) and (20,0).
            box.right = std::max(box.right, p.x + 1);
            box.bottom = std::max(box.bottom, p.y + 1);
        }
    }
    for (platform::Point& p : points) p = platform::Point{p.x - box.left, p.y - box.top};
    m_points = std::move(points);
    m_rect = box;
}

platform::Size MultiLine::GetMinSize() { return {m_rect.right - m_rect.left, m_rect.bottom - m_rect.top}; }

void MultiLine::Paint(platform::Canvas& dc) {
    // One point makes no line; the check also keeps back() below from meeting an empty list.
    if (m_points.size() < 2) return;
    const platform::Pen old = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, m_colour});
    std::vector<platform::Point> points = m_points;
    const platform::Rect client = GetClientRect();
    for (platform::Point& p : points) p = platform::Point{p.x + client.left, p.y + client.top};
    dc.Polyline(points);
    // The line's last point, which Polyline leaves out.
    dc.SetPixel(points.back().x, points.back().y, m_colour);
    dc.SelectPen(old);
}

}  // namespace kv
