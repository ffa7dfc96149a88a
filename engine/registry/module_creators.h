#pragma once
// Creators of the built-in module types' units and document objects, bound
// by class name.
//
// The built-in type table (module_type_table.h) names, for each row, the
// unit class and the document class its type makes; it includes no module
// header. Each family of module types binds its classes' creators here
// through one registration function of its own folder, and the one list
// above everything (builtin/) calls those functions once at start-up,
// before the module database reads the table. A class nobody binds makes
// nothing: its creator answers null, so its types make no unit (or no
// document object) until the class lands, and every row naming the class
// switches on when its family binds it.
#include <map>
#include <string>
#include <string_view>

#include "engine/registry/module_info.h"

namespace kv {

class ModuleCreators {
public:
    // Binds a class's creator; a second binding of a name replaces the first.
    void BindUnit(std::string_view unit_class, unit_creator create);
    void BindDoc(std::string_view doc_class, doc_creator create);

    // The creator bound to the class, or one that answers null when the
    // class is not bound. Null for a null name: the type has no unit (panel
    // decorations, wires).
    unit_creator UnitCreator(const char* unit_class) const;
    doc_creator DocCreator(const char* doc_class) const;

    bool IsUnitBound(std::string_view unit_class) const;
    bool IsDocBound(std::string_view doc_class) const;

private:
    std::map<std::string, unit_creator, std::less<>> m_units;
    std::map<std::string, doc_creator, std::less<>> m_docs;
};

// The bindings of this library copy. Written only by the registration at
// start-up (builtin/, under a once-flag), read-only afterwards.
ModuleCreators& BuiltInCreators();

}  // namespace kv
