/*
 * Wraps a dlopen handle in an object that owns it, and after a failed load checks the file's first
 * two bytes to choose the error text.
 */
#include "platform/dl/library_loader.h"

#include <dlfcn.h>

#include <fstream>

namespace kv::platform {

namespace {

bool StartsWithWindowsSignature(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char signature[2] = {};
    // A file that cannot be opened or is shorter than two bytes counts as no match.
    return file.read(signature, 2) && signature[0] == 'M' && signature[1] == 'Z';
}

}  // namespace

std::string WindowsLibraryError(const std::string& path) {
    return path + ": a Windows DLL, not a Linux shared object";
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(const std::string& path, std::string* error) {
    // "m.so" becomes "./m.so" for the load only; error texts built here and the stored path keep
    // the caller's spelling.
    const std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();  // forget an earlier failure's text
    void* handle = ::dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Taken once into a variable, because reading dlerror also clears it.
        const char* reason = dlerror();
        if (error) {
            if (StartsWithWindowsSignature(load_path))
                *error = WindowsLibraryError(path);
            else
                *error = reason ? reason : path + ": cannot be loaded";
        }
        return nullptr;
    }
    return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle, path));
}

LoadedLibrary::~LoadedLibrary() { ::dlclose(m_handle); }

void* LoadedLibrary::Symbol(const char* name) const { return ::dlsym(m_handle, name); }

}  // namespace kv::platform
