/*
 * Keeps the items in a vector and paints them from m_top down, with m_sel as the one selected
 * index. Clicks, drags and keys go through Select, which scrolls the row into view and calls
 * m_on_select; SetCurSel takes the same path silently. A change of the contents or the size runs
 * Layout, which creates or destroys the child scroll bar and ends in SetTopIndex, where m_top is
 * clamped. The bar reports back through its callback, which writes m_top directly.
 */
#include "platform/x11/list_box.h"

#include <algorithm>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"

namespace kv::platform {

ListBox::ListBox() : m_bar(std::make_unique<ScrollBar>()) {
    // The position comes from the bar, so it is stored as it is; SetTopIndex would only send it
    // back to the bar.
    m_bar->m_on_scroll = [this](int, int pos) {
        m_top = pos;
        Invalidate();
    };
}

ListBox::~ListBox() {
    // The bar is a child: it goes first, while this window still exists.
    m_bar.reset();
}

int ListBox::ItemHeight() { return DialogFont().Height(); }

Rect ListBox::ItemsRect() const {
    Rect r = ClientRect().Inflate(-kBorder, -kBorder);
    // While the bar exists its width is taken off the items, so ItemAt and OnPaint both leave that
    // strip alone. The max keeps right from passing left in a very narrow box.
    if (m_bar->IsCreated()) r.right = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
    return r;
}

// Never below 1, even in a box lower than one line, so paging and the scrolling in Select have a
// row to count with.
int ListBox::VisibleCount() const { return std::max(1, ItemsRect().Height() / ItemHeight()); }

int ListBox::AddString(std::string text, intptr_t data) {
    m_items.push_back({std::move(text), data});
    Layout();
    Invalidate();
    return int(m_items.size()) - 1;
}

void ListBox::ResetContent() {
    m_items.clear();
    m_sel = -1;
    m_top = 0;
    Layout();
    Invalidate();
}

int ListBox::FindData(intptr_t data) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].data == data) return int(i);
    return -1;
}

void ListBox::SetTopIndex(int index) {
    // Keeps the last page full: with 20 items and 6 visible, m_top goes no higher than 14; when
    // all fit it is 0.
    const int most = std::max(0, GetCount() - VisibleCount());
    m_top = std::clamp(index, 0, most);
    m_bar->SetPos(m_top);
    Invalidate();
}

void ListBox::Select(int index, bool notify) {
    if (index < -1 || index >= GetCount()) return;
    const bool changed = index != m_sel;
    m_sel = index;
    // Scrolls by the least that shows the row: with 5 visible and m_top 0, selecting 7 gives 7 - 5
    // + 1 = 3, so it becomes the bottom line.
    if (m_sel >= 0) {
        if (m_sel < m_top) SetTopIndex(m_sel);
        else if (m_sel >= m_top + VisibleCount()) SetTopIndex(m_sel - VisibleCount() + 1);
    }
    Invalidate();
    if (notify && changed) {
        // Calls a copy, so a handler may replace m_on_select without destroying the function that
        // is running.
        std::function<void(int)> f = m_on_select;
        if (f) f(m_sel);
    }
}

void ListBox::SetCurSel(int index) { Select(index, false); }

// Shows the bar only while the items overflow, and gives it the range.
void ListBox::Layout() {
    if (!IsCreated()) return;
    const int inner = ClientRect().Height() - 2 * kBorder;
    // Only the height decides, and the bar takes only width, so showing it cannot change the
    // result. With an inner height of 100 and 16 per item, 6 items (96) fit and 7 (112) overflow.
    const bool overflow = GetCount() * ItemHeight() > inner;
    const Rect c = ClientRect();
    const Rect bar_rect{c.right - kBorder - GetSystemMetrics(SM_CXVSCROLL), kBorder, c.right - kBorder,
                        c.bottom - kBorder};
    if (overflow && !m_bar->IsCreated() && !bar_rect.IsEmpty()) m_bar->Create(*System(), this, bar_rect);
    if (!overflow && m_bar->IsCreated()) m_bar->Destroy();
    if (m_bar->IsCreated()) {
        if (m_bar->WindowRect() != bar_rect) m_bar->SetPos(bar_rect);
        m_bar->SetRange(0, GetCount() - 1, VisibleCount());
    }
    // Clamps m_top again, since fewer items or a taller box may have lowered its limit.
    SetTopIndex(m_top);
}

void ListBox::OnSize(int, int) { Layout(); }

int ListBox::ItemAt(Point p) const {
    const Rect r = ItemsRect();
    if (!r.Contains(p)) return -1;
    const int index = m_top + (p.y - r.top) / ItemHeight();
    return index < GetCount() ? index : -1;
}

void ListBox::OnButtonDown(int button, Point point, uint32_t) {
    if (button != 1) return;
    if (m_take_focus) SetFocus();
    m_dragging = true;
    const int index = ItemAt(point);
    if (index >= 0) Select(index, true);
}

void ListBox::OnMouseMove(Point point, uint32_t modifiers) {
    // Dragging with the button held moves the selection along.
    if (!(modifiers & MK_LBUTTON)) m_dragging = false;
    if (!m_dragging) return;
    const int index = ItemAt(point);
    if (index >= 0) Select(index, true);
}

void ListBox::OnWheel(int delta, Point, uint32_t) { SetTopIndex(m_top - delta / 120 * 3); }

bool ListBox::MoveByKey(uint32_t vk) {
    // One line less than what is visible: with 10 visible, a page moves the selection by 9.
    const int page = std::max(1, VisibleCount() - 1);
    const int last = GetCount() - 1;
    // An empty list claims the same keys as a filled one. It returns before the clamp, whose upper
    // bound would be -1, below its lower bound.
    if (last < 0) return vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
    int to = m_sel;
    switch (vk) {
        case VK_UP: to = m_sel < 0 ? 0 : m_sel - 1; break;
        case VK_DOWN: to = m_sel + 1; break;
        case VK_PRIOR: to = m_sel - page; break;
        case VK_NEXT: to = m_sel < 0 ? page : m_sel + page; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = last; break;
        default: return false;
    }
    Select(std::clamp(to, 0, last), true);
    return true;
}

bool ListBox::OnKeyDown(const KeyEvent& key) { return MoveByKey(key.vk); }

void ListBox::OnFocus(bool) { Invalidate(); }

void ListBox::OnPaint(Canvas& canvas, const Rect&) {
    const Rect c = ClientRect();
    canvas.FillSolidRect(c, GetSysColor(COLOR_WINDOW));
    canvas.FrameRect(c, Brush::Solid(GetSysColor(COLOR_WINDOWFRAME)));
    const Rect items = ItemsRect();
    canvas.IntersectClipRect(items);
    canvas.SelectFont(&DialogFont());
    canvas.SetBkMode(TRANSPARENT);
    const int h = ItemHeight();
    for (int i = m_top, y = items.top; i < GetCount() && y < items.bottom; ++i, y += h) {
        const bool selected = i == m_sel;
        const Rect line{items.left, y, items.right, y + h};
        if (selected) canvas.FillSolidRect(line, GetSysColor(COLOR_HIGHLIGHT));
        canvas.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        canvas.TextOut(line.left + 2, y, m_items[size_t(i)].text);
        if (selected && HasFocus()) canvas.DrawFocusRect(line);
    }
}

}  // namespace kv::platform
