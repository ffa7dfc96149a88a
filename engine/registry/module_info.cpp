/*
 * Implements a module type as a record of texts, ids and two creator functions. Names and groups
 * come from the built-in string resources when an id is set and from the stored text otherwise,
 * while units and document objects come from the creators, a missing creator giving null.
 * FillPinList has to run after construction before GetPins and MakesUnits tell anything about the
 * type.
 */
#include "engine/registry/module_info.h"

#include <memory>
#include <utility>

#include "engine/core/ug_base.h"

namespace kv {

namespace {

struct string_resource {
    int32_t id;
    const char* text;
};

// The string resources built into the plug-in. 32823 exists and is empty:
// the "8 Stage Env" type shows an empty display name.
constexpr string_resource kStringResources[] = {
    {32819, "Oscillator"},
    {32820, "Waveform"},
    {32821, "ADSR"},
    {32822, "Phase Dist Osc"},
    {32823, ""},
    {32825, "Soundfont Osc"},
};

// Resources were read through a buffer of 100 characters.
constexpr size_t kMaxResourceChars = 99;

}  // namespace

std::string LoadResourceString(int32_t id) {
    for (const string_resource& r : kStringResources) {
        if (r.id == id) {
            std::string text(r.text);
            if (text.size() > kMaxResourceChars) text.resize(kMaxResourceChars);
            return text;
        }
    }
    return {};
}

Module_Info::Module_Info(std::string name, std::string group, int32_t name_string_id,
                         int32_t group_string_id, doc_creator create_doc,
                         unit_creator create_unit, int32_t flags, std::string about,
                         int32_t type_index)
    : m_create_unit(create_unit),
      m_create_doc(create_doc),
      m_type_index(type_index),
      m_flags(flags),
      m_name_string_id(name_string_id),
      m_group_string_id(group_string_id),
      m_group(std::move(group)),
      m_name(std::move(name)),
      m_about(std::move(about)) {}

Module_Info::~Module_Info() = default;

std::string Module_Info::GetId() const { return "BI" + std::to_string(m_type_index); }

ug_base* Module_Info::CreateUnit() { return m_create_unit ? m_create_unit() : nullptr; }

CDocOb* Module_Info::CreateDocObject() { return m_create_doc ? m_create_doc(this) : nullptr; }

std::string Module_Info::GetName() const {
    // A non-zero id decides alone: id 32823 gives an empty name, and so does an id without a
    // resource, with no return to the stored name.
    return m_name_string_id != 0 ? LoadResourceString(m_name_string_id) : m_name;
}

std::string Module_Info::GetMenuGroup() const {
    return m_group_string_id != 0 ? LoadResourceString(m_group_string_id) : m_group;
}

void Module_Info::FillPinList() {
    // The unit exists only to list its pins and is destroyed on return. CreateUnit is virtual, so
    // a derived type can supply its own unit here.
    std::unique_ptr<ug_base> unit(CreateUnit());
    m_makes_units = unit != nullptr;
    if (unit) unit->ListInterface(m_pins);
}

}  // namespace kv
