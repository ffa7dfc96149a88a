#pragma once
// A line through a few points in one colour, drawn on a panel (the leader
// lines of a rotary switch's labels). It takes no mouse and shows nothing
// but the line; its rectangle is the points' bounding box.
//
// GUI thread only.
#include <vector>

#include "gui/visuals/paint_object.h"
#include "platform/canvas/colour.h"
#include "platform/canvas/geometry.h"

namespace kv {

class MultiLine : public CPaintObject {
public:
    // points: in the parent's coordinates, at least two.
    MultiLine(std::vector<platform::Point> points, platform::COLORREF colour);

    const std::vector<platform::Point>& Points() const { return m_points; }
    platform::COLORREF Colour() const { return m_colour; }

    platform::Size GetMinSize() override;
    void Paint(platform::Canvas& dc) override;

private:
    std::vector<platform::Point> m_points;  // relative to the rectangle's top-left corner
    platform::COLORREF m_colour;
};

}  // namespace kv
