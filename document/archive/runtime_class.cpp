/*
 * Answers whether a stored object belongs to a class by walking the chain of base descriptors, and
 * keeps the name lookup that gives an archive the class to create.
 */
#include "document/archive/runtime_class.h"

namespace kv {

// A class counts as derived from itself; a null base gives false.
bool RuntimeClass::IsDerivedFrom(const RuntimeClass* base) const {
    for (const RuntimeClass* cls = this; cls != nullptr; cls = cls->m_base) {
        if (cls == base) {
            return true;
        }
    }
    return false;
}

const RuntimeClass Serializable::s_class{"Serializable", 1, false, nullptr, nullptr};

bool Serializable::IsKindOf(const RuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

void ClassRegistry::Add(const RuntimeClass* cls) {
    m_classes[std::string(cls->m_name)] = cls;
}

const RuntimeClass* ClassRegistry::Find(std::string_view name) const {
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second;
}

}  // namespace kv
