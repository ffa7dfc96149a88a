/*
 * Builds the insert menu as a tree of MenuNode values, so it can be sorted, printed as text or
 * turned into a toolkit menu by separate walks. BuildInsertMenu first gathers candidates from the
 * module database, then places them one at a time, opening popups along each group path and
 * inserting the label at its sorted place. Ids are given out during gathering, so neither sorting
 * nor grouping changes a command. BuildContainerEditMenu wraps that tree in a container's context
 * menu.
 */
#include "document/app/insert_menu.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/conversions.h"
#include "document/containers/container.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"

namespace kv {

namespace {

// A menu entry waiting to be placed; the id is an offset that gets first_command added on
// insertion.
struct menuinfo {
    std::string label;
    std::string group;  // components separated by '\'; "" for the top level
    int32_t id = 0;
};

// Byte-wise comparison of the ASCII-lower-cased texts: <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters: tolower is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    // With a common prefix the shorter text sorts first, so "Gain" comes before "Gain 2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

// Empty components are dropped, so "A\\B\" with doubled or trailing separators still gives A and
// B, and an empty group gives no components, which leaves the entry at the top level.
std::vector<std::string> SplitGroup(const std::string& group) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= group.size()) {
        const std::size_t end = group.find('\\', start);
        const std::string part = group.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Enters the popup of that text (exact case), made at its sorted place
// when there is none.
MenuNode& EnterPopup(MenuNode& menu, const std::string& component) {
    std::size_t mark = menu.children.size();
    bool marked = false;
    for (std::size_t i = 0; i < menu.children.size(); ++i) {
        MenuNode& item = menu.children[i];
        if (!item.popup) continue;
        if (item.text == component) return item;
        // The scan goes on after the place is found, because an exact match may still follow. A
        // popup differing only in case is no match; the new one goes after it.
        if (!marked && CompareNoCase(item.text, component) > 0) {
            mark = i;
            marked = true;
        }
    }
    MenuNode popup;
    popup.text = component;
    popup.popup = true;
    // The reference points into the vector, so it holds only until this menu's children change
    // again.
    auto it = menu.children.insert(menu.children.begin() + static_cast<std::ptrdiff_t>(mark), std::move(popup));
    return *it;
}

void InsertItem(MenuNode& menu, const std::string& label, int32_t command) {
    std::size_t place = menu.children.size();
    for (std::size_t i = 0; i < menu.children.size(); ++i) {
        const MenuNode& item = menu.children[i];
        // Stopping at the first popup keeps plain items ahead of popups; the strict comparison
        // leaves equal labels in order of arrival.
        if (item.popup || CompareNoCase(item.text, label) > 0) {
            place = i;
            break;
        }
    }
    MenuNode node;
    node.text = label;
    node.command = command;
    menu.children.insert(menu.children.begin() + static_cast<std::ptrdiff_t>(place), std::move(node));
}

void Describe(const MenuNode& menu, int depth, std::string& out) {
    for (const MenuNode& item : menu.children) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        if (item.popup) {
            out += item.text + " >\n";
            Describe(item, depth + 1, out);
        } else if (item.text.empty() && item.command == 0) {
            out += "-\n";
        } else {
            out += item.text + " = " + std::to_string(item.command) + "\n";
        }
    }
}

}  // namespace

void BuildInsertMenu(MenuNode& menu, int32_t first_command, int32_t view_mask, const Module_Info_List& database) {
    std::vector<menuinfo> candidates;
    int32_t last_type_index = -1;
    for (int32_t i = 0; i < database.TypeCount(); ++i) {
        const Module_Info* type = database.GetType(i);
        // Taken before the filters, so a skipped type still counts towards where the file ids
        // begin.
        last_type_index = type->GetTypeIndex();
        const int32_t flags = type->GetFlags();
        if (flags & MTF_HIDDEN) continue;
        const std::string group = type->GetMenuGroup();
        if (group == "Debug") continue;
        if ((flags & view_mask) == 0) continue;
        candidates.push_back({type->GetName(), group, last_type_index});
    }

    // If the last type has index 41, this gives 42 and the first file gets 43; with no types the
    // first file gets 1.
    int32_t counter = last_type_index + 1;
    for (const std::string& found : database.GetFoundFiles()) {
        // Counted before a file can be skipped, so its id is the same in every view.
        ++counter;
        std::string name = UnderscoresToSpaces(found);
        std::replace(name.begin(), name.end(), '/', '\\');
        const std::size_t slash = name.rfind('\\');
        std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        while (!folder.empty() && folder.front() == '\\') folder.erase(0, 1);
        const std::string extension = file.size() >= 3 ? file.substr(file.size() - 3) : file;
        // Cuts a dot and three-letter extension: "Synths/Bass/Bass.dll" gives label "Bass" and
        // folder "Synths\Bass".
        const std::string label = file.size() >= 4 ? file.substr(0, file.size() - 4) : std::string();
        if (extension == "dll" && folder.empty()) folder = "VST Plugins";
        if (folder != "Controls" && !(view_mask & kInsertMaskStructure)) continue;
        candidates.push_back({label, folder, counter});
    }

    // Added before the candidates, so InsertItem sorts them around it. Its command is absolute,
    // not offset by first_command.
    if (view_mask & kInsertMaskStructure) {
        MenuNode prefab;
        prefab.text = "Prefab...";
        prefab.command = kInsertPrefabCommand;
        menu.children.push_back(std::move(prefab));
    }

    for (const menuinfo& candidate : candidates) {
        std::string group = candidate.group;
        // A file in a folder of its own name sits in the folder's parent.
        const std::string tail = "\\" + candidate.label;
        // The leading '\' in the tail makes only a whole component match: for label "Bass",
        // "Synths\Bass" becomes "Synths", while "Synths\SubBass" stays.
        if (group.size() >= tail.size() && EqualsNoCase(std::string_view(group).substr(group.size() - tail.size()), tail))
            group.erase(group.size() - tail.size());
        else if (EqualsNoCase(group, candidate.label))
            group.clear();
        MenuNode* current = &menu;
        for (const std::string& component : SplitGroup(group)) current = &EnterPopup(*current, component);
        InsertItem(*current, candidate.label, first_command + candidate.id);
    }
}

bool BuildContainerEditMenu(MenuNode& menu, CContainer& container, int32_t view_kind) {
    Module_Info_List* database = GetModuleDatabase();
    // Checked before anything is appended, which is what leaves the menu untouched on failure.
    if (!database || !container.IsEditable()) return false;
    MenuNode insert;
    insert.text = "&Insert";
    insert.popup = true;
    BuildInsertMenu(insert, kInsertMenuFirstCommand, view_kind, *database);
    menu.children.push_back(std::move(insert));
    // A default node has empty text and command 0, which Describe and FillMenu both take as a
    // separator.
    menu.children.push_back(MenuNode{});
    menu.children.push_back(MenuNode{"Cu&t", CContainer::CMD_CUT, false, {}});
    menu.children.push_back(MenuNode{"&Copy", CContainer::CMD_COPY, false, {}});
    menu.children.push_back(MenuNode{"&Paste", CContainer::CMD_PASTE, false, {}});
    menu.children.push_back(MenuNode{"&Delete", CContainer::CMD_DELETE, false, {}});
    return true;
}

std::string DescribeMenu(const MenuNode& menu) {
    std::string out;
    Describe(menu, 0, out);
    return out;
}

namespace {

void FillMenu(platform::Menu& out, const MenuNode& node) {
    for (const MenuNode& child : node.children) {
        // Popups are tested first, so one with empty text is not mistaken for a separator.
        if (child.popup) {
            FillMenu(out.AppendSubMenu(child.text), child);
        } else if (child.text.empty() && child.command == 0) {
            out.AppendSeparator();
        } else {
            out.Append(child.command, child.text);
        }
    }
}

}  // namespace

platform::Menu ToMenu(const MenuNode& menu) {
    platform::Menu out;
    FillMenu(out, menu);
    return out;
}

}  // namespace kv
