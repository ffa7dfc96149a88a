#pragma once
// A visual with a window of its own (views, the scrolling frame, window
// widgets): it turns the visual protocol into window operations and paints
// its painted descendants without flicker through one 100 x 100 off-screen
// picture shared by every window object of this library copy.
//
// A concrete class makes its window in Open (SetWindowObject) and loses it
// in Close; without a window each operation falls back as its comment says.
//
// GUI thread only (the shared picture is unsynchronised).
#include <memory>
#include <optional>
#include <vector>

#include "gui/visuals/visual_ob.h"
#include "gui/visuals/visual_window.h"

namespace kv {

class CWndOb : public CVisualOb {
public:
    static constexpr int kTile = 100;

    CWndOb();
    ~CWndOb() override;

    // Scrolls when a dragged point nears an edge; answers the change of the
    // scroll position (old - new). None here.
    virtual platform::Point AutoScroll(platform::Point /*point*/) { return {0, 0}; }
    virtual platform::Point GetScrollPos() { return {0, 0}; }

    // Its own window; the parent's while it has none.
    VisualWindow* GetWindow() override { return m_window ? m_window.get() : CVisualOb::GetWindow(); }
    void OnKillFocus() override;
    // Adds the window's screen origin, less the scroll position.
    platform::Point LocalToScreen(int x, int y) override;
    // The same from the window's SpaceOrigin.
    platform::Point LocalToSpace(int x, int y, const void*& space) override;
    void SetCapture() override;
    // Fills the client rect with white.
    void EraseBackground(platform::Canvas& dc) override;
    // Paints the descendant's area at once, tile by tile through the shared
    // picture, and copies each tile to the window.
    void RedrawChild(CVisualOb* descendant) override;
    // A window paints itself on its paint message (PaintWindow).
    void Draw(platform::Canvas&) override {}
    bool PaintsInOwnWindow() override { return true; }
    void BringToFront() override;
    void SetFocus() override;
    void OffsetChildWindows(platform::Point delta) override;
    void Close() override;
    // Stores the rect and places the window in the host's client area.
    void SetRect(const platform::Rect& rect) override;
    platform::Rect GetClientRect() override;
    // Invalidates the rect, less the scroll position, with erasing.
    void InvalidateRect(const platform::Rect& rect) override;

    // What the window does on its paint message: the damaged client
    // rectangles are cleared to the background and the children drawn,
    // clipped to them. Nothing is drawn beneath an opaque visual
    // (IsOpaque) of this window: the walk keeps its area out until it is
    // reached. Should one not paint all it was counted on for (a parent
    // clips it, or it is not drawn), the walk runs again without that.
    void PaintWindow(platform::Canvas& dc, const std::vector<platform::Rect>& damage);

    // Paints an area of the content (content coordinates: client plus the
    // scroll position) at once, tile by tile through the shared picture,
    // and copies it to the window.
    void RedrawArea(const platform::Rect& area);
    // The rubber band of a drag: a halftone frame one pixel wide, inverted
    // over whatever the window shows, in content coordinates (normalised).
    // Each change repaints only the old and the new frame's edges, so the
    // old band is erased at once; null hides it. Closing the window hides it.
    void ShowDragRect(const platform::Rect* rect);
    const std::optional<platform::Rect>& DragRect() const { return m_drag_rect; }

    VisualWindow* Window() { return m_window.get(); }
    // Takes a window made by the concrete class (or by a test).
    void SetWindowObject(std::unique_ptr<VisualWindow> window) { m_window = std::move(window); }
    void ReleaseWindowCapture();

    // The shared picture while any window object lives; for tests.
    static platform::Picture* SharedTile();
    static int LiveCount();

private:
    // The edges a drag rectangle inverts.
    void RedrawFrameOf(const platform::Rect& rect);

    std::unique_ptr<VisualWindow> m_window;
    std::optional<platform::Rect> m_drag_rect;
};

}  // namespace kv
