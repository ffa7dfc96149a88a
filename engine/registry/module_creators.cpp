/*
 * Maps class names to the functions that create units and document objects, in two independent
 * maps that the binding calls fill and the registration of the type table later reads. A lookup
 * hands out the function pointer itself, so a binding made after that lookup does not reach types
 * already built.
 */
#include "engine/registry/module_creators.h"

namespace kv {

namespace {

ug_base* UnboundUnit() { return nullptr; }
CDocOb* UnboundDoc(Module_Info*) { return nullptr; }

}  // namespace

void ModuleCreators::BindUnit(std::string_view unit_class, unit_creator create) {
    m_units[std::string(unit_class)] = create;
}

void ModuleCreators::BindDoc(std::string_view doc_class, doc_creator create) {
    m_docs[std::string(doc_class)] = create;
}

unit_creator ModuleCreators::UnitCreator(const char* unit_class) const {
    if (!unit_class) return nullptr;
    auto it = m_units.find(std::string_view(unit_class));
    // A class bound to a null creator is treated like an unbound one here, though IsUnitBound
    // still answers true for it.
    return it != m_units.end() && it->second ? it->second : &UnboundUnit;
}

doc_creator ModuleCreators::DocCreator(const char* doc_class) const {
    if (!doc_class) return nullptr;
    auto it = m_docs.find(std::string_view(doc_class));
    return it != m_docs.end() && it->second ? it->second : &UnboundDoc;
}

bool ModuleCreators::IsUnitBound(std::string_view unit_class) const { return m_units.contains(unit_class); }

bool ModuleCreators::IsDocBound(std::string_view doc_class) const { return m_docs.contains(doc_class); }

ModuleCreators& BuiltInCreators() {
    static ModuleCreators creators;
    return creators;
}

}  // namespace kv
