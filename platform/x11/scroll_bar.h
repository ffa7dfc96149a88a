#pragma once
// A drawn scroll bar, vertical or horizontal: an arrow at each end, the
// track between them with a thumb whose length shows the page. Positions
// run from the minimum to limit = maximum - page + 1 (the maximum itself
// without a page). A press on an arrow moves one line, on the track beside
// the thumb one page towards the press (both repeat while held: first after
// kFirstRepeatMs, then every kRepeatMs); dragging the thumb follows the
// pointer. The bar moves itself and then tells its owner the code and the
// new position.
//
// Threads: the GUI thread.
#include <functional>

#include "platform/x11/platform_window.h"

namespace kv::platform {

// Scroll codes.
inline constexpr int SB_LINEUP = 0;  // also left
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_ENDSCROLL = 8;

class ScrollBar : public PlatformWindow {
public:
    static constexpr int kMinThumb = 8;
    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 50;

    bool m_vertical = true;
    // (code, position) after the bar moved (SB_ENDSCROLL when a press ends).
    std::function<void(int code, int pos)> m_on_scroll;

    // page 0: no page (the thumb has a fixed size). A range with max < min
    // is taken as empty (max = min). The position is clamped again.
    void SetRange(int min, int max, int page = 0);
    void SetPos(int pos);
    using PlatformWindow::SetPos;
    int GetScrollPos() const { return m_pos; }
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Page() const { return m_page; }
    int Limit() const;
    // Moves as the user's code does (clamped) and notifies.
    void Scroll(int code);

    // The parts in client coordinates (for tests and hit testing).
    Rect ArrowRect(bool first) const;
    Rect ThumbRect() const;

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    void OnButtonUp(int button, Point point, uint32_t modifiers) override;
    void OnMouseMove(Point point, uint32_t modifiers) override;
    void OnTimer(int id) override;

private:
    enum class Part { None, FirstArrow, SecondArrow, PageBefore, PageAfter, Thumb };
    int Length() const;     // along the bar
    int Thickness() const;  // across
    int ArrowLength() const;
    void Track(int& start, int& length) const;  // between the arrows
    void Thumb(int& start, int& length) const;
    Part HitTest(Point p) const;
    int Along(Point p) const { return m_vertical ? p.y : p.x; }
    Rect Span(int start, int length) const;
    void MoveTo(int pos, int code);
    void Repeat();

    int m_min = 0, m_max = 100, m_page = 0, m_pos = 0;
    Part m_pressed = Part::None;
    int m_grab_offset = 0;  // pointer's distance from the thumb's start while dragging
    Point m_last_point;
};

}  // namespace kv::platform
