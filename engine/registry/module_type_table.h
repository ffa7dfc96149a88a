#pragma once
// The built-in module types: one constant table that the module database
// registers at start-up.
//
// A row's position is its type index, and documents store a built-in type
// as "BI" and that index, so no row may ever move, be removed or be put in
// between: new built-in types can only go at the end, before "***".
//
// Every row names its document class and its unit class; the creators
// behind those names are bound by the module families' registration
// functions (module_creators.h). A class that no family binds yet makes
// nothing: its types make no unit (and no document object) until the class
// lands. Switching a class on is one line in its family's registration
// function, for example
//     creators.BindUnit("ug_vca", &ug_vca::CreateInstance);
// which switches on every row that names the class at once. Rows never
// change for it.
#include <cstdint>

#include "engine/registry/module_info.h"

namespace kv {

// One row of the type table, fields in registration order.
struct module_type_entry {
    const char* name;          // the stored name; "***" ends the table
    const char* group_text;    // menu group when group_string_id is 0
    int32_t name_string_id;    // string resource of the display name; 0 none
    int32_t group_string_id;   // string resource of the menu group; 0 none
    const char* doc_class;     // the document class its objects are made of
    const char* unit_class;    // null: the type has no unit (panel decorations, wires)
    int32_t flags;             // module_flags
    const char* about_text;
};

// Number of built-in types; the table holds one more row, "***".
constexpr int32_t kBuiltInTypeCount = 126;
// The name of the row that ends the table.
inline constexpr const char* kTypeTableEnd = "***";

// The table: kBuiltInTypeCount rows, then the "***" row.
const module_type_entry* BuiltInTypeTable();

}  // namespace kv
