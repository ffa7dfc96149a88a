#pragma once
// A drawn vertical track bar: a sunken channel with a thumb that slides
// along it, the minimum at the top, and a tick mark at every tick
// frequency on the right. Dragging the thumb follows the pointer; a press
// on the channel beside the thumb moves one page towards the press; Up and
// Left step one line towards the minimum, Down and Right towards the
// maximum, Page Up and Page Down a page, Home and End to the ends. The bar
// moves itself and then tells its owner the code (the SB_ codes of the
// scroll bar) and the new position; a released thumb or press ends with
// SB_ENDSCROLL.
//
// Threads: the GUI thread.
#include <functional>

#include "platform/x11/platform_window.h"
#include "platform/x11/scroll_bar.h"

namespace kv::platform {

class TrackBar : public PlatformWindow {
public:
    static constexpr int kMargin = 4;        // above and below the thumb's travel
    static constexpr int kThumbLength = 10;  // along the channel
    static constexpr int kThumbWidth = 18;   // across
    static constexpr int kTickLength = 4;

    // (code, position) after the bar moved.
    std::function<void(int code, int pos)> m_on_scroll;

    // A range with max < min is taken as empty (max = min); the position is
    // clamped again.
    void SetRange(int min, int max);
    void SetTicFreq(int frequency) { m_tick_frequency = frequency; }
    void SetPos(int pos);
    using PlatformWindow::SetPos;
    int GetPos() const { return m_pos; }
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    // A fifth of the range, at least 1.
    int Page() const;

    // The thumb in client coordinates, and the thumb's top at a position.
    Rect ThumbRect() const;
    int ThumbTopAt(int pos) const;

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    void OnButtonUp(int button, Point point, uint32_t modifiers) override;
    void OnMouseMove(Point point, uint32_t modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;
    void OnFocus(bool gained) override;

private:
    // The travel of the thumb's top, in pixels.
    int Travel() const;
    int PosAt(int thumb_top) const;
    void MoveTo(int pos, int code);

    int m_min = 0, m_max = 100, m_pos = 0;
    int m_tick_frequency = 1;
    bool m_dragging = false;
    bool m_paging = false;
    int m_grab_offset = 0;
};

}  // namespace kv::platform
