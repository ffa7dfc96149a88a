#pragma once
// The insert-module menu: a tree of popups listing the module types that a
// view of one kind may hold, the module files found in the module folders,
// and (structure view) an entry that inserts a saved document as a prefab.
// The plug-in never shows it (its document is locked against editing); the
// tree and its command numbering are the contract for any editing view.
//
// The menu is kept as a plain tree (MenuNode): a toolkit menu is built
// from it item by item.
//
// GUI thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/menus/menu.h"

namespace kv {

class CContainer;
class Module_Info_List;

// One menu item: a command, a separator (empty text, command 0, no
// children) or a popup (children).
struct MenuNode {
    std::string text;
    int32_t command = 0;
    bool popup = false;
    std::vector<MenuNode> children;
};

// The first command id of the insert menu: the command of an entry is this
// + the entry's id, and a view turns commands from here to
// kInsertMenuLastCommand into "Insert Module" (index = command - this).
inline constexpr int32_t kInsertMenuFirstCommand = 32908;
inline constexpr int32_t kInsertMenuLastCommand = 34908;
// The structure view's "Prefab..." entry.
inline constexpr int32_t kInsertPrefabCommand = 32784;
// View masks: the kind of view the menu is for.
inline constexpr int32_t kInsertMaskPanel = 128;
inline constexpr int32_t kInsertMaskStructure = 256;

// Fills `menu` (its children) for a view of the mask, from the module
// database: types in registry order (not the hidden ones, flag 0x8, nor
// group "Debug", nor those that share no bit with the mask), then found
// files (a file's id counts on from the last type's index + 2; folder
// "Controls" in every view, others in the structure view only; a library
// directly in the module folder goes under "VST Plugins"). Plain items
// come first in every menu, sorted ignoring case, then the popups, also
// sorted. A group that ends with (or is) the label loses that component.
void BuildInsertMenu(MenuNode& menu, int32_t first_command, int32_t view_mask, const Module_Info_List& database);

// The context menu of an editable container's view: "&Insert" (the insert
// menu from kInsertMenuFirstCommand), a separator, "Cu&t", "&Copy",
// "&Paste" and "&Delete" with the commands the container handles. False
// (the menu untouched) when the container is not editable or no module
// database is attached.
bool BuildContainerEditMenu(MenuNode& menu, CContainer& container, int32_t view_kind);

// The tree as text, one item a line, indented two blanks per level:
// "text = command" for an item, "text >" for a popup, "-" for a separator.
std::string DescribeMenu(const MenuNode& menu);

// The tree as the menu the window layer shows: items keep their text and
// command, popups become sub-menus, separators stay separators.
platform::Menu ToMenu(const MenuNode& menu);

}  // namespace kv
