#pragma once
// A module type: everything known about one kind of module before any
// instance exists: its stored name, menu group, flags, pin list and the two
// functions that make an instance's document object and running unit.
// Types live in the module database (Module_Info_List), which owns them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"

namespace kv {

class ug_base;
class CDocOb;
class Module_Info;

// Makes a new, not yet set-up unit of one class; null when allocation fails.
using unit_creator = ug_base* (*)();
// Makes a new document object of one class for the given type; null when
// allocation fails.
using doc_creator = CDocOb* (*)(Module_Info* type);

// The flags of a type. Three bits have no name and nothing tests them: 0x1
// ("Container"), 0x2 ("Container", "IO Mod") and 0x400 ("MIDI Automator").
enum module_flags : int32_t {
    MTF_IO = 0x4,             // a container's IO module
    MTF_HIDDEN = 0x8,         // never offered by the insert-module menu
    MTF_NOTE_SOURCE = 0x20,   // a container's note source
    MTF_PANEL = 0x80,         // shown in the panel view (view kind 128)
    MTF_STRUCTURE = 0x100,    // shown in the structure view (view kind 256)
};

// The plug-in's string resources: the text of a resource id, at most 99
// characters; "" for an id without a resource. Any thread.
std::string LoadResourceString(int32_t id);

class Module_Info {
public:
    // The pin list starts empty (FillPinList fills it).
    Module_Info(std::string name, std::string group, int32_t name_string_id,
                int32_t group_string_id, doc_creator create_doc, unit_creator create_unit,
                int32_t flags, std::string about, int32_t type_index);
    virtual ~Module_Info();
    Module_Info(const Module_Info&) = delete;
    Module_Info& operator=(const Module_Info&) = delete;

    // The identifier documents store for the type: "BI" and the type index
    // for a built-in type. Types served by module files answer their own id.
    virtual std::string GetId() const;
    // A new unit of the type, not set up; null when the type makes no unit.
    // A constructor's exception passes to the caller.
    virtual ug_base* CreateUnit();

    // A new document object of the type; null when the type's document class
    // is not available or allocation fails.
    CDocOb* CreateDocObject();

    // The display name: the name string resource when the type has one
    // (possibly ""), else the stored name.
    std::string GetName() const;
    // The menu group, by the same rule with the group string id.
    std::string GetMenuGroup() const;
    // The stored name: the key of the database's lookups by name.
    const std::string& GetStoredName() const { return m_name; }
    const std::string& GetAbout() const { return m_about; }

    // Makes a temporary unit and lets it list its pins into the type's pin
    // list. A type without a unit keeps an empty list.
    void FillPinList();
    const std::vector<InterfaceObject>& GetPins() const { return m_pins; }
    std::vector<InterfaceObject>& Pins() { return m_pins; }

    // True when the type names a unit creator (its unit class may still
    // answer no unit while that class is not built into the plug-in).
    bool HasUnitCreator() const { return m_create_unit != nullptr; }
    unit_creator GetUnitCreator() const { return m_create_unit; }
    // True when the type's unit creator made a unit as the pin list was
    // filled; false for a type without a unit creator, one whose unit class
    // is not built into the plug-in yet, and before FillPinList.
    bool MakesUnits() const { return m_makes_units; }
    doc_creator GetDocCreator() const { return m_create_doc; }

    int32_t GetTypeIndex() const { return m_type_index; }
    int32_t GetFlags() const { return m_flags; }
    int32_t GetNameStringId() const { return m_name_string_id; }
    int32_t GetGroupStringId() const { return m_group_string_id; }

protected:
    friend class Module_Info_List;  // sets the type index when appending

    unit_creator m_create_unit;
    doc_creator m_create_doc;
    int32_t m_type_index;
    int32_t m_flags;
    int32_t m_name_string_id;
    int32_t m_group_string_id;
    bool m_makes_units = false;
    std::vector<InterfaceObject> m_pins;
    std::string m_group;
    std::string m_name;
    std::string m_about;
};

}  // namespace kv
