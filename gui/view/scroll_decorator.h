#pragma once
// A window-hosted visual that shows one child (a container view or another
// panel) through a scrollable window: window coordinates plus the scroll
// position are the child's. It scrolls on its bars and the mouse wheel,
// keeps scrolling (10 px per 50 ms tick) while an editing drag is held
// within 10 px of an edge, and routes keys and menus like the panel view.
// A space typed into it starts or stops the sound and never reaches the
// focused control.
//
// Modes: 1 shows no bars while unscrolled (the content is the frame's own
// size); every other mode measures the content and provides the bars it
// needs (the sub-panel's "Auto" and "Enable" behave alike).
//
// GUI thread only.
#include <cstdint>

#include "gui/view/view_window.h"
#include "gui/visuals/wnd_ob.h"

namespace kv {

// One bar's range as the frame sets it: positions run 0..Limit().
struct ScrollRange {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    int Limit() const { return page > 0 ? max - page + 1 : max; }
};

class ScrollDecorator : public CWndOb, public ViewMessages {
public:
    static constexpr int kTimerId = 1;
    static constexpr int kTimerMs = 50;
    static constexpr int kEdge = 10;
    static constexpr int kLine = 10;

    ScrollDecorator();
    ~ScrollDecorator() override;

    void SetChild(CVisualOb* child);
    CVisualOb* GetChild() const { return m_child; }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_single(m_child); }
    // Makes the window in the host's window (when the host has one), opens
    // the tree and sets up the bars.
    void Open() override;
    void Close() override;
    void SetRect(const platform::Rect& rect) override;
    // A vertical bar's width by a horizontal bar's height; on the way the
    // mode is taken from the nearest ancestor showing a sub-panel ("Sub
    // Panel" object), when there is one.
    platform::Size GetMinSize() override;
    platform::Point AutoScroll(platform::Point point) override;
    platform::Point GetScrollPos() override { return {m_scroll_x, m_scroll_y}; }
    // The window brush (the system window colour) under the content.
    void EraseBackground(platform::Canvas& dc) override;

    // Moves the content to the scroll position: painted visuals follow by
    // the repaint, the content's own windows (window widgets) are moved by
    // the change, and the content hears NC_SCROLLED.
    void SetScrollPos(int x, int y);
    void SetupScrollBars();
    // A scroll request of a bar (SB_ codes); thumb: the thumb's position.
    void OnScrollRequest(bool vertical, int code, int thumb = 0);

    const ScrollRange& HorizontalBar() const { return m_h; }
    const ScrollRange& VerticalBar() const { return m_v; }
    bool HasHorizontalBar() const { return m_h_shown; }
    bool HasVerticalBar() const { return m_v_shown; }
    const platform::Rect& VisibleRect() const { return m_visible; }
    bool TimerRunning() const { return m_timer_running; }

    // ---- messages (client coordinates) ----
    void OnViewPaint(platform::Canvas& canvas, const platform::Rect& clip) override;
    void OnViewButtonDown(int button, platform::Point point, uint32_t modifiers) override;
    void OnViewButtonUp(int button, platform::Point point, uint32_t modifiers) override;
    void OnViewMouseMove(platform::Point point, uint32_t modifiers) override;
    void OnViewWheel(int delta, platform::Point point, uint32_t modifiers) override;
    bool OnViewKeyDown(const platform::KeyEvent& key) override;
    bool OnViewKeyUp(const platform::KeyEvent& key) override;
    bool OnViewChar(const platform::KeyEvent& key) override;
    void OnViewTimer(int id) override;

private:
    bool HoldsCapture();
    void StopTimer();
    // Where a bar's thumb lies along a track of that length, as drawn.
    struct Thumb {
        int start, end;
    };
    static Thumb ThumbOf(const ScrollRange& bar, int track);
    void PaintBars(platform::Canvas& canvas);
    // A press on a bar: a page towards the press, nothing on the thumb.
    bool PressBar(platform::Point point);

    CVisualOb* m_child = nullptr;
    int m_mode = 2;
    platform::Rect m_visible;
    bool m_timer_running = false;
    bool m_tick = false;
    int m_last_x = 0;
    int m_last_y = 0;
    int m_scroll_x = 0;
    int m_scroll_y = 0;
    ScrollRange m_h;
    ScrollRange m_v;
    bool m_h_shown = false;
    bool m_v_shown = false;
    ViewWindow* m_view_window = nullptr;
};

}  // namespace kv
