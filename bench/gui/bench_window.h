#pragma once
// The view's window over two pictures, for the panel benches: the back
// buffer the visual tree paints into and the screen the damage is copied
// to. Invalidations are collected (clipped to the client area); copies are
// counted with the area they cover.
#include <vector>

#include "gui/visuals/visual_window.h"
#include "platform/canvas/canvas.h"

namespace kv::bench {

class BenchWindow : public VisualWindow {
public:
    BenchWindow(int width, int height) : back(width, height), m_screen(width, height), m_width(width), m_height(height) {
        invalid.reserve(16);
    }
    platform::Point ScreenOrigin() override { return {0, 0}; }
    platform::Rect ClientRect() override { return {0, 0, m_width, m_height}; }
    void Invalidate(const platform::Rect& r, bool) override { invalid.push_back(r.Intersect(ClientRect())); }
    void CopyToWindow(const platform::Picture& src, int sx, int sy, int w, int h, int x, int y) override {
        Copy(src, sx, sy, w, h, x, y);
    }
    void Place(const platform::Rect&) override {}
    void MoveBy(platform::Point) override {}
    void RaiseToTop() override {}
    void TakeFocus() override {}
    void KillFocus() override {}
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    int TrackPopupMenu(const platform::Menu&, platform::Point) override { return 0; }

    void Copy(const platform::Picture& src, int sx, int sy, int w, int h, int x, int y) {
        m_screen.BitBlt(x, y, w, h, src, sx, sy);
        ++copies;
        copied_area += static_cast<long>(w) * h;
    }

    platform::Canvas back;
    std::vector<platform::Rect> invalid;
    long copies = 0;
    long copied_area = 0;

private:
    platform::Canvas m_screen;
    int m_width;
    int m_height;
};

}  // namespace kv::bench
