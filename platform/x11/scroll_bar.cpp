/*
 * Holds a position within a range and turns it into a thumb that is drawn, hit and dragged. The
 * geometry is worked out in lengths along the bar, and Span turns these into rectangles for either
 * direction. HitTest sorts a press into m_pressed, which decides what timer ticks, moves and the
 * release do. Moves by the user go through MoveTo, which clamps the position before the owner
 * hears of it.
 */
#include "platform/x11/scroll_bar.h"

#include <algorithm>

#include "platform/canvas/system_metrics.h"

namespace kv::platform {
namespace {

constexpr int kRepeatTimer = 1;

}  // namespace

void ScrollBar::SetRange(int min, int max, int page) {
    m_min = min;
    m_max = std::max(min, max);
    // The page cannot exceed the range: 0 to 9 with a page of 20 keeps 10, and Limit is then 0.
    // The position is clamped after this because Limit depends on the page.
    m_page = std::clamp(page, 0, m_max - m_min + 1);
    m_pos = std::clamp(m_pos, m_min, Limit());
    Invalidate();
}

// The last position still shows a full page: 0 to 100 with a page of 10 stops at 91, showing 91 to
// 100.
int ScrollBar::Limit() const { return m_page > 0 ? std::max(m_min, m_max - m_page + 1) : m_max; }

void ScrollBar::SetPos(int pos) {
    pos = std::clamp(pos, m_min, Limit());
    if (pos == m_pos) return;
    m_pos = pos;
    Invalidate();
}

void ScrollBar::MoveTo(int pos, int code) {
    SetPos(pos);
    // Notifies even when clamping left the position unchanged. The copy lets the handler replace
    // m_on_scroll while it runs.
    std::function<void(int, int)> notify = m_on_scroll;
    if (notify) notify(code, m_pos);
}

void ScrollBar::Scroll(int code) {
    const int page = std::max(1, m_page);
    switch (code) {
        case SB_LINEUP: MoveTo(m_pos - 1, code); break;
        case SB_LINEDOWN: MoveTo(m_pos + 1, code); break;
        case SB_PAGEUP: MoveTo(m_pos - page, code); break;
        case SB_PAGEDOWN: MoveTo(m_pos + page, code); break;
        case SB_TOP: MoveTo(m_min, code); break;
        case SB_BOTTOM: MoveTo(Limit(), code); break;
        default: break;
    }
}

int ScrollBar::Length() const { return m_vertical ? ClientRect().Height() : ClientRect().Width(); }
int ScrollBar::Thickness() const { return m_vertical ? ClientRect().Width() : ClientRect().Height(); }

int ScrollBar::ArrowLength() const {
    // Arrows are square, or share a bar too short for two squares.
    return std::min(Thickness(), Length() / 2);
}

void ScrollBar::Track(int& start, int& length) const {
    start = ArrowLength();
    // A bar 20 long and 16 thick has arrows of 10 each and no track left.
    length = std::max(0, Length() - 2 * ArrowLength());
}

// With a track of 100 starting at 16, a range of 0 to 99 and a page of 20, the thumb is 100 * 20 /
// 100 = 20 long. Limit is 80, so position 40 puts its start at 16 + 80 * 40 / 80 = 56. The
// products are taken in 64 bits, as a large range would overflow an int.
void ScrollBar::Thumb(int& start, int& length) const {
    int track_start, track;
    Track(track_start, track);
    const int span = m_max - m_min + 1;
    length = m_page > 0 ? int(int64_t(track) * m_page / span) : Thickness();
    length = std::max(length, kMinThumb);
    if (length > track || (m_page == 0 && m_max == m_min)) {
        length = 0;  // no room, or nothing to scroll: no thumb
        start = track_start;
        return;
    }
    const int range = Limit() - m_min;
    // A page that covers the whole range leaves nothing to divide by; the thumb then stays at the
    // start of the track.
    start = track_start + (range > 0 ? int(int64_t(track - length) * (m_pos - m_min) / range) : 0);
}

Rect ScrollBar::Span(int start, int length) const {
    const Rect c = ClientRect();
    return m_vertical ? Rect{0, start, c.right, start + length} : Rect{start, 0, start + length, c.bottom};
}

Rect ScrollBar::ArrowRect(bool first) const {
    const int a = ArrowLength();
    return Span(first ? 0 : Length() - a, a);
}

Rect ScrollBar::ThumbRect() const {
    int start, length;
    Thumb(start, length);
    return Span(start, length);
}

ScrollBar::Part ScrollBar::HitTest(Point p) const {
    if (!ClientRect().Contains(p)) return Part::None;
    if (ArrowRect(true).Contains(p)) return Part::FirstArrow;
    if (ArrowRect(false).Contains(p)) return Part::SecondArrow;
    int start, length;
    Thumb(start, length);
    if (length == 0) return Part::None;
    const int a = Along(p);
    if (a < start) return Part::PageBefore;
    if (a >= start + length) return Part::PageAfter;
    return Part::Thumb;
}

void ScrollBar::Repeat() {
    switch (m_pressed) {
        // The arrows go on stepping while held even when the pointer has left them; only paging
        // checks where it is.
        case Part::FirstArrow: Scroll(SB_LINEUP); break;
        case Part::SecondArrow: Scroll(SB_LINEDOWN); break;
        case Part::PageBefore:
        case Part::PageAfter: {
            // Paging stops once the thumb reaches the pointer.
            if (HitTest(m_last_point) != m_pressed) break;
            Scroll(m_pressed == Part::PageBefore ? SB_PAGEUP : SB_PAGEDOWN);
            break;
        }
        default: break;
    }
}

void ScrollBar::OnButtonDown(int button, Point point, uint32_t) {
    if (button != 1) return;
    m_pressed = HitTest(point);
    m_last_point = point;
    if (m_pressed == Part::None) return;
    if (m_pressed == Part::Thumb) {
        int start, length;
        Thumb(start, length);
        // Remembering where the thumb was gripped keeps it from jumping to the pointer at the
        // first move.
        m_grab_offset = Along(point) - start;
    } else {
        // The first step comes at once. It runs the owner's handler, which may destroy the window,
        // hence the check before the timer starts.
        Repeat();
        if (IsCreated()) SetTimer(kRepeatTimer, kFirstRepeatMs);
    }
    Invalidate();
}

void ScrollBar::OnMouseMove(Point point, uint32_t) {
    // Stored for other presses too, since paging compares this point with the thumb at each tick.
    m_last_point = point;
    if (m_pressed != Part::Thumb) return;
    int track_start, track, start, length;
    Track(track_start, track);
    Thumb(start, length);
    const int room = track - length;
    if (room <= 0) return;
    const int offset = std::clamp(Along(point) - m_grab_offset - track_start, 0, room);
    // The position whose thumb lies nearest the pointer.
    const int range = Limit() - m_min;
    // Adding half of room rounds to the nearest position: with room 80, range 200 and offset 33
    // this is (6600 + 40) / 80 = 83.
    const int pos = m_min + int((int64_t(offset) * range + room / 2) / room);
    if (pos != m_pos) MoveTo(pos, SB_THUMBTRACK);
}

void ScrollBar::OnButtonUp(int button, Point, uint32_t) {
    if (button != 1 || m_pressed == Part::None) return;
    const bool thumb = m_pressed == Part::Thumb;
    // Cleared before the owner is called, so its handler finds the bar with no press under way.
    m_pressed = Part::None;
    KillTimer(kRepeatTimer);
    Invalidate();
    // A drag ends with its final position as SB_THUMBPOSITION, followed by the SB_ENDSCROLL that
    // ends other presses too.
    if (thumb) MoveTo(m_pos, SB_THUMBPOSITION);
    std::function<void(int, int)> notify = m_on_scroll;
    if (notify) notify(SB_ENDSCROLL, m_pos);
}

void ScrollBar::OnTimer(int id) {
    if (id != kRepeatTimer) return;
    // Setting the timer again replaces the longer first wait with the short one.
    SetTimer(kRepeatTimer, kRepeatMs);
    Repeat();
}

void ScrollBar::OnPaint(Canvas& canvas, const Rect&) {
    const Rect c = ClientRect();
    // The track: the 50 % pattern of face and highlight, as the system draws it.
    static const uint8_t kHalftone[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    canvas.FillSolidRect(c, GetSysColor(COLOR_BTNHIGHLIGHT));
    canvas.FillRect(c, Brush::Pattern(kHalftone, GetSysColor(COLOR_BTNFACE)));
    int start, length;
    Track(start, length);
    if (m_pressed == Part::PageBefore || m_pressed == Part::PageAfter) {
        int ts, tl;
        Thumb(ts, tl);
        // The dark part runs from the thumb to the end of the track on the pressed side: with the
        // track at 16 to 116 and the thumb at 56 to 76, PageAfter fills 76 to 116.
        const Rect page = m_pressed == Part::PageBefore ? Span(start, ts - start)
                                                        : Span(ts + tl, start + length - ts - tl);
        canvas.FillSolidRect(page, GetSysColor(COLOR_3DDKSHADOW));
    }
    const unsigned first = m_vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
    const unsigned second = m_vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
    canvas.DrawFrameControl(ArrowRect(true), DFC_SCROLL, first | (m_pressed == Part::FirstArrow ? DFCS_PUSHED : 0));
    canvas.DrawFrameControl(ArrowRect(false), DFC_SCROLL, second | (m_pressed == Part::SecondArrow ? DFCS_PUSHED : 0));
    Rect thumb = ThumbRect();
    // Thumb reports length 0 when there is no room or nothing to scroll, which makes this
    // rectangle empty.
    if (!thumb.IsEmpty()) {
        canvas.FillSolidRect(thumb, GetSysColor(COLOR_BTNFACE));
        canvas.DrawEdge(thumb, EDGE_RAISED, BF_RECT);
    }
}

}  // namespace kv::platform
