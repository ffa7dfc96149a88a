/*
 * Keeps the process-wide list of module types and resolves the files that documents refer to.
 * AttachModuleDatabase builds the list for the first user: Init registers the built-in table and
 * sets the folder of each file type, after which ScanFolder and ExtractEmbeddedPlugins can add
 * types through RegisterFile and the module file loader. A type's index is its position in the
 * list, and look-ups by name or id run from the end, so a later type wins over an earlier equal
 * one. OpenFileOrEmbedded tries the disk before the files kept from a document. The last
 * ReleaseModuleDatabase destroys the list.
 */
#include "engine/registry/module_info_list.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <system_error>
#include <utility>

#include "base/conversions.h"
#include "engine/core/ug_base.h"
#include "engine/module_host/module_info_plugin.h"
#include "engine/registry/module_creators.h"
#include "engine/registry/module_type_table.h"
#include "platform/files/regular_file_stream.h"
#include "platform/files/user_cache.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/own_library.h"

namespace kv {

namespace {

struct file_type_row {
    const char* extension;
    const char* description;
};

// Row i fills m_file_types[i], which the code also indexes with FT_DEFAULT and FT_DLL, so the
// order of the rows must agree with those constants.
constexpr file_type_row kFileTypeRows[Module_Info_List::kFileTypeCount] = {
    {"", "default"},      {"wav", "Wave Files"}, {"kv1", "Korvane Files"},
    {"mid", "MIDI Files"}, {"sf2", "SoundFont Files"}, {"dll", "Plugin"},
    {"fxb", "VST Bank"},  {"fxp", "VST Inst"},   {"bmp", "Image Files"},
    {"*", "Embeddable Files"},
};

// "BI" and at least one digit: the form of the built-in types' ids.
bool IsBuiltInIdForm(std::string_view id) {
    if (id.size() < 3 || id.substr(0, 2) != "BI") return false;
    return std::all_of(id.begin() + 2, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool EndsWith(std::string_view text, std::string_view tail, bool ignore_case) {
    if (tail.size() > text.size()) return false;
    const std::string_view end = text.substr(text.size() - tail.size());
    return ignore_case ? EqualsIgnoringCase(end, tail) : end == tail;
}

// The extension of a plain file name: the text after its last '.', lower case.
std::string FileNameExtension(std::string_view file_name) {
    const size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(file_name.substr(dot + 1));
    for (char& c : ext) c = LowerAscii(c);
    return ext;
}

bool IsAbsolute(std::string_view path) {
    if (!path.empty() && path[0] == '/') return true;
    // A drive ("C:...") in a path written on Windows.
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Read-only stream buffer over bytes it does not own; it never grows.
class memory_readbuf : public std::streambuf {
public:
    memory_readbuf(const uint8_t* data, size_t size) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override {
        if (which & std::ios_base::out) return pos_type(off_type(-1));
        const off_type size = egptr() - eback();
        off_type base = 0;
        if (dir == std::ios_base::cur)
            base = gptr() - eback();
        else if (dir == std::ios_base::end)
            base = size;
        // The limits are compared without adding offset to base, so a huge offset cannot overflow.
        // With 10 bytes and the position at 4, a move from there may be -4 to 6; 6 lands at the
        // end, which is allowed.
        if (offset < -base || offset > size - base) return pos_type(off_type(-1));
        setg(eback(), eback() + base + offset, egptr());
        return pos_type(base + offset);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

class memory_istream : public std::istream {
public:
    memory_istream(const uint8_t* data, size_t size) : std::istream(nullptr), m_buffer(data, size) {
        // The base class is constructed before m_buffer exists, so it starts with a null buffer;
        // setting the real one here also clears the error state that the null buffer caused.
        rdbuf(&m_buffer);
    }

private:
    memory_readbuf m_buffer;
};

// The process-wide database of this library copy and its users.
std::mutex g_database_mutex;
int32_t g_database_users = 0;  // guarded by g_database_mutex
std::atomic<Module_Info_List*> g_database{nullptr};

}  // namespace

Module_Info_List::Module_Info_List() { InitFileTypes(""); }

Module_Info_List::~Module_Info_List() {
    while (!m_types.empty()) m_types.pop_back();
    m_embedded_files.clear();
}

void Module_Info_List::InitFileTypes(const std::string& folder) {
    for (int i = 0; i < kFileTypeCount; ++i) {
        file_type& t = m_file_types[i];
        t.m_extension = kFileTypeRows[i].extension;
        t.m_description = kFileTypeRows[i].description;
        t.m_folder = folder;
        t.m_last_folder = folder;
    }
}

void Module_Info_List::Init(const std::string& base_folder) {
    // The address of a function in this code identifies the library file that holds it, whose
    // title then names the folder below base_folder. When the path is unknown, the empty string
    // leaves that folder level out.
    const std::optional<std::string> own =
        platform::LibraryPathOf(reinterpret_cast<const void*>(&GetModuleDatabase));
    Init(base_folder, own.value_or(std::string()));
}

void Module_Info_List::Init(const std::string& base_folder, const std::string& library_path) {
    m_types.clear();
    // FindBuiltInByName uses this count as its bound without checking the list's size, so it drops
    // to 0 with the cleared list and gets its value once registration has finished.
    m_built_in_count = 0;
    m_built_in_count = RegisterTypeTable(BuiltInTypeTable());

    m_library_path = library_path;
    std::string folder = base_folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string title = library_path.empty() ? std::string() : platform::LibraryTitle(library_path);
    // A base folder of "/data" and a title of "Synth" give "/data/Synth/". The closing slash
    // matters because GetFullPath joins folder and name without adding one.
    if (!title.empty()) folder += title + '/';
    InitFileTypes(folder);
}

int32_t Module_Info_List::RegisterTypeTable(const module_type_entry* rows) {
    return RegisterTypeTable(rows, BuiltInCreators());
}

int32_t Module_Info_List::RegisterTypeTable(const module_type_entry* rows, const ModuleCreators& creators) {
    const size_t first = m_types.size();
    // The table carries no length, so a row named kTypeTableEnd must close it. TypeCount() is read
    // before the new type is appended and therefore equals the position the type is about to take.
    for (const module_type_entry* row = rows; std::string_view(row->name) != kTypeTableEnd; ++row) {
        m_types.push_back(std::make_unique<Module_Info>(
            row->name, row->group_text, row->name_string_id, row->group_string_id,
            creators.DocCreator(row->doc_class), creators.UnitCreator(row->unit_class), row->flags, row->about_text, TypeCount()));
    }
    // Pins are listed in a second pass, so each temporary unit is constructed when every row of
    // the table is already in the list.
    for (size_t i = first; i < m_types.size(); ++i) m_types[i]->FillPinList();
    return static_cast<int32_t>(m_types.size() - first);
}

int32_t Module_Info_List::AddType(std::unique_ptr<Module_Info> type) {
    const int32_t index = TypeCount();
    // The index given at construction is overwritten, which keeps GetTypeIndex equal to the
    // position that GetType expects.
    type->m_type_index = index;
    m_types.push_back(std::move(type));
    return index;
}

Module_Info* Module_Info_List::GetType(int32_t index) const {
    if (index < 0 || index >= TypeCount()) return nullptr;
    return m_types[static_cast<size_t>(index)].get();
}

int32_t Module_Info_List::FindByName(std::string_view name) const {
    for (int32_t i = TypeCount() - 1; i >= 0; --i)
        if (m_types[static_cast<size_t>(i)]->GetStoredName() == name) return i;
    return -1;
}

// Only the first m_built_in_count types are searched, so a type from a module file that reuses a
// built-in name cannot be returned here, while FindByName would prefer it.
int32_t Module_Info_List::FindBuiltInByName(std::string_view name) const {
    for (int32_t i = m_built_in_count - 1; i >= 0; --i)
        if (m_types[static_cast<size_t>(i)]->GetStoredName() == name) return i;
    return -1;
}

Module_Info* Module_Info_List::FindById(std::string_view id) const {
    if (id.empty()) return nullptr;
    for (size_t i = m_types.size(); i-- > 0;)
        if (m_types[i]->GetId() == id) return m_types[i].get();
    return nullptr;
}

CDocOb* Module_Info_List::CreateDocObjectAt(int32_t index) {
    Module_Info* type = GetType(index);
    return type ? type->CreateDocObject() : nullptr;
}

CDocOb* Module_Info_List::CreateDocObjectByName(std::string_view name) {
    return CreateDocObjectAt(FindBuiltInByName(name));
}

ug_base* Module_Info_List::CreateBuiltInUnit(std::string_view name) {
    Module_Info* type = GetType(FindBuiltInByName(name));
    return type ? type->CreateUnit() : nullptr;
}

file_type& Module_Info_List::GetFileTypeByExtension(std::string_view extension) {
    for (file_type& t : m_file_types)
        if (EqualsIgnoringCase(t.m_extension, extension)) return t;
    return m_file_types[FT_DEFAULT];
}

std::string Module_Info_List::GetFullPath(std::string_view name,
                                          std::string_view default_extension) const {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');

    // Only a dot in the file part starts an extension.
    const size_t separator = path.rfind('/');
    const size_t dot = path.rfind('.');
    std::string extension;
    // "drums\kick" with the default "wav" becomes "drums/kick.wav". In "v1.2/kick" the dot lies
    // before the separator, so the default is added there too, whereas "kick.aif" keeps its own
    // extension.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        path += '.';
        path += default_extension;
        extension = default_extension;
    } else {
        extension = path.substr(dot + 1);
    }

    if (IsAbsolute(path)) return path;
    // A relative path goes below the folder of its extension's type; an extension without a row,
    // such as "aif", uses the default folder.
    for (const file_type& t : m_file_types)
        if (EqualsIgnoringCase(t.m_extension, extension)) return t.m_folder + path;
    return m_file_types[FT_DEFAULT].m_folder + path;
}

std::unique_ptr<std::istream> Module_Info_List::OpenFileOrEmbedded(
    std::string_view name, std::string_view default_extension, std::ios::openmode mode) const {
    const std::string path = GetFullPath(name, default_extension);

    // Embedded bytes can only be read, and only a regular file is read: a
    // FIFO, device or folder of that name is not the file asked for, and is
    // refused without waiting on it.
    const bool writing = (mode & (std::ios::out | std::ios::app | std::ios::trunc)) != 0;
    // Write modes need a regular file that exists already, so a wrong name creates nothing, and
    // they return before the embedded files are tried.
    if (writing) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return nullptr;
        auto file = std::make_unique<std::ifstream>(path, mode | std::ios::in);
        if (file->is_open()) return file;
        return nullptr;
    }
    std::string error;
    if (std::unique_ptr<std::istream> file = platform::OpenRegularFileStream(path, error)) return file;
    // Embedded files match by name alone, without folder or case: "/data/Kits/Snare.wav" finds one
    // stored as "snare.WAV". The first match wins.
    const std::string wanted = StripFolder(path);
    for (const std::unique_ptr<EmbeddedFile>& embedded : m_embedded_files) {
        if (EqualsIgnoringCase(StripFolder(embedded->GetName()), wanted)) {
            const std::span<const uint8_t> bytes = embedded->GetBytes();
            // The stream points at the embedded file's own bytes, so it must be gone before the
            // database is destroyed.
            return std::make_unique<memory_istream>(bytes.data(), bytes.size());
        }
    }
    return nullptr;
}

void Module_Info_List::RegisterFile(const std::string& relative_folder,
                                    const std::string& file_name, const std::string& file_path) {
    const std::string extension = FileNameExtension(file_name);
    if (extension == "kv1" || extension == "dll") {
        // A file in the scanned folder itself has an empty relative_folder and is recorded with a
        // leading slash, as "/lead.dll"; one in "fx" becomes "fx/lead.dll".
        m_found_files.push_back(relative_folder + '/' + file_name);
    } else if (extension == "kvp") {
        if (!m_module_file_loader) return;
        const std::string name = file_name.substr(0, file_name.rfind('.'));
        std::unique_ptr<Module_Info> type =
            m_module_file_loader(file_path, name, relative_folder, TypeCount());
        if (!type) return;
        // The last registered type wins a look-up by id: a module file
        // claiming a built-in id would take over that type in every document.
        if (IsBuiltInIdForm(type->GetId())) {
            platform::MessageBox("The module file " + file_path + " claims the id of a built-in module type (" +
                                 type->GetId() + "); it is not used.");
            return;
        }
        AddType(std::move(type));
    }
}

// Registers the matching files of a folder and its subfolders; folder must end with a slash
// because names are appended to it directly. relative_folder grows with each level, from "" to
// "fx" to "fx/delays". If reading a directory fails midway, the entries gathered until then are
// still registered.
void Module_Info_List::ScanFolder(const std::string& folder, const std::string& extension,
                                  const std::string& relative_folder) {
    struct entry {
        std::string name;
        bool is_folder;
    };
    std::vector<entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::directory_entry& e = *it;
        std::error_code status_error;
        // A linked folder could lead back to one of its parents and make the recursion endless;
        // links to regular files are accepted.
        if (e.is_symlink(status_error) && e.is_directory(status_error)) continue;
        const bool is_folder = e.is_directory(status_error);
        if (!is_folder && !e.is_regular_file(status_error)) continue;
        entries.push_back({e.path().filename().string(), is_folder});
    }
    // Directory order is unspecified, yet registration order decides type indexes and which of two
    // equal ids wins, so sorting the names makes the same files give the same result on each run.
    std::sort(entries.begin(), entries.end(),
              [](const entry& a, const entry& b) { return a.name < b.name; });

    for (const entry& e : entries) {
        if (e.is_folder) {
            const std::string sub_relative =
                relative_folder.empty() ? e.name : relative_folder + '/' + e.name;
            ScanFolder(folder + e.name + '/', extension, sub_relative);
        } else if (EndsWith(e.name, extension, true)) {
            RegisterFile(relative_folder, e.name, folder + e.name);
        }
    }
}

void Module_Info_List::RemoveFilesWithExtension(std::string_view extension) {
    // Going backwards keeps the indexes still to be visited valid after an erase. The comparison
    // is case-sensitive, unlike the one in ScanFolder.
    for (size_t i = m_found_files.size(); i-- > 0;)
        if (EndsWith(m_found_files[i], extension, false))
            m_found_files.erase(m_found_files.begin() + static_cast<std::ptrdiff_t>(i));
}

bool IsNativeCodeFile(std::string_view name) {
    // Removing the folder first keeps a dot in a folder name from passing for an extension.
    // "FX.DLL" counts as native code because the extension is lower-cased.
    const std::string extension = FileNameExtension(StripFolder(name));
    return extension == "dll" || extension == "kvp";
}

// Splits a document's embedded files by kind: ordinary ones move into this list, while module
// files are written to disk and registered when load_native_code allows it, and stay in files
// either way.
void Module_Info_List::ExtractEmbeddedPlugins(std::vector<std::unique_ptr<EmbeddedFile>>& files,
                                              bool load_native_code) {
    // Only the first document that brings embedded files supplies them.
    if (files.empty() || !m_embedded_files.empty()) return;

    std::string plugin_folder;
    bool folder_made = false;
    std::filesystem::file_time_type library_time = std::filesystem::file_time_type::min();
    for (std::unique_ptr<EmbeddedFile>& file : files) {
        if (!IsNativeCodeFile(file->GetName())) {
            m_embedded_files.push_back(std::move(file));
            continue;
        }
        if (!load_native_code) continue;
        // The folder is picked at the first module file that is to be loaded, so a document
        // without one creates no directory.
        if (!folder_made) {
            // A module file older than the library itself is rewritten: it
            // may come from an earlier version of this patch.
            std::error_code error;
            library_time = std::filesystem::last_write_time(m_library_path, error);
            if (error) library_time = std::filesystem::file_time_type::min();
            plugin_folder = EmbeddedPluginFolder(m_file_types[FT_DLL].m_folder, platform::LibraryTitle(m_library_path));
            m_embedded_plugin_folder = plugin_folder;
            std::filesystem::create_directories(plugin_folder, error);
            folder_made = true;
        }
        const std::string path = file->Extract(plugin_folder, library_time);
        if (!path.empty()) RegisterFile("", StripFolder(path), path);
    }
    // The module files stay with the caller.
    std::erase(files, nullptr);
}

// Prefers the install folder, then a private per-user folder. When neither can be used the install
// folder is returned all the same, so the result does not tell a caller of the failure; only the
// printed message does.
std::string EmbeddedPluginFolder(const std::string& install_folder, const std::string& title,
                                 const std::function<bool(const std::string&)>& can_create_in) {
    if (can_create_in(install_folder)) return install_folder;
    const std::string own = platform::UserCacheFolder(title);
    std::string error;
    if (own.empty() || !platform::MakePrivateFolders(own, error)) {
        // Extraction is tried where it was meant to go, and fails there.
        platform::PrintMessage("embedded module files cannot be written to " + install_folder + " nor to " +
                               (own.empty() ? std::string("a per-user folder (no home folder)") : error));
        return install_folder;
    }
    return own;
}

std::string EmbeddedPluginFolder(const std::string& install_folder, const std::string& title) {
    return EmbeddedPluginFolder(install_folder, title, platform::CanCreateIn);
}

void AttachModuleDatabase(const std::string& base_folder) {
    std::lock_guard<std::mutex> lock(g_database_mutex);
    if (g_database_users == 0) {
        auto database = std::make_unique<Module_Info_List>();
        // The database is complete before it is published, so GetModuleDatabase answers null while
        // the first Init runs. An exception here frees it and leaves the user count at 0. Later
        // users join the existing database, and their base_folder has no effect.
        database->Init(base_folder);
        // Module files ("kvp") become classic module types.
        database->SetModuleFileLoader(Module_Info_Plugin::FileLoader());
        g_database.store(database.release());
    }
    ++g_database_users;
}

void ReleaseModuleDatabase() {
    std::lock_guard<std::mutex> lock(g_database_mutex);
    if (g_database_users == 0) return;
    // The pointer is cleared before the destructor runs, so code called from it gets null from
    // GetModuleDatabase. A pointer obtained earlier is valid only while some user remains
    // attached.
    if (--g_database_users == 0) delete g_database.exchange(nullptr);
}

Module_Info_List* GetModuleDatabase() { return g_database.load(); }

}  // namespace kv
