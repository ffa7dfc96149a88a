/*
 * Shows one child visual through a smaller frame and scrolls it, in a window of its own when the
 * host has one to attach to. Mouse points arrive in client coordinates, and adding the scroll
 * position turns them into content coordinates before a visual sees them. SetupScrollBars derives
 * the visible area and both ranges from the child and the mode, and position changes go through
 * SetScrollPos, which tells the child. While a visual holds the capture, OnViewTimer sets m_tick
 * and replays the last mouse point; the visual's move handler may then call AutoScroll, which uses
 * up the tick.
 */
#include "gui/view/scroll_decorator.h"

#include <algorithm>

#include "document/app/korvane_app_base.h"
#include "document/containers/panel_objects.h"
#include "document/model/document_seam.h"
#include "gui/visuals/interaction_state.h"
#include "platform/canvas/system_metrics.h"
#include "platform/x11/scroll_bar.h"
#include "platform/x11/window_system.h"

namespace kv {

ScrollDecorator::ScrollDecorator() { SetFlags(VOF_STRETCH_X | VOF_STRETCH_Y | VOF_OWNED, true); }

// Closing comes first, while the child is still attached. A child without VOF_OWNED is not deleted
// here, and the local copy keeps the pointer usable after RemoveChild.
ScrollDecorator::~ScrollDecorator() {
    ScrollDecorator::Close();
    if (m_child != nullptr && m_child->TestFlags(VOF_OWNED)) {
        CVisualOb* child = m_child;
        RemoveChild(child);
        delete child;
    }
}

void ScrollDecorator::SetChild(CVisualOb* child) {
    if (child == nullptr) return;
    AddOwnedChild(child, false);
}

// A window is made only when the host has a ViewWindow on a window system and the frame has none
// yet. If that fails the frame still opens and works without a window, and the bars are set up in
// both cases.
void ScrollDecorator::Open() {
    CWndOb* host = GetHostWndOb();
    auto* host_window = host != nullptr ? dynamic_cast<ViewWindow*>(host->GetWindow()) : nullptr;
    if (host_window != nullptr && host_window->System() != nullptr && Window() == nullptr) {
        auto window = std::make_unique<ViewWindow>(*this, host_window->Scale());
        if (window->CreateView(*host_window->System(), host_window, GetRectInHost(), 1)) {
            // Taken before the move, because ownership passes to the window object and the
            // unique_ptr is empty afterwards.
            m_view_window = window.get();
            SetWindowObject(std::move(window));
        }
    }
    CWndOb::Open();
    SetupScrollBars();
}

// The timer is stopped while m_view_window can still be used. The pointer is cleared last, so
// later calls take their windowless paths.
void ScrollDecorator::Close() {
    StopTimer();
    CWndOb::Close();
    m_view_window = nullptr;
}

// The child is laid out at its own minimum size from (0, 0), whatever the frame's size: a CMyView
// gets 3000 by 3000. The bars are computed last, because they need the frame's new rect.
void ScrollDecorator::SetRect(const platform::Rect& rect) {
    if (m_child != nullptr) {
        const platform::Size min = m_child->GetMinSize();
        m_child->SetRect(platform::Rect{0, 0, min.cx, min.cy});
    }
    CWndOb::SetRect(rect);
    SetupScrollBars();
}

// Besides giving the room for one bar each way, this call refreshes m_mode, which SetupScrollBars
// reads. Without a sub-panel above it, the mode keeps its value.
platform::Size ScrollDecorator::GetMinSize() {
    // Inside a sub-panel the frame follows the sub-panel's "Scroll Bars"
    // choice: the nearest ancestor visual showing a sub-panel object gives
    // the mode (its owner asks the minimum size before placing the frame).
    for (CVisualOb* v = GetParent(); v != nullptr; v = v->GetParent()) {
        if (const auto* portal = dynamic_cast<const CPortal*>(v->GetDocOb())) {
            m_mode = portal->GetScrollBars();
            break;
        }
    }
    return {platform::GetSystemMetrics(platform::SM_CXVSCROLL), platform::GetSystemMetrics(platform::SM_CYHSCROLL)};
}

void ScrollDecorator::EraseBackground(platform::Canvas& dc) {
    const platform::Rect client = GetClientRect();
    // The fill is in content coordinates: a 200 by 100 client scrolled to (30, 40) covers (30, 40)
    // to (230, 140).
    dc.FillSolidRect(client.Offset(m_scroll_x, m_scroll_y), platform::GetSysColor(platform::COLOR_WINDOW));
}

void ScrollDecorator::SetupScrollBars() {
    const int bar_w = platform::GetSystemMetrics(platform::SM_CXVSCROLL);
    const int bar_h = platform::GetSystemMetrics(platform::SM_CYHSCROLL);
    m_visible = platform::Rect{0, 0, m_rect.Width(), m_rect.Height()};
    platform::Point content{0, 0};
    const bool scrolled = m_scroll_x != 0 || m_scroll_y != 0;
    // Picks the extent to scroll over. The child's full minimum size is used for a negative mode,
    // while editing unless the mode is 1, and whenever the frame is already scrolled, even in mode
    // 1. Otherwise mode 1 takes the frame's own size, which leaves nothing to scroll, and other
    // modes take the bounds of the child's children.
    if (m_child != nullptr && (m_mode < 0 || (IsEditable() && m_mode != 1) || scrolled)) {
        const platform::Size min = m_child->GetMinSize();
        content = platform::Point{min.cx, min.cy};
    } else if (m_mode == 1) {
        content = platform::Point{m_rect.Width(), m_rect.Height()};
    } else if (m_child != nullptr) {
        content = m_child->ChildrenBounds();
    }
    m_h_shown = m_v_shown = false;
    if (content.x > m_visible.Width() || content.y > m_visible.Height()) {
        const int width = m_visible.Width();
        const int height = m_visible.Height();
        // A bar appears only when the content exceeds the frame by more than a bar's thickness.
        // With a 200 pixel frame and a 16 pixel bar, content 216 wide shows none and 217 shows
        // one. Both tests use the size from before either bar took its room, so one bar does not
        // bring up the other.
        if (content.x > width + bar_w) {
            m_h_shown = true;
            m_visible.bottom -= bar_h;
        }
        if (content.y > height + bar_h) {
            m_v_shown = true;
            m_visible.right -= bar_w;
        }
    }
    // An excess of 400 gives max 500 and page 100, so max less page is the excess again. Content
    // that fits gives an empty range.
    auto set_range = [](ScrollRange& bar, int excess) {
        excess = std::max(excess, 0);
        bar.min = 0;
        bar.max = excess + excess / 4;
        bar.page = excess / 4;
    };
    set_range(m_h, content.x - m_visible.Width());
    set_range(m_v, content.y - m_visible.Height());
    // This also copies the position into both ranges. An unchanged position makes SetScrollPos
    // skip its repaint, so the window is invalidated separately below.
    SetScrollPos(std::max(m_scroll_x, 0), std::max(m_scroll_y, 0));
    if (Window() != nullptr) Window()->Invalidate(Window()->ClientRect(), true);
}

// Stores the position as given, so callers must limit it first. The deltas are old less new: going
// from 40 to 60 gives -20, which moves child windows left with the content. Without a window the
// position changes but the child is not told.
void ScrollDecorator::SetScrollPos(int x, int y) {
    const int dx = m_scroll_x - x;
    const int dy = m_scroll_y - y;
    m_scroll_x = x;
    m_scroll_y = y;
    m_h.pos = x;
    m_v.pos = y;
    if (m_child != nullptr && (dx != 0 || dy != 0) && Window() != nullptr) {
        // Child windows were placed at their content rect less the old
        // position; left there they would stay put (or hidden) while the
        // painted content around them moves.
        m_child->OffsetChildWindows(platform::Point{dx, dy});
        Window()->Invalidate(Window()->ClientRect(), true);
        if (m_view_window != nullptr) m_view_window->Update();
        // The child gets the address of a local, valid only during the call, so a receiver must
        // copy the values as CMyView::OnNotify does.
        platform::Point pos{x, y};
        m_child->OnNotify(nullptr, NC_SCROLLED, reinterpret_cast<intptr_t>(&pos));
    }
}

void ScrollDecorator::OnScrollRequest(bool vertical, int code, int thumb) {
    ScrollRange& bar = vertical ? m_v : m_h;
    const int limit = bar.Limit();
    const int p = bar.pos;
    int change = 0;
    switch (code) {
        case platform::SB_LINEUP: change = -kLine; break;
        case platform::SB_LINEDOWN: change = kLine; break;
        case platform::SB_PAGEUP: change = -(bar.max - limit); break;
        case platform::SB_PAGEDOWN: change = bar.max - limit; break;
        case platform::SB_THUMBTRACK: change = thumb - p; break;
        default: break;
    }
    // Keeps the new position between 0 and the limit: at 390 with limit 400, a page of 100 is cut
    // to 10. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    change = std::clamp(change, -p, std::max(limit - p, -p));
    if (change == 0) return;
    if (vertical) SetScrollPos(m_scroll_x, m_scroll_y + change);
    else SetScrollPos(m_scroll_x + change, m_scroll_y);
}

// Scrolls at most once per timer tick, so the speed does not depend on how often the mouse moves.
// The argument is not used; the edges are tested against the last client point. The result is old
// less new position, and zero when no tick is pending or the end is reached.
platform::Point ScrollDecorator::AutoScroll(platform::Point) {
    if (!m_tick) return {0, 0};
    const int old_x = m_scroll_x;
    const int old_y = m_scroll_y;
    const platform::Rect client = GetClientRect();
    auto step = [](int pos, int delta, const ScrollRange& bar) { return std::clamp(pos + delta, 0, std::max(bar.Limit(), 0)); };
    if (m_last_x < kEdge) SetScrollPos(step(m_scroll_x, -kLine, m_h), m_scroll_y);
    if (m_last_x > client.Width() - kEdge) SetScrollPos(step(m_scroll_x, kLine, m_h), m_scroll_y);
    if (m_last_y < kEdge) SetScrollPos(m_scroll_x, step(m_scroll_y, -kLine, m_v));
    if (m_last_y > client.Height() - kEdge) SetScrollPos(m_scroll_x, step(m_scroll_y, kLine, m_v));
    m_tick = false;
    return {old_x - m_scroll_x, old_y - m_scroll_y};
}

bool ScrollDecorator::HoldsCapture() {
    if (m_view_window != nullptr) return m_view_window->HasCapture();
    // Without a window the frame holds the capture while a visual of its tree does.
    InteractionState* s = GetInteraction();
    return s != nullptr && s->capture != nullptr;
}

void ScrollDecorator::StopTimer() {
    if (m_view_window != nullptr) m_view_window->KillTimer(kTimerId);
    m_timer_running = false;
}

void ScrollDecorator::OnViewPaint(platform::Canvas& canvas, const platform::Rect& clip) {
    PaintWindow(canvas, {clip});
    // Painted after the content, so that it cannot cover the bars.
    PaintBars(canvas);
}

// With max 500, page 100 and a track of 200, the length is 200 * 100 / 501 = 39. At pos 0 the
// thumb starts at 0, and at the limit it starts at 161 and ends at 200. The length is at least 8,
// and the lower bounds of 1 prevent a division by zero on an empty range.
ScrollDecorator::Thumb ScrollDecorator::ThumbOf(const ScrollRange& bar, int track) {
    const int span = std::max(bar.max - bar.min + 1, 1);
    const int length = std::max(track * std::max(bar.page, 1) / span, 8);
    const int start = (track - length) * bar.pos / std::max(bar.Limit(), 1);
    return {start, start + length};
}

void ScrollDecorator::PaintBars(platform::Canvas& canvas) {
    const platform::COLORREF track = platform::GetSysColor(platform::COLOR_SCROLLBAR);
    const platform::COLORREF thumb = platform::GetSysColor(platform::COLOR_BTNFACE);
    const platform::Rect client = GetClientRect();
    if (m_h_shown) {
        // The strip ends at m_visible.right, so with both bars shown the corner between them
        // belongs to neither, here and in PressBar.
        const platform::Rect r{0, m_visible.bottom, m_visible.right, client.bottom};
        canvas.FillSolidRect(r, track);
        const Thumb t = ThumbOf(m_h, r.Width());
        canvas.Draw3dRect(platform::Rect{t.start, r.top, t.end, r.bottom}, 0xFFFFFF, 0x808080);
        canvas.FillSolidRect(platform::Rect{t.start + 1, r.top + 1, t.end - 1, r.bottom - 1}, thumb);
    }
    if (m_v_shown) {
        const platform::Rect r{m_visible.right, 0, client.right, m_visible.bottom};
        canvas.FillSolidRect(r, track);
        const Thumb t = ThumbOf(m_v, r.Height());
        canvas.Draw3dRect(platform::Rect{r.left, t.start, r.right, t.end}, 0xFFFFFF, 0x808080);
        canvas.FillSolidRect(platform::Rect{r.left + 1, t.start + 1, r.right - 1, t.end - 1}, thumb);
    }
}

// Returns true for a hit anywhere on a shown bar, the thumb included, so the press does not reach
// the visuals underneath. The track lengths must match those in PaintBars, or presses would not
// agree with the drawn thumb.
bool ScrollDecorator::PressBar(platform::Point point) {
    // A press before the thumb as drawn pages back, one after it pages on,
    // one on the thumb does nothing: repeated presses stop with the thumb
    // under the pointer.
    auto press = [this](bool vertical, int at, int track) {
        const Thumb t = ThumbOf(vertical ? m_v : m_h, track);
        if (at < t.start) OnScrollRequest(vertical, platform::SB_PAGEUP);
        else if (at >= t.end) OnScrollRequest(vertical, platform::SB_PAGEDOWN);
    };
    if (m_h_shown && point.y >= m_visible.bottom && point.x < m_visible.right) {
        press(false, point.x, m_visible.Width());
        return true;
    }
    if (m_v_shown && point.x >= m_visible.right && point.y < m_visible.bottom) {
        press(true, point.y, m_visible.Height());
        return true;
    }
    return false;
}

void ScrollDecorator::OnViewButtonDown(int button, platform::Point point, uint32_t modifiers) {
    // Stored for every button and before the press is passed on, because CMyView reads Shift and
    // Ctrl from this state and not from its flags argument.
    if (InteractionState* s = GetInteraction()) {
        s->shift_held = (modifiers & platform::MK_SHIFT) != 0;
        s->ctrl_held = (modifiers & platform::MK_CONTROL) != 0;
    }
    if (button != 1 || PressBar(point)) return;
    // Kept in client coordinates: the content under a resting pointer changes with scrolling, so
    // OnViewTimer adds the current position afresh.
    m_last_x = point.x;
    m_last_y = point.y;
    platform::Point content{point.x + m_scroll_x, point.y + m_scroll_y};
    CVisualOb* target = FindVisualAt(content);
    if (IsEditable() && !target->TestFlags(VOF_NO_AUTOSCROLL)) {
        if (m_view_window != nullptr) m_view_window->SetTimer(kTimerId, kTimerMs);
        m_timer_running = true;
    }
    PointToLocal(target, content);
    target->OnLButtonDown(modifiers, content.x, content.y);
}

void ScrollDecorator::OnViewMouseMove(platform::Point point, uint32_t modifiers) {
    if (!HoldsCapture()) return;
    m_last_x = point.x;
    m_last_y = point.y;
    InteractionState* s = GetInteraction();
    CVisualOb* capture = s != nullptr ? s->capture : nullptr;
    if (capture == nullptr) return;
    platform::Point content{point.x + m_scroll_x, point.y + m_scroll_y};
    PointToLocal(capture, content);
    capture->OnMouseMove(modifiers, content.x, content.y);
}

void ScrollDecorator::OnViewButtonUp(int button, platform::Point point, uint32_t modifiers) {
    if (button == 3) {
        // The context menu as in the panel view, at the content point.
        InteractionState* s = GetInteraction();
        if (s == nullptr || s->capture != nullptr) return;
        const platform::Point content{point.x + m_scroll_x, point.y + m_scroll_y};
        s->drag_anchor = content;
        const int id = ShowContextMenu(GetWindow(), LocalToScreen(content.x, content.y), content);
        // Read only after the menu returns, and cleared below whether or not a command ran, so
        // that no target is left over for later.
        CVisualOb* target = s->menu_target;
        if (id != 0 && target != nullptr) {
            platform::Point at = content;
            PointToLocal(target, at);
            target->OnCommand(id, at.x, at.y);
        }
        s->menu_target = nullptr;
        return;
    }
    if (button != 1) return;
    // Stopped before the capture test, so a release that is then ignored still ends the timer.
    StopTimer();
    const bool held = m_view_window != nullptr ? m_view_window->ReleaseWasCaptured() : HoldsCapture();
    if (!held) return;
    InteractionState* s = GetInteraction();
    CVisualOb* capture = s != nullptr ? s->capture : nullptr;
    if (capture == nullptr) return;
    platform::Point content{point.x + m_scroll_x, point.y + m_scroll_y};
    PointToLocal(capture, content);
    capture->OnLButtonUp(modifiers, content.x, content.y);
}

void ScrollDecorator::OnViewWheel(int delta, platform::Point, uint32_t) {
    // One pixel per wheel unit; the clamp stops a pixel short of the end.
    const int p = m_v.pos;
    // With limit 400 at position 350, a delta of -120 is cut to 49 and stops at 399. At position
    // 50, a delta of 120 is cut to -50 and stops at 0.
    const int change = std::clamp(-delta, -p, std::max(m_v.Limit() - p - 1, -p));
    if (change != 0) SetScrollPos(m_scroll_x, m_scroll_y + change);
}

void ScrollDecorator::OnViewTimer(int id) {
    if (id != kTimerId) return;
    // Set before the move is replayed, because AutoScroll does nothing without it. The replay lets
    // a drag go on scrolling while the mouse rests near an edge.
    m_tick = true;
    if (!HoldsCapture()) return;
    InteractionState* s = GetInteraction();
    CVisualOb* capture = s != nullptr ? s->capture : nullptr;
    if (capture == nullptr) return;
    platform::Point content{m_last_x + m_scroll_x, m_last_y + m_scroll_y};
    PointToLocal(capture, content);
    capture->OnMouseMove(0, content.x, content.y);
}

// Without another visual in focus the key goes to the window base by a qualified call. The result
// is false even when a visual received the key, unlike OnViewChar.
bool ScrollDecorator::OnViewKeyDown(const platform::KeyEvent& key) {
    InteractionState* s = GetInteraction();
    CVisualOb* focus = s != nullptr ? s->focus : nullptr;
    if (focus == nullptr || focus == this) CWndOb::OnKeyDown(int(key.vk), key.repeat, key.flags);
    else focus->OnKeyDown(int(key.vk), key.repeat, key.flags);
    return false;
}

bool ScrollDecorator::OnViewKeyUp(const platform::KeyEvent& key) {
    InteractionState* s = GetInteraction();
    CVisualOb* focus = s != nullptr ? s->focus : nullptr;
    if (focus == nullptr || focus == this) CWndOb::OnKeyUp(int(key.vk), key.repeat, key.flags);
    else focus->OnKeyUp(int(key.vk), key.repeat, key.flags);
    return false;
}

bool ScrollDecorator::OnViewChar(const platform::KeyEvent& key) {
    if (key.character == ' ') {
        // The space bar starts or stops the sound; the control never sees it.
        DocumentContext* document = GetDocument();
        // The child's document is the fallback when the frame has none. The space counts as
        // handled even if no application is found.
        if (document == nullptr && m_child != nullptr) document = m_child->GetDocument();
        ApplicationContext* app = document != nullptr ? document->GetApp() : nullptr;
        if (auto* korvane = dynamic_cast<CKorvaneAppBase*>(app)) korvane->ToggleSound();
        else if (app != nullptr) app->IsSoundRunning() ? app->StopSound() : app->StartSound();
        return true;
    }
    InteractionState* s = GetInteraction();
    CVisualOb* focus = s != nullptr ? s->focus : nullptr;
    if (focus == nullptr || focus == this) return false;
    focus->OnChar(int(key.character), key.repeat, key.flags);
    return true;
}

}  // namespace kv
