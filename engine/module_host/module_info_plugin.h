#pragma once
// A module type served by a classic module file (extension "kvp", a Linux
// shared object): the type is made when the file is registered, by loading
// the library, binding one instance through its `main`, asking it for its
// name, id, about text, flags and pins, and freeing the library again. That
// query instance is neither opened nor closed (a module may free in its
// close what only its open built); its object is left to the library. The
// first unit made afterwards loads the library for good; every unit (and
// every voice clone) gets its own module instance.
//
// The type's pin list holds copies only (texts, codes, no variables), so it
// stays valid while the library is not loaded.
//
// Threads: registration, querying, reload and the binding of a document
// module's unit on the GUI thread while the engine is stopped; the binding
// of a voice clone made during play on the audio thread.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"

namespace kv {

namespace platform {
class LoadedLibrary;
}

class ug_plugin;

class Module_Info_Plugin : public Module_Info {
public:
    // Builds the type (name = the file name without extension, group = the
    // folder it was registered from, no string ids), queries the module and
    // frees the library. A file that cannot be loaded or bound still makes a
    // type: its name stays, its id is "" and it has no pins.
    Module_Info_Plugin(std::string file_path, std::string name, std::string group, int32_t type_flags,
                       std::string about, int32_t type_index);
    // Frees the library when it is loaded.
    ~Module_Info_Plugin() override;

    // The module's unique id; "" until a query succeeded.
    std::string GetId() const override { return m_plugin_id; }
    // A new unit bound to its own module instance, loading the library when
    // it is not loaded; null when it cannot be loaded or bound. The unit's
    // flags word starts as the type's unit flags.
    ug_base* CreateUnit() override;

    // Fills name, id, about text, unit flags and the pin list from the module
    // (see the type comment). Without a unit nothing changes but the pin
    // list, which is left empty.
    void QueryModule();
    // Frees the library and queries the module again (the "Reload DLL"
    // command, which stops the sound around it so that no unit of the type
    // exists meanwhile).
    void Reload();
    // Loads the library from the file path; on failure shows
    // "Can't load KV Plugin(<reason>). (<path>)." and answers false.
    bool LoadModuleFile();
    void FreeModuleFile();
    bool IsLoaded() const { return m_library != nullptr; }

    // Gives the unit its own module instance by calling the library's
    // `main`. The unit is listed (and so answers the module's requests)
    // while `main` runs. A record is accepted only when its magic matches
    // (either byte order); then the unit holds the record and the record's
    // host pointer is the unit. On failure the unit is unlisted and left
    // unbound; only a missing `main` shows a message.
    bool BindInstance(ug_plugin* unit);

    const std::string& GetFilePath() const { return m_file_path; }
    int32_t GetUnitFlags() const { return m_unit_flags; }

    // The module database's maker of types for "kvp" files
    // (Module_Info_List::SetModuleFileLoader).
    static Module_Info_List::module_file_loader FileLoader();

private:
    std::string m_plugin_id;
    std::string m_file_path;
    std::unique_ptr<platform::LoadedLibrary> m_library;
    int32_t m_unit_flags = 0;
};

}  // namespace kv
