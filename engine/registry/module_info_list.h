#pragma once
// The module database: every module type of the process (the built-in types
// of the type table first, then types served by module files), the table of
// file types with the folder where relative file names of each kind are
// resolved, the files found for the insert menu, and the loaded document's
// embedded files.
//
// There is one database per loaded copy of the plug-in library, shared by
// its application objects through a use count (AttachModuleDatabase /
// ReleaseModuleDatabase). Everything else runs on the GUI thread (start-up,
// document reading, sound start) and takes no lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/registry/module_info.h"

namespace kv {

struct module_type_entry;
class ModuleCreators;

// One kind of file the system reads or writes.
struct file_type {
    std::string m_extension;    // lower case, without '.'; "" for the default slot
    std::string m_description;
    std::string m_folder;       // where relative names of this kind are resolved; ends with '/'
    std::string m_last_folder;  // where the file dialogs of this kind start
};

// A file carried inside the loaded document, as the database keeps it. The
// document's own record class implements it.
class EmbeddedFile {
public:
    virtual ~EmbeddedFile() = default;
    // The name as embedded; it may hold a folder ('/' or '\' separated).
    virtual const std::string& GetName() const = 0;
    virtual std::span<const uint8_t> GetBytes() const = 0;
    // Writes the file into the folder (ending with '/') under the name's
    // file part unless a file there was last written at or after the
    // reference time. Answers the file's path, or "" when it cannot be
    // written.
    virtual std::string Extract(const std::string& folder,
                                std::filesystem::file_time_type reference_time) = 0;
};

class Module_Info_List {
public:
    static constexpr int kFileTypeCount = 10;

    // Slots of the file-type table.
    enum file_type_slot {
        FT_DEFAULT = 0,  // answers for every extension not listed
        FT_WAV,
        FT_KV1,
        FT_MID,
        FT_SF2,
        FT_DLL,
        FT_FXB,
        FT_FXP,
        FT_BMP,
        FT_EMBEDDABLE,  // extension "*"
    };

    // Makes the type of a module file (extension "kvp") at registration:
    // (file path, name, group, type index). The type is appended even when
    // the file could not be queried; a null answer registers nothing.
    using module_file_loader = std::function<std::unique_ptr<Module_Info>(
        const std::string& path, const std::string& name, const std::string& group,
        int32_t type_index)>;

    // An empty database: no types; every file-type folder is "".
    Module_Info_List();
    // Deletes the types, last first, then the embedded files still held.
    ~Module_Info_List();
    Module_Info_List(const Module_Info_List&) = delete;
    Module_Info_List& operator=(const Module_Info_List&) = delete;

    // Registers the built-in types (type table order, indexes from 0) with
    // their pin lists, and sets both folders of every file type to the base
    // folder + the title of the library file (its name without folder and
    // extension) + '/'. library_path defaults to the file this code was
    // loaded from; an empty title leaves the folders at the base folder. A
    // base folder without a final '/' gets one.
    void Init(const std::string& base_folder);
    void Init(const std::string& base_folder, const std::string& library_path);

    // Appends the rows of a type table up to (without) its "***" row as
    // types, each with the index of its position, then fills their pin
    // lists in index order. A row's classes are looked up in the creators
    // (the built-in bindings unless given). Answers the number of rows
    // registered.
    int32_t RegisterTypeTable(const module_type_entry* rows);
    int32_t RegisterTypeTable(const module_type_entry* rows, const ModuleCreators& creators);
    // Appends a type made elsewhere (module files); its type index becomes
    // its position, which is answered.
    int32_t AddType(std::unique_ptr<Module_Info> type);

    int32_t TypeCount() const { return static_cast<int32_t>(m_types.size()); }
    // Types 0 .. BuiltInCount() - 1 are the built-in ones.
    int32_t BuiltInCount() const { return m_built_in_count; }
    // Null for an index out of range.
    Module_Info* GetType(int32_t index) const;

    // The index of the last registered type with exactly this stored name,
    // or -1. A module file may bring a type of a built-in type's name; for a
    // type the system itself creates by name use FindBuiltInByName.
    int32_t FindByName(std::string_view name) const;
    // The same among the built-in types only, so that no module file can
    // replace a type the engine or the document relies on.
    int32_t FindBuiltInByName(std::string_view name) const;
    // The last registered type whose identifier is exactly this text, or
    // null. The empty id (a module file that failed to load) finds none, so
    // no module takes such a type silently.
    Module_Info* FindById(std::string_view id) const;

    // A new document object of the type at the index; null for an index out
    // of range or when the type makes none.
    CDocOb* CreateDocObjectAt(int32_t index);
    // A new document object of the built-in type of this name ("VST Input",
    // "IO Mod", "Container", ...); null when there is none.
    CDocOb* CreateDocObjectByName(std::string_view name);
    // A new, not set-up unit of the built-in type of this name ("Float
    // Adder", "MIDI Adder2", "VoiceMonitor", ...); null when there is none or
    // the type makes no unit.
    ug_base* CreateBuiltInUnit(std::string_view name);

    // The first slot whose extension equals the text, ignoring ASCII case;
    // the default slot when none does.
    file_type& GetFileTypeByExtension(std::string_view extension);
    file_type& GetFileType(int slot) { return m_file_types[static_cast<size_t>(slot)]; }
    const file_type& GetFileType(int slot) const { return m_file_types[static_cast<size_t>(slot)]; }

    // A file name made usable: '\' separators become '/'; a name whose file
    // part has no '.' gets '.' and the default extension; a relative name
    // gets the folder of its extension's file type in front. Absolute names
    // (a leading '/', or a drive like "C:" from a Windows document) keep
    // their place.
    std::string GetFullPath(std::string_view name, std::string_view default_extension) const;
    // Opens the file at GetFullPath for reading. When it cannot be opened
    // and the mode does not write, an embedded file with the same file name
    // (ASCII case ignored) is served from memory, without a copy, for as
    // long as this database lives. Null when neither exists.
    std::unique_ptr<std::istream> OpenFileOrEmbedded(
        std::string_view name, std::string_view default_extension,
        std::ios::openmode mode = std::ios::in | std::ios::binary) const;

    // A document ("kv1") or a library ("dll") adds "<relative folder>/<file
    // name>" to the found files; a module file ("kvp") becomes a type made
    // by the module file loader. Other extensions are ignored.
    void RegisterFile(const std::string& relative_folder, const std::string& file_name,
                      const std::string& file_path);
    // Registers every file under the folder (ending with '/') whose name
    // ends with the extension (ASCII case ignored), sub-folders included,
    // in name order. Symbolic links to folders are not followed.
    void ScanFolder(const std::string& folder, const std::string& extension,
                    const std::string& relative_folder);
    // Removes every found file whose name ends with the extension (exact).
    void RemoveFilesWithExtension(std::string_view extension);
    const std::vector<std::string>& GetFoundFiles() const { return m_found_files; }

    // Takes over the loaded document's embedded data files, which stay for
    // OpenFileOrEmbedded. With load_native_code false (a patch from outside
    // that the user does not trust), module files and libraries are neither
    // written out nor registered: they stay in `files` untouched. Otherwise
    // module files ("kvp") and libraries ("dll") are
    // extracted into the folder of file type "dll" (or, when that folder
    // cannot be written, into the per-user folder of EmbeddedPluginFolder)
    // and registered; they are left in the list, for the caller to delete when it may (the document
    // reader's archive can still refer to them). When the database already
    // holds embedded files from an earlier document, nothing is taken or
    // extracted and the list stays as it is.
    void ExtractEmbeddedPlugins(std::vector<std::unique_ptr<EmbeddedFile>>& files, bool load_native_code = true);
    // The folder the last extraction wrote to; "" before any.
    const std::string& GetEmbeddedPluginFolder() const { return m_embedded_plugin_folder; }
    const std::vector<std::unique_ptr<EmbeddedFile>>& GetEmbeddedFiles() const {
        return m_embedded_files;
    }

    void SetModuleFileLoader(module_file_loader loader) { m_module_file_loader = std::move(loader); }
    // The library file the folders were derived from.
    const std::string& GetLibraryPath() const { return m_library_path; }

private:
    void InitFileTypes(const std::string& folder);

    std::vector<std::unique_ptr<Module_Info>> m_types;  // position = type index
    int32_t m_built_in_count = 0;
    std::vector<std::string> m_found_files;
    file_type m_file_types[kFileTypeCount];
    std::vector<std::unique_ptr<EmbeddedFile>> m_embedded_files;
    module_file_loader m_module_file_loader;
    std::string m_library_path;
    std::string m_embedded_plugin_folder;
};

// Whether an embedded file of this name is native code the system would
// load: a module file ("kvp") or a library ("dll"), ASCII case ignored.
bool IsNativeCodeFile(std::string_view name);

// Where embedded module files are extracted: the install folder (the
// folder of file type "dll") when files can be made in it, else the
// per-user cache folder for the library's title, made owner-only as needed
// (platform/files/user_cache.h) with the same layout. When neither can be
// used, the install folder (the extraction then fails there, as it would
// have). `can_create_in` answers whether files can be made in a folder.
std::string EmbeddedPluginFolder(const std::string& install_folder, const std::string& title,
                                 const std::function<bool(const std::string&)>& can_create_in);
std::string EmbeddedPluginFolder(const std::string& install_folder, const std::string& title);

// The first attach creates the database and runs Init with the base folder
// (later attaches keep the first one's folders) and makes module files
// ("kvp") classic module types (Module_Info_Plugin); every attach counts
// once. Any thread. An Init that throws leaves no database and no count.
void AttachModuleDatabase(const std::string& base_folder);
// The release that brings the count to 0 deletes the database. A release
// without an attach does nothing. Any thread.
void ReleaseModuleDatabase();
// The database between the first attach and the last release, else null.
Module_Info_List* GetModuleDatabase();

}  // namespace kv
