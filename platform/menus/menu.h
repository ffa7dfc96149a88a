#pragma once
// A menu as plain data: what document objects put into a context menu and
// what the window layer shows and tracks. No window system is needed to
// build one, so document code fills menus without the GUI.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::platform {

class Menu;

struct MenuItem {
    int32_t id = 0;     // the command the item answers; 0 for separators and sub-menus
    std::string text;   // as stored (Windows-1252); '&' marks the access key, "&&" is '&'
    bool checked = false;
    bool disabled = false;
    bool separator = false;
    std::vector<Menu> sub_menu;  // one entry when the item opens a sub-menu

    bool HasSubMenu() const { return !sub_menu.empty(); }
    const Menu& SubMenu() const { return sub_menu.front(); }
    Menu& SubMenu() { return sub_menu.front(); }
};

class Menu {
public:
    // The item added, to set its flags.
    MenuItem& Append(int32_t id, std::string text, bool checked = false, bool disabled = false);
    void AppendSeparator();
    // A sub-menu item; the returned menu is filled in place.
    Menu& AppendSubMenu(std::string text);

    const std::vector<MenuItem>& Items() const { return m_items; }
    std::vector<MenuItem>& Items() { return m_items; }
    size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    void Clear() { m_items.clear(); }

    // The item with this command, searched through the sub-menus; null when none.
    const MenuItem* FindId(int32_t id) const;
    // True when an enabled item (in any sub-menu) answers this command:
    // what a tracked menu may return.
    bool CanAnswer(int32_t id) const;
    // The tree as text, one item a line, two blanks per level:
    // "text = id" (" [x]" when checked, " (disabled)"), "text >" for a
    // sub-menu, "-" for a separator.
    std::string Describe() const;

private:
    void DescribeInto(std::string& out, int depth) const;

    std::vector<MenuItem> m_items;
};

// The item text as shown: '&' markers removed ("&&" gives '&'), and the
// access key's position in the shown text (or -1).
std::string MenuDisplayText(const std::string& text, int* access_index = nullptr);

}  // namespace kv::platform
