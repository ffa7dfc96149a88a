/*
 * Runs a popup menu from opening to answer. Track opens the root MenuWindow, grabs the input and
 * stays in a modal loop until a choice, a dismissal or the loss of the root window. The menu
 * windows pass points in host coordinates, and keys, to the shared MenuTracker, which sets
 * highlights, opens and closes sub-menus and records m_answer and m_done. m_open is a stack in
 * which the index of a window is its level. Each window holds references to its Menu and its
 * tracker, so both must outlive it.
 */
#include "platform/x11/menu_window.h"

#include <algorithm>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

MenuTracker* g_current = nullptr;  // GUI thread only

bool Pickable(const MenuItem& item) { return !item.separator && !item.disabled; }

}  // namespace

// Places the items from top to bottom and starts a new column when the next one would pass the
// height limit. The rectangles have the same indexes as menu.Items(), separators included, which
// painting and hit tests rely on.
MenuLayout MenuLayout::Of(const Menu& menu) {
    MenuLayout layout;
    int text_width = 0;
    for (const MenuItem& item : menu.Items())
        if (!item.separator)
            text_width = std::max(text_width, DialogFont().GetTextExtent(MenuDisplayText(item.text)).cx);
    const int column_width = kCheckColumn + text_width + kArrowColumn;
    const int inner_height = kMaxMenuHeight - 2 * kBorder;
    int x = kBorder, y = kBorder, tallest = 0;
    for (const MenuItem& item : menu.Items()) {
        const int h = item.separator ? kSeparatorHeight : kItemHeight;
        // The limit is 2 + 716 = 718. With plain items 18 high, the 39th ends at 704 and the 40th
        // would end at 722, so it opens the second column. The test of y against kBorder keeps an
        // item at the top of a column from wrapping again and leaving that column empty.
        if (y + h > kBorder + inner_height && y > kBorder) {
            // The column is full: the next one starts beside it.
            x += column_width;
            y = kBorder;
            ++layout.columns;
        }
        layout.items.push_back({x, y, x + column_width, y + h});
        y += h;
        tallest = std::max(tallest, y);
    }
    // Here x is the left of the last column, so one column width and the border complete the size.
    // A menu without items still gets the height of one.
    layout.size = {x + column_width + kBorder, std::max(tallest, kBorder + kItemHeight) + kBorder};
    return layout;
}

MenuWindow::MenuWindow(const Menu& menu, MenuTracker& tracker, int level)
    : m_menu(menu), m_tracker(tracker), m_level(level), m_layout(MenuLayout::Of(menu)) {}

bool MenuWindow::Open(WindowSystem& system, Point at) {
    return CreateTopLevel(system, {at.x, at.y, at.x + m_layout.size.cx, at.y + m_layout.size.cy},
                          WindowBackend::TopLevel::Popup, "");
}

int MenuWindow::ItemAt(Point p) const {
    for (size_t i = 0; i < m_layout.items.size(); ++i)
        if (m_layout.items[i].Contains(p)) return int(i);
    return -1;
}

// Repaints just the old and the new row; -1 clears the highlight. A disabled item or a separator
// may be set too: OnPaint does not light it, and Pickable keeps it from being picked.
void MenuWindow::SetHighlight(int index) {
    if (index == m_highlight) return;
    if (m_highlight >= 0) Invalidate(&m_layout.items[size_t(m_highlight)]);
    m_highlight = index;
    if (index >= 0) Invalidate(&m_layout.items[size_t(index)]);
}

void MenuWindow::OnPaint(Canvas& canvas, const Rect&) {
    Rect frame = ClientRect();
    canvas.FillSolidRect(frame, GetSysColor(COLOR_MENU));
    canvas.DrawEdge(frame, EDGE_RAISED, BF_RECT);
    canvas.SelectFont(&DialogFont());
    canvas.SetBkMode(TRANSPARENT);
    const auto& items = m_menu.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        const Rect r = m_layout.items[i];
        if (!canvas.RectVisible(r)) continue;
        if (item.separator) {
            // Centres a groove two pixels high: in a row of 8 it covers offsets 3 and 4.
            const int y = r.top + r.Height() / 2 - 1;
            canvas.Draw3dRect({r.left + 1, y, r.right - 1, y + 2}, GetSysColor(COLOR_BTNSHADOW),
                              GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        const bool lit = int(i) == m_highlight && !item.disabled;
        if (lit) canvas.FillSolidRect(r, GetSysColor(COLOR_HIGHLIGHT));
        const COLORREF ink = item.disabled ? GetSysColor(COLOR_GRAYTEXT)
                                           : GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        canvas.SetTextColor(ink);
        Rect text{r.left + MenuLayout::kCheckColumn, r.top, r.right - MenuLayout::kArrowColumn, r.bottom};
        canvas.DrawText(item.text, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        // Pen and brush share the ink of the text, so the check mark and the arrow change colour
        // with the highlight.
        canvas.SelectPen(Pen{PS_SOLID, 1, ink});
        canvas.SelectBrush(Brush::Solid(ink));
        const int cy = r.top + r.Height() / 2;
        if (item.checked) {
            // A check mark two pixels thick in the check column.
            const int x = r.left + 5;
            for (int d = 0; d < 2; ++d) {
                canvas.MoveTo(x, cy + d - 1);
                canvas.LineTo(x + 3, cy + d + 2);
                canvas.LineTo(x + 9, cy + d - 4);
            }
        }
        if (item.HasSubMenu()) {
            const int x = r.right - 12;
            const Point arrow[] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
            canvas.Polygon(arrow, 3);
        }
    }
}

void MenuWindow::OnButtonDown(int, Point point, uint32_t) {
    m_tracker.Pointer(ToHost(point), true, false);
}

void MenuWindow::OnButtonUp(int, Point point, uint32_t) { m_tracker.Pointer(ToHost(point), false, true); }

void MenuWindow::OnMouseMove(Point point, uint32_t) { m_tracker.Pointer(ToHost(point), false, false); }

bool MenuWindow::OnKeyDown(const KeyEvent& key) {
    m_tracker.Key(m_level, key);
    return true;
}

MenuTracker* MenuTracker::Current() { return g_current; }

MenuWindow* MenuTracker::MenuAt(Point screen, Point* local) const {
    // Searches from the deepest menu back to the root, so where a sub-menu overlaps its parent,
    // the sub-menu gets the point.
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
        const Point p = (*it)->FromHost(screen);
        if ((*it)->ClientRect().Contains(p)) {
            *local = p;
            return it->get();
        }
    }
    return nullptr;
}

// Takes presses, releases and plain movement alike. Only a release picks an item, and only a press
// outside dismisses; movement or a release outside changes nothing.
void MenuTracker::Pointer(Point screen, bool press, bool release) {
    if (m_done) return;
    Point local;
    MenuWindow* menu = MenuAt(screen, &local);
    if (!menu) {
        if (press) Dismiss();  // a press outside every menu
        return;
    }
    const int level = int(std::find_if(m_open.begin(), m_open.end(), [&](const auto& m) { return m.get() == menu; }) -
                          m_open.begin());
    const int index = menu->ItemAt(local);
    menu->SetHighlight(index);
    // A point on the border hits no item: the highlight goes, but open sub-menus stay.
    if (index < 0) return;
    const MenuItem& item = menu->GetMenu().Items()[size_t(index)];
    if (item.HasSubMenu() && Pickable(item)) {
        // Menus are compared by address, so moving within an item whose sub-menu is already open
        // does not close and rebuild it.
        if (int(m_open.size()) <= level + 1 || &m_open[size_t(level) + 1]->GetMenu() != &item.SubMenu())
            OpenSubMenu(level, index);
        return;
    }
    // Without a sub-menu to show, the item closes the menus deeper than its own, before a release
    // can pick it.
    CloseFrom(level + 1);
    if (release && Pickable(item)) Pick(item);
}

// Track gives the focus to the root window, yet keys act on the innermost open menu, so the level
// passed in is not used.
void MenuTracker::Key(int, const KeyEvent& key) {
    if (m_done || m_open.empty()) return;
    MenuWindow& menu = *m_open.back();
    const auto& items = menu.GetMenu().Items();
    const int n = int(items.size());
    switch (key.vk) {
        case VK_ESCAPE:
            // Escape closes the innermost menu; at the root it dismisses.
            if (m_open.size() > 1)
                CloseFrom(int(m_open.size()) - 1);
            else
                Dismiss();
            break;
        case VK_UP:
        case VK_DOWN: {
            const int step = key.vk == VK_DOWN ? 1 : -1;
            int i = menu.Highlight();
            for (int k = 0; k < n; ++k) {
                // Wraps at both ends and skips what cannot be picked. With n = 4 and no highlight,
                // Up gives (4 - 1 + 4) % 4 = 3 and Down gives (-1 + 1 + 4) % 4 = 0. Adding n keeps
                // the operand of % from going negative, and the loop ends after n steps even if
                // nothing is pickable.
                i = ((i < 0 && step < 0 ? n : i) + step + n) % n;
                if (Pickable(items[size_t(i)])) break;
            }
            if (n > 0) menu.SetHighlight(i);
            break;
        }
        case VK_LEFT:
            if (m_open.size() > 1) CloseFrom(int(m_open.size()) - 1);
            break;
        case VK_RIGHT:
        case VK_RETURN: {
            const int i = menu.Highlight();
            if (i < 0 || !Pickable(items[size_t(i)])) break;
            // Right and Return both open a sub-menu; only Return picks an item that has none.
            if (items[size_t(i)].HasSubMenu()) {
                OpenSubMenu(int(m_open.size()) - 1, i);
            } else if (key.vk == VK_RETURN) {
                Pick(items[size_t(i)]);
            }
            break;
        }
        default: break;
    }
}

void MenuTracker::OpenSubMenu(int level, int item) {
    // Closing the deeper menus first puts the new window at m_open[level + 1], the index that
    // Pointer looks at.
    CloseFrom(level + 1);
    MenuWindow& parent = *m_open[size_t(level)];
    const Rect r = parent.Layout().items[size_t(item)];
    auto sub = std::make_unique<MenuWindow>(parent.GetMenu().Items()[size_t(item)].SubMenu(), *this, level + 1);
    // Raised by the border so that the first row lines up with the parent item: for an item with
    // top 38 the window starts at 36, and its first row, 2 lower, at 38.
    const Point at = parent.ToHost({r.right, r.top - MenuLayout::kBorder});
    if (sub->Open(*m_system, at)) m_open.push_back(std::move(sub));
}

// Closes the deepest menu first and never the root, which stays until Track clears m_open.
void MenuTracker::CloseFrom(int level) {
    while (int(m_open.size()) > std::max(level, 1)) m_open.pop_back();
}

// Only records the choice; the loop in Track sees m_done and the windows are closed after it.
void MenuTracker::Pick(const MenuItem& item) {
    m_answer = item.id;
    m_done = true;
}

int MenuTracker::Track(WindowSystem& system, const Menu& menu, Point screen_point) {
    if (menu.Empty()) return 0;
    m_system = &system;
    m_answer = 0;
    m_done = false;
    auto root = std::make_unique<MenuWindow>(menu, *this, 0);
    if (!root->Open(system, screen_point)) return 0;
    m_open.push_back(std::move(root));
    if (!system.Backend().GrabInput(m_open.front()->Handle())) {
        // Another client holds the pointer: a menu that cannot be closed
        // by a click elsewhere would trap the user.
        m_open.clear();
        return 0;
    }
    // Keys go to the menu while it is tracked, then back.
    const WindowHandle focus = system.Focus() ? system.Focus()->Handle() : 0;
    m_open.front()->SetFocus();
    // Trackers can nest: the outer one is kept here and put back after the loop.
    m_outer = g_current;
    g_current = this;
    // The last two tests end the loop if the root window disappears without a choice; the answer
    // is then 0.
    system.RunModal([this] { return m_done || m_open.empty() || !m_open.front()->IsCreated(); });
    g_current = m_outer;
    system.Backend().UngrabInput();
    m_open.clear();
    // The old focus is looked up by its handle, since that window may have been destroyed during
    // the loop.
    if (PlatformWindow* w = focus ? system.Find(focus) : nullptr) w->SetFocus();
    return m_done ? m_answer : 0;
}

int TrackPopupMenu(WindowSystem& system, const Menu& menu, Point screen_point) {
    MenuTracker tracker;
    return tracker.Track(system, menu, screen_point);
}

}  // namespace kv::platform
