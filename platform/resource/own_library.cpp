/*
 * Asks the dynamic loader which file holds an address, and derives the data file path and title
 * from a library path by path operations alone, without touching the disk.
 */
#include "platform/resource/own_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace kv::platform {

std::optional<std::string> LibraryPathOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        return std::nullopt;
    }
    std::filesystem::path path(info.dli_fname);
    // The current folder at the time of this call is used; if it cannot be determined, the
    // relative path is returned.
    if (path.is_relative()) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (!error) {
            path = absolute;
        }
    }
    return path.string();
}

std::string DataFilePathFor(std::string_view library_path) {
    std::filesystem::path path(library_path);
    // Only the last extension is replaced: "/x/a.b.so" gives "/x/a.b.dat".
    path.replace_extension(".dat");
    return path.string();
}

std::string LibraryTitle(std::string_view library_path) {
    return std::filesystem::path(library_path).stem().string();
}

}  // namespace kv::platform
