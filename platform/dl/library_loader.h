#pragma once
// The one way the system loads a shared library of its own choosing (module
// files): dlopen with every symbol bound at load (a library that cannot
// resolve a symbol is refused at once, not in the middle of an audio block)
// and nothing exported to later loads. The handle is closed when the object
// goes, so every failure path closes it too.
#include <memory>
#include <string>
#include <utility>

namespace kv::platform {

class LoadedLibrary {
public:
    // Loads the file at path. A path without any '/' is taken relative to
    // the current folder: it never makes the system search its library
    // folders for a name that a document chose. On failure answers null and
    // puts the system's reason in *error (a Windows DLL is named as such).
    // GUI or set-up thread.
    static std::unique_ptr<LoadedLibrary> Open(const std::string& path, std::string* error);

    // Closes the handle: addresses taken from the library are invalid afterwards.
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The address of an exported symbol, or null when the library does not
    // export it. Any thread.
    void* Symbol(const char* name) const;
    const std::string& Path() const { return m_path; }

private:
    LoadedLibrary(void* handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}

    void* m_handle;
    std::string m_path;
};

// The text a failed load reports for a file that is a Windows DLL (it starts
// with the "MZ" signature): such files cannot be loaded on Linux.
std::string WindowsLibraryError(const std::string& path);

}  // namespace kv::platform
