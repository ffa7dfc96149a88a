#pragma once
// Whole files as bytes: reading one into memory, and writing one through a
// temporary file beside the target that is renamed into place only when it
// is complete, so a failed write never leaves a half-written file under the
// target's name. Every error text starts with the path.
//
// Header-only: the readers and tools that use it link nothing else of
// platform/.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::platform {

// How a whole-file read ended, for a caller that answers the cases
// differently (the plug-in's data file tells "not there" apart from
// "there but unreadable").
enum class FileRead {
    Read,         // `bytes` holds the whole file
    Unavailable,  // it cannot be opened, or is not a regular file
    TooLarge,     // larger than the caller accepts
    ReadError,    // opened, but reading it failed or came up short
};

// Opens `path` for reading, the one way every file a user names is opened:
// only a regular file (or a link to one), refused otherwise ("PATH: not a
// regular file") with -1. Opened without blocking and checked on the
// descriptor, so nothing can swap the path between the check and the open:
// opening a FIFO for reading would otherwise wait for a writer that never
// comes, and a folder opens too, with a size that means nothing. Answers the
// descriptor (the caller closes it) and the file's size in `size`; -1 with
// "PATH: cannot open: REASON" when it cannot be opened.
inline int OpenRegularFile(const std::string& path, std::uint64_t& size, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int open_errno = errno;
        // Something that is there but is no file (a socket, or a folder
        // that may not be listed) is named as such, not by why open failed.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            error = path + ": not a regular file";
        } else {
            error = path + ": cannot open: " + std::strerror(open_errno);
        }
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        error = path + ": cannot read";
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

// Reads the whole of `path` into `bytes`. Only a regular file (or a link to
// one) is read (OpenRegularFile); a file larger than `max_bytes` is refused
// ("PATH: too large for a KIND") before anything is allocated or read. On
// any failure `bytes` is left as it was.
inline FileRead ReadFileBytesStatus(const std::string& path, std::size_t max_bytes, std::string_view kind,
                                    std::vector<std::uint8_t>& bytes, std::string& error) {
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, error);
    if (fd < 0) return FileRead::Unavailable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (size > max_bytes) {
        error = path + ": too large for a " + std::string(kind);
        return FileRead::TooLarge;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {  // an error, or the file shrank under us
            error = path + ": read error";
            return FileRead::ReadError;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes = std::move(data);
    return FileRead::Read;
}

// ReadFileBytesStatus for a caller that only needs to know whether the
// file was read; `error` says why not.
inline bool ReadFileBytes(const std::string& path, std::size_t max_bytes, std::string_view kind,
                          std::vector<std::uint8_t>& bytes, std::string& error) {
    return ReadFileBytesStatus(path, max_bytes, kind, bytes, error) == FileRead::Read;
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
