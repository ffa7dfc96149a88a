/*
 * Holds text items with one selected index, drawn as a closed box, and opens them in a popup
 * window whose list box is filled from the items each time. A click or Enter in the open list ends
 * in Pick, which closes the popup before it reports a change; arrow keys on the closed box change
 * the index and report it directly. SetCurSel and ResetContent change the selection without a
 * notice. The Popup object outlives its window, so a closed list is recognised by IsCreated and
 * not by the pointer alone.
 */
#include "platform/x11/drop_down_list.h"

#include <algorithm>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"
#include "platform/x11/window_system.h"

namespace kv::platform {

// The open list: a popup window filled by a list box.
class DropDownList::Popup : public PlatformWindow {
public:
    ListBox m_list;
    // Takes the list's window down while the popup is still whole; as a member, m_list is gone
    // before the base destructor runs.
    ~Popup() override { m_list.Destroy(); }
};

// Defined here, like the destructor, because unique_ptr needs the complete Popup, which the header
// only declares.
DropDownList::DropDownList() = default;

DropDownList::~DropDownList() { m_popup.reset(); }

int DropDownList::AddString(std::string text, intptr_t data) {
    m_items.push_back({std::move(text), data});
    return int(m_items.size()) - 1;
}

void DropDownList::ResetContent() {
    // Closed first, since the open list's rows were numbered from m_items and would no longer
    // match.
    ShowDropDown(false);
    m_items.clear();
    m_sel = -1;
    Invalidate();
}

int DropDownList::FindData(intptr_t data) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].data == data) return int(i);
    return -1;
}

void DropDownList::SetCurSel(int index) {
    // -1 is accepted and clears the selection; other indexes out of range leave it as it was.
    if (index < -1 || index >= GetCount()) return;
    m_sel = index;
    Invalidate();
}

bool DropDownList::IsDroppedDown() const { return m_popup && m_popup->IsCreated(); }

ListBox* DropDownList::DroppedList() const { return IsDroppedDown() ? &m_popup->m_list : nullptr; }

void DropDownList::ShowDropDown(bool show) {
    // Past this line a false show means the list is open, so m_popup is not null below.
    if (show == IsDroppedDown()) return;
    if (!show) {
        // Only the window goes. On a click this runs inside the list's own callback, which freeing
        // the Popup would destroy in mid-call.
        m_popup->Destroy();
        Invalidate();
        return;
    }
    if (!System()) return;
    WindowSystem& system = *System();
    // The popup hangs from the box's lower left corner. With that corner at (10, 40) in the host,
    // the host at (100, 200) and a box 120 wide, the popup spans (110, 240) to (230, 340).
    const Point host = ToHost({0, WindowRect().Height()});
    const Point origin = system.HostOrigin();
    const Rect screen{origin.x + host.x, origin.y + host.y, origin.x + host.x + WindowRect().Width(),
                      origin.y + host.y + kDropHeight};
    m_popup = std::make_unique<Popup>();
    if (!m_popup->CreateTopLevel(system, screen, WindowBackend::TopLevel::Popup, "")) return;
    ListBox& list = m_popup->m_list;
    list.m_take_focus = false;
    if (!list.Create(system, m_popup.get(), m_popup->ClientRect())) {
        m_popup->Destroy();
        return;
    }
    for (const Item& item : m_items) list.AddString(item.text, item.data);
    // Set before the callback is attached, so the initial highlight cannot count as a pick.
    list.SetCurSel(m_sel);
    // A click picks; the keys only move the highlight until Enter.
    list.m_on_select = [this](int index) {
        if (!m_moving_by_key) Pick(index);
    };
    Invalidate();
}

// Closes the list even when nothing changes: Enter without a highlight passes -1, and picking the
// current item again sends no notice.
void DropDownList::Pick(int index) {
    ShowDropDown(false);
    if (index < 0 || index >= GetCount() || index == m_sel) return;
    m_sel = index;
    Invalidate();
    // Called through a copy, so a handler that assigns a new m_on_select does not destroy the
    // function being run.
    std::function<void(int)> notify = m_on_select;
    if (notify) notify(index);
}

void DropDownList::OnButtonDown(int button, Point, uint32_t) {
    if (button != 1) return;
    SetFocus();
    ShowDropDown(!IsDroppedDown());
}

bool DropDownList::OnKeyDown(const KeyEvent& key) {
    // Function key codes are consecutive, so this is F4. Tested before the open-list branch so
    // that the same keys also close the list.
    if ((key.vk == VK_DOWN && key.Alt()) || key.vk == VK_F1 + 3) {
        ShowDropDown(!IsDroppedDown());
        return true;
    }
    if (ListBox* list = DroppedList()) {
        if (key.vk == VK_RETURN) {
            Pick(list->GetCurSel());
            return true;
        }
        if (key.vk == VK_ESCAPE) {
            ShowDropDown(false);
            return true;
        }
        // While this is set the list's callback skips Pick, so moving the highlight does not close
        // the list.
        m_moving_by_key = true;
        const bool used = list->MoveByKey(key.vk);
        m_moving_by_key = false;
        return used;
    }
    // Closed: the arrows change the selection at once.
    int to = m_sel;
    switch (key.vk) {
        case VK_UP:
        case VK_LEFT: to = std::max(0, m_sel - 1); break;
        case VK_DOWN:
        case VK_RIGHT: to = m_sel + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = GetCount() - 1; break;
        default: return false;
    }
    // With 3 items and index 2, Down gives 3, is cut to 2 and sends no notice. An empty list gives
    // -1, which the next test rejects.
    to = std::min(to, GetCount() - 1);
    if (to >= 0 && to != m_sel) {
        m_sel = to;
        Invalidate();
        std::function<void(int)> notify = m_on_select;
        if (notify) notify(to);
    }
    return true;
}

void DropDownList::OnFocus(bool gained) {
    if (!gained) ShowDropDown(false);
    Invalidate();
}

void DropDownList::OnPaint(Canvas& canvas, const Rect&) {
    Rect r = ClientRect();
    canvas.FillSolidRect(r, GetSysColor(COLOR_WINDOW));
    canvas.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    const Rect button{std::max(r.left, r.right - arrow), r.top, r.right, r.bottom};
    canvas.DrawFrameControl(button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (IsDroppedDown() ? DFCS_PUSHED : 0));
    Rect text{r.left + 1, r.top + 1, button.left - 1, r.bottom - 1};
    if (HasFocus() && !IsDroppedDown()) {
        canvas.FillSolidRect(text, GetSysColor(COLOR_HIGHLIGHT));
        canvas.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        canvas.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    }
    // A selection other than -1 is a valid index: every setter checks the range, and ResetContent
    // clears it with the items.
    if (m_sel >= 0) {
        canvas.SelectFont(m_font != nullptr ? m_font : &DialogFont());
        canvas.SetBkMode(TRANSPARENT);
        Rect t = text.Inflate(-2, 0);
        canvas.DrawText(m_items[size_t(m_sel)].text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (HasFocus()) canvas.DrawFocusRect(text);
}

}  // namespace kv::platform
