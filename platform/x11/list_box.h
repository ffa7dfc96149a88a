#pragma once
// A drawn list box: one line of text per item (each with a number of its
// own, the item data), the selected item highlighted, a vertical scroll bar
// at the right once the items do not fit. A click selects; Up, Down, Page
// Up, Page Down, Home and End move the selection; the wheel scrolls three
// lines a notch; the selection is always scrolled into view.
//
// Threads: the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/platform_window.h"
#include "platform/x11/scroll_bar.h"

namespace kv::platform {

class ListBox : public PlatformWindow {
public:
    static constexpr int kBorder = 1;

    ListBox();
    ~ListBox() override;

    // The selection changed by the user (index, or -1).
    std::function<void(int index)> m_on_select;
    // Whether a click takes the focus (a drop-down's list leaves it on its box).
    bool m_take_focus = true;

    int AddString(std::string text, intptr_t data = 0);
    void ResetContent();
    int GetCount() const { return int(m_items.size()); }
    const std::string& GetText(int index) const { return m_items.at(size_t(index)).text; }
    intptr_t GetItemData(int index) const { return m_items.at(size_t(index)).data; }
    // The item whose data is data; -1 when none.
    int FindData(intptr_t data) const;
    // -1 clears; out of range is ignored. Scrolls it into view; no notice.
    void SetCurSel(int index);
    int GetCurSel() const { return m_sel; }
    int TopIndex() const { return m_top; }
    void SetTopIndex(int index);
    static int ItemHeight();
    // Items that fit whole.
    int VisibleCount() const;
    // The scroll bar (shown only while the items overflow).
    const ScrollBar& Bar() const { return *m_bar; }
    // The item under a client point; -1 when none.
    int ItemAt(Point p) const;

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    void OnMouseMove(Point point, uint32_t modifiers) override;
    void OnWheel(int delta, Point point, uint32_t modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;
    void OnSize(int width, int height) override;
    void OnFocus(bool gained) override;

    // Moves the selection by a key (Up, Down, Prior, Next, Home, End) and
    // notifies; true when the key is one of them.
    bool MoveByKey(uint32_t vk);

private:
    struct Item {
        std::string text;
        intptr_t data;
    };
    void Layout();
    void Select(int index, bool notify);
    Rect ItemsRect() const;

    std::vector<Item> m_items;
    int m_sel = -1;
    int m_top = 0;
    bool m_dragging = false;
    std::unique_ptr<ScrollBar> m_bar;
};

}  // namespace kv::platform
