/*
 * Keeps one side per class name and finds it by name or through an object's runtime class. The
 * pointers handed out point into the map, whose entries stay in place when others are added.
 */
#include "gui/panel_sides/panel_side_registry.h"

#include "document/model/doc_ob.h"

namespace kv {

void PanelSideRegistry::Add(std::string_view class_name, const PanelSide& side) {
    m_sides.insert_or_assign(std::string(class_name), side);
}

const PanelSide* PanelSideRegistry::Find(std::string_view class_name) const {
    const auto found = m_sides.find(class_name);
    return found == m_sides.end() ? nullptr : &found->second;
}

const PanelSide* PanelSideRegistry::FindFor(const CDocOb& object) const {
    const RuntimeClass* cls = object.GetRuntimeClass();
    return cls ? Find(cls->m_name) : nullptr;
}

PanelSideRegistry& GetPanelSides() {
    static PanelSideRegistry sides;
    return sides;
}

}  // namespace kv
