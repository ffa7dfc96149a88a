/*
 * Builds a menu as a tree of items, looks items up by id and prints the tree as text. Lookups and
 * printing walk the items in order and recurse into sub menus; an item that has one acts purely as
 * a branch, so its own id is never compared. Label text is stored raw, and its '&' marks are
 * resolved separately.
 */
#include "platform/menus/menu.h"

namespace kv::platform {

MenuItem& Menu::Append(int32_t id, std::string text, bool checked, bool disabled) {
    MenuItem item;
    item.id = id;
    item.text = std::move(text);
    item.checked = checked;
    item.disabled = disabled;
    m_items.push_back(std::move(item));
    return m_items.back();
}

void Menu::AppendSeparator() {
    MenuItem item;
    item.separator = true;
    m_items.push_back(std::move(item));
}

Menu& Menu::AppendSubMenu(std::string text) {
    MenuItem item;
    item.text = std::move(text);
    item.sub_menu.emplace_back();
    m_items.push_back(std::move(item));
    // Taken from the stored item, since the local one has been moved from.
    return m_items.back().SubMenu();
}

// Depth first, so the first of several equal ids wins; disabled items are found too.
const MenuItem* Menu::FindId(int32_t id) const {
    for (const MenuItem& item : m_items) {
        if (item.HasSubMenu()) {
            if (const MenuItem* found = item.SubMenu().FindId(id)) return found;
        } else if (!item.separator && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

bool Menu::CanAnswer(int32_t id) const {
    if (id == 0) return false;
    for (const MenuItem& item : m_items) {
        // Skipping here also rules out everything inside a disabled sub menu.
        if (item.disabled) continue;
        if (item.HasSubMenu()) {
            if (item.SubMenu().CanAnswer(id)) return true;
        } else if (!item.separator && item.id == id) {
            return true;
        }
    }
    return false;
}

std::string Menu::Describe() const {
    std::string out;
    DescribeInto(out, 0);
    return out;
}

// Each level indents by two spaces: a checked "Open" with id 5 under "File" prints "File >", then
// "  Open = 5 [x]".
void Menu::DescribeInto(std::string& out, int depth) const {
    for (const MenuItem& item : m_items) {
        out.append(size_t(depth) * 2, ' ');
        if (item.separator) {
            out += "-\n";
        } else if (item.HasSubMenu()) {
            out += item.text + " >\n";
            item.SubMenu().DescribeInto(out, depth + 1);
        } else {
            out += item.text + " = " + std::to_string(item.id);
            if (item.checked) out += " [x]";
            if (item.disabled) out += " (disabled)";
            out += '\n';
        }
    }
}

std::string MenuDisplayText(const std::string& text, int* access_index) {
    std::string shown;
    shown.reserve(text.size());
    int access = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        // "&Save && &Quit" shows as "Save & Quit" with access index 0: the first mark wins, a
        // doubled one gives a literal '&', and a trailing one is kept.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && access < 0) access = int(shown.size());
        }
        shown += text[i];
    }
    if (access_index) *access_index = access;
    return shown;
}

}  // namespace kv::platform
