/*
 * Holds a line as points relative to its own rect, and draws and hit-tests it from them. A line is
 * built by StartAt, then AddPoint, then FitBounds, which moves rect and points together so that
 * the line stays where it was in the parent.
 */
#include "gui/frames/multi_line.h"

#include <algorithm>
#include <cmath>

#include "document/app/korvane_app_base.h"
#include "document/model/document_seam.h"

namespace kv {

MultiLine::MultiLine() { SetFlags(VOF_OWNED, true); }

void MultiLine::StartAt(int x, int y) {
    m_points.clear();
    m_points.push_back({x, y});
}

void MultiLine::AddPoint(int x, int y) { m_points.push_back({x, y}); }

// With the rect at (10, 10), points (0, 0) and (50, 20) become (2, 2) and (52, 22), and the rect
// becomes (8, 8, 62, 32). A second call changes nothing, so Open may repeat it after a caller has
// already fitted the line.
void MultiLine::FitBounds() {
    if (m_points.empty()) return;
    int left = m_points[0].x, right = m_points[0].x, top = m_points[0].y, bottom = m_points[0].y;
    for (const platform::Point& p : m_points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    left -= 2;
    top -= 2;
    right += 2;
    bottom += 2;
    for (platform::Point& p : m_points) {
        p.x -= left;
        p.y -= top;
    }
    const platform::Rect r{m_rect.left + left, m_rect.top + top, m_rect.left + right, m_rect.top + bottom};
    SetRect(r);
}

void MultiLine::Open() {
    FitBounds();
    CPaintObject::Open();
}

bool MultiLine::AntiAliased() {
    DocumentContext* document = GetDocument();
    auto* app = document != nullptr ? dynamic_cast<CKorvaneAppBase*>(document->GetApp()) : nullptr;
    return app == nullptr || app->GetAntiAliased();
}

void MultiLine::Paint(platform::Canvas& dc) {
    int width = m_pen_width;
    uint32_t alpha = 0x8F;
    if (IsSelected()) {
        width = 2 * m_pen_width;
        alpha = 0xFF;
    }
    if (m_points.size() < 2) return;
    // Drawn from the last point back to the first.
    std::vector<platform::Point> reversed(m_points.rbegin(), m_points.rend());
    if (AntiAliased()) {
        // A COLORREF keeps red in its low byte and ARGB keeps blue there, so the two swap: red
        // 0x0000FF with alpha 0x8F becomes 0x8FFF0000.
        const uint32_t argb = (alpha << 24) | ((m_colour & 0xFF) << 16) | (m_colour & 0xFF00) | ((m_colour >> 16) & 0xFF);
        dc.AaPolyline(reversed.data(), static_cast<int>(reversed.size()), argb, static_cast<float>(width), true);
        return;
    }
    const platform::Pen saved = dc.SelectPen(platform::Pen{platform::PS_SOLID, width, m_colour});
    dc.Polyline(reversed);
    dc.SelectPen(saved);
}

bool MultiLine::HitTest(platform::Point point) {
    if (!CPaintObject::HitTest(point)) return false;
    const int tolerance = std::max(1, (m_pen_width + 2) / 2);
    for (size_t i = 0; i + 1 < m_points.size(); ++i) {
        const platform::Point a = m_points[i];
        const platform::Point b = m_points[i + 1];
        // The distance below is measured to the endless line through a and b, so these box checks
        // are what stop a hit beyond the segment's ends.
        if (point.x < std::min(a.x, b.x) - tolerance || point.x > std::max(a.x, b.x) + tolerance) continue;
        if (point.y < std::min(a.y, b.y) - tolerance || point.y > std::max(a.y, b.y) + tolerance) continue;
        const double vx = b.x - a.x, vy = b.y - a.y;
        const double vv = vx * vx + vy * vy;
        if (vv == 0.0) continue;
        const double wx = point.x - a.x, wy = point.y - a.y;
        // k is how far along the segment the point projects, and (dx, dy) is what remains at right
        // angles. For (0, 0) to (10, 0) and point (5, 2), k is 0.5 and the distance 2, a hit at
        // pen width 2.
        const double k = (wx * vx + wy * vy) / vv;
        const double dx = wx - k * vx, dy = wy - k * vy;
        if (std::sqrt(dx * dx + dy * dy) <= tolerance) return true;
    }
    return false;
}

}  // namespace kv
