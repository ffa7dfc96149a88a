#pragma once
// Run-time classes of the objects that documents store: each stored class
// has a name (the text written into documents), a schema number and a
// factory, so the archive can write an object under its class and create an
// object of the right class when it reads one back.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kv {

class Archive;
class Serializable;

struct RuntimeClass {
    // The class name as stored in documents, byte for byte.
    std::string_view m_name;
    // The schema written with the class; 0..0xFFFF.
    std::uint16_t m_schema = 1;
    // A versionable class accepts a stored object of any schema (the archive
    // remembers the stored one, see Archive::GetObjectSchema); any other class
    // refuses a schema different from its own.
    bool m_versionable = false;
    // Makes an empty object for the archive to read into; null for a class
    // that the archive cannot create (an abstract base).
    Serializable* (*m_create)() = nullptr;
    // The stored class this one derives from; null at the top.
    const RuntimeClass* m_base = nullptr;

    bool IsDerivedFrom(const RuntimeClass* base) const;
};

// The factory that RuntimeClass::m_create points at for a class that the
// archive may create.
template <class T>
Serializable* CreateSerializable() {
    return new T();
}

// The base of every object that an archive stores. A stored class declares
//     static const RuntimeClass s_class;
//     const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
// and its Serialize writes its base class's record first, then its own.
class Serializable {
public:
    virtual ~Serializable() = default;

    virtual const RuntimeClass* GetRuntimeClass() const = 0;
    // Writes the record when the archive stores, reads it when it loads.
    virtual void Serialize(Archive& ar) = 0;
    // Called on every object that a failed read created, before the archive
    // deletes them all: forget, without deleting or notifying, every pointer
    // to another object (children, plugs, wires, partners, the container),
    // since each of those is deleted by the archive too.
    virtual void OnLoadAborted() {}

    bool IsKindOf(const RuntimeClass* cls) const;

    // Not creatable; the root of every stored class.
    static const RuntimeClass s_class;
};

// The stored classes an archive may create when it reads, by exact name.
class ClassRegistry {
public:
    // Adds a class; a second class of the same name replaces the first.
    void Add(const RuntimeClass* cls);
    const RuntimeClass* Find(std::string_view name) const;

private:
    std::map<std::string, const RuntimeClass*, std::less<>> m_classes;
};

}  // namespace kv
