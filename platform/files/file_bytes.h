#pragma once
// Whole files as bytes: reading one into memory, and writing one through a
// temporary file beside the target that is renamed into place only when it
// is complete, so a failed write never leaves a half-written file under the
// target's name. Every error text starts with the path.
//
// Header-only: the readers and tools that use it link nothing else of
// platform/.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// Reads the whole of `path` into `bytes`. A file larger than `max_bytes` is
// refused ("PATH: too large for a KIND") before anything is allocated, and so
// is anything but a regular file ("PATH: not a regular file").
inline bool ReadFileBytes(const std::string& path, std::size_t max_bytes, std::string_view kind,
                          std::vector<std::uint8_t>& bytes, std::string& error) {
    // Checked before opening: a folder opens as a stream too, with a size
    // that means nothing, and opening a FIFO would block until a writer came.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff len = in.tellg();
    if (len < 0) {
        error = path + ": cannot read";
        return false;
    }
    if (static_cast<std::size_t>(len) > max_bytes) {
        error = path + ": too large for a " + std::string(kind);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(len));
    in.seekg(0);
    if (len > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), len)) {
        error = path + ": read error";
        return false;
    }
    return true;
}

// Creates an empty file named after `path` with a unique suffix, in the same
// folder (so the final rename stays on one file system), readable by its
// owner only until RenameIntoPlace. Returns its descriptor and its name in
// `temp_path`, or -1 with "PATH: cannot create: REASON".
inline int CreateTempBeside(const std::string& path, std::string& temp_path, std::string& error) {
    std::string name = path + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return -1;
    }
    temp_path = name;
    return fd;
}

// Gives a complete temporary file the permissions a newly created file would
// have and renames it over `path`; on failure removes it.
inline bool RenameIntoPlace(const std::string& temp_path, const std::string& path, std::string& error) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp_path.c_str(), 0666 & ~mask);
    if (std::rename(temp_path.c_str(), path.c_str()) != 0) {
        error = path + ": cannot rename into place: " + std::strerror(errno);
        ::unlink(temp_path.c_str());
        return false;
    }
    return true;
}

}  // namespace kv::platform
