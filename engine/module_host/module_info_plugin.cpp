#include "engine/module_host/module_info_plugin.h"

#include <cstring>
#include <utility>

#include "engine/module_host/classic_module_abi.h"
#include "engine/module_host/ug_plugin.h"
#include "engine/registry/module_creators.h"
#include "platform/dl/library_loader.h"
#include "platform/messages/message_sink.h"

namespace kv {

Module_Info_Plugin::Module_Info_Plugin(std::string file_path, std::string name, std::string group,
                                       int32_t type_flags, std::string about, int32_t type_index)
    : Module_Info(std::move(name), std::move(group), 0, 0, BuiltInCreators().DocCreator("CPlugin"), &ug_plugin::CreateInstance,
                  type_flags, std::move(about), type_index),
      m_file_path(std::move(file_path)) {
    QueryModule();
    FreeModuleFile();
}

Module_Info_Plugin::~Module_Info_Plugin() { FreeModuleFile(); }

bool Module_Info_Plugin::LoadModuleFile() {
    if (m_library) return true;
    std::string reason;
    m_library = platform::LoadedLibrary::Open(m_file_path, &reason);
    if (!m_library) platform::MessageBox("Can't load KV Plugin(" + reason + "). (" + m_file_path + ").");
    return m_library != nullptr;
}

void Module_Info_Plugin::FreeModuleFile() { m_library.reset(); }

void Module_Info_Plugin::Reload() {
    FreeModuleFile();
    QueryModule();
}

bool Module_Info_Plugin::BindInstance(ug_plugin* unit) {
    auto main = m_library ? reinterpret_cast<module_main>(m_library->Symbol("main")) : nullptr;
    if (!main) {
        // Without a library there is nothing to bind (its load failure was
        // reported when it was loaded).
        if (m_library)
            platform::MessageBox("Can't load KV Plugin. (dosn't export 'main()' function). (" + m_file_path + ").");
        return false;
    }

    // Listed before `main` runs: a request the module makes from inside
    // `main` (its record's host pointer still null) reaches this unit.
    unit->m_module_type = this;
    Plugin_Wrapper_List2::AddUnit(unit);
    module_record* record = nullptr;
    {
        Plugin_Wrapper_List2::BindingScope binding(unit);
        try {
            record = main(&Plugin_HostCallback);
        } catch (...) {
            record = nullptr;
        }
    }

    // The magic is checked before anything is sent to the record.
    if (record && IsModuleMagic(record->magic)) {
        unit->m_module_record = record;
        record->host_ptr = unit;
        return true;
    }
    // By identity: a `main` that made further units bind meanwhile must not
    // cost them their place.
    unit->m_module_type = nullptr;
    Plugin_Wrapper_List2::RemoveUnit(unit);
    return false;
}

ug_base* Module_Info_Plugin::CreateUnit() {
    if (!m_library && !LoadModuleFile()) return nullptr;
    auto* unit = static_cast<ug_plugin*>(ug_plugin::CreateInstance());
    if (!BindInstance(unit)) {
        delete unit;
        return nullptr;
    }
    unit->m_flags = m_unit_flags;
    return unit;
}

void Module_Info_Plugin::QueryModule() {
    m_pins.clear();
    std::unique_ptr<ug_base> base(CreateUnit());
    if (!base) return;
    auto* unit = static_cast<ug_plugin*>(base.get());

    module_properties properties;
    std::memset(&properties, 0, sizeof properties);
    unit->SendToModule(MOD_GET_MODULE_PROPERTIES, 0, 0, &properties);
    if (properties.id) {
        // A module that names no name keeps the file's.
        if (properties.name) m_name = properties.name;
        m_plugin_id = properties.id;
        m_about = properties.about ? properties.about : "";
        m_unit_flags |= properties.flags;
    } else {
        // A module of the earlier interface answers name and id by text.
        // The buffer is terminated whatever the module wrote into it.
        char text[kModuleTextBufferSize] = {};
        unit->SendToModule(MOD_GET_NAME, 0, 0, text);
        text[kModuleTextBufferSize - 1] = '\0';
        m_name = text;
        unit->SendToModule(MOD_GET_UNIQUE_ID, 0, 0, text);
        text[kModuleTextBufferSize - 1] = '\0';
        m_plugin_id = text;
        m_about = m_plugin_id;
    }

    unit->ListInterface(m_pins);
    // The list outlives this instance and the library: it keeps no address
    // of either (the texts are copies already).
    for (InterfaceObject& pin : m_pins) {
        pin.m_variable = nullptr;
        pin.m_buffer_address = nullptr;
    }
    // The query instance is never opened, so it is never closed either: a
    // module may free in its close what only its open built. Its object is
    // left to the module's library. The record forgets the unit, so a
    // request the module makes later with it is answered by nobody.
    unit->m_module_record->host_ptr = nullptr;
}

Module_Info_List::module_file_loader Module_Info_Plugin::FileLoader() {
    return [](const std::string& path, const std::string& name, const std::string& group,
              int32_t type_index) -> std::unique_ptr<Module_Info> {
        return std::make_unique<Module_Info_Plugin>(path, name, group, MTF_STRUCTURE, "", type_index);
    };
}

}  // namespace kv
