#pragma once
// A painted polyline with a hit tolerance: the wires of structure views and
// any other line a panel shows. Points are in the visual's own coordinates;
// FitBounds makes the rect hug them (2 px around).
//
// Drawing follows the application's anti-aliased flag: on (always, outside
// tests) a smooth line with alpha 0x8F, 0xFF and twice the width while
// selected; off, an opaque plain pen of the same width.
//
// GUI thread only.
#include <vector>

#include "gui/visuals/paint_object.h"

namespace kv {

class MultiLine : public CPaintObject {
public:
    MultiLine();

    // Empties the points and sets the first one.
    void StartAt(int x, int y);
    void AddPoint(int x, int y);
    // The bounding box of the points, grown by 2 px on every side, becomes
    // the rect (in the parent's coordinates: moved by the old top-left),
    // and the points become relative to its new top-left.
    void FitBounds();
    void SetColour(platform::COLORREF colour) { m_colour = colour; }
    platform::COLORREF GetColour() const { return m_colour; }
    void SetPenWidth(int width) { m_pen_width = width; }
    int GetPenWidth() const { return m_pen_width; }
    const std::vector<platform::Point>& Points() const { return m_points; }

    void Open() override;
    // Fewer than two points draw nothing.
    void Paint(platform::Canvas& dc) override;
    // Inside the client rect and within pen width / 2 + 1 (at least 1) of a
    // segment; a zero-length segment is never hit.
    bool HitTest(platform::Point point) override;
    int GetLayer() override { return 0; }

protected:
    // The application's anti-aliased flag; on without an application.
    bool AntiAliased();

private:
    std::vector<platform::Point> m_points;
    platform::COLORREF m_colour = 0;
    int m_pen_width = 1;
};

}  // namespace kv
