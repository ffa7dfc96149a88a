#pragma once
// A drawn drop-down list: a box showing the selected item's text with an
// arrow button at its right; a click (or Alt+Down, F4) opens the list in a
// popup under the box, kDropHeight pixels high, scrolling when the items do
// not fit. A click on an item selects it and closes the list; Enter takes
// the highlighted item, Escape closes without a change; Up and Down change
// the selection directly while the list is closed. The focus stays on the
// box, so clicking elsewhere in our windows closes the list too.
//
// Threads: the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/x11/list_box.h"
#include "platform/x11/platform_window.h"

namespace kv::platform {

class DropDownList : public PlatformWindow {
public:
    static constexpr int kDropHeight = 100;

    DropDownList();
    ~DropDownList() override;

    // The text's font (not owned; it must outlive its use here); null: the
    // dialog font.
    const Font* m_font = nullptr;
    // The selection changed by the user (index).
    std::function<void(int index)> m_on_select;

    int AddString(std::string text, intptr_t data = 0);
    void ResetContent();
    int GetCount() const { return int(m_items.size()); }
    intptr_t GetItemData(int index) const { return m_items.at(size_t(index)).data; }
    const std::string& GetText(int index) const { return m_items.at(size_t(index)).text; }
    int FindData(intptr_t data) const;
    void SetCurSel(int index);
    int GetCurSel() const { return m_sel; }

    void ShowDropDown(bool show);
    bool IsDroppedDown() const;
    // The open list (null when closed).
    ListBox* DroppedList() const;

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;
    void OnFocus(bool gained) override;

private:
    class Popup;
    struct Item {
        std::string text;
        intptr_t data;
    };
    void Pick(int index);

    std::vector<Item> m_items;
    int m_sel = -1;
    // Destroyed on the server when closed, freed when opened again or with
    // the box: the list's own click handler closes it.
    std::unique_ptr<Popup> m_popup;
    bool m_moving_by_key = false;
};

}  // namespace kv::platform
