#pragma once
// A file a document names, opened for reading as a stream: the one way the
// players and sound-bank units open a user's file. Only a regular file (or a
// link to one) is opened, checked on the descriptor without blocking
// (OpenRegularFile): a FIFO, a device or a folder under that name is refused
// at once instead of hanging the host's thread or reading without end.
//
// Header-only, like the rest of platform/files. Load or GUI thread.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "platform/files/file_bytes.h"

namespace kv::platform {

// A read-only, seekable stream buffer over a descriptor it owns.
class FileDescriptorBuf : public std::streambuf {
public:
    explicit FileDescriptorBuf(int fd) : m_fd(fd) { setg(m_buffer, m_buffer, m_buffer); }
    ~FileDescriptorBuf() override { ::close(m_fd); }
    FileDescriptorBuf(const FileDescriptorBuf&) = delete;
    FileDescriptorBuf& operator=(const FileDescriptorBuf&) = delete;

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t got;
        do {
            got = ::read(m_fd, m_buffer, sizeof m_buffer);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();
        setg(m_buffer, m_buffer, m_buffer + got);
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        // The descriptor's position is at the end of what was buffered.
        const off_type buffered = egptr() - gptr();
        off_t result;
        if (dir == std::ios_base::cur) {
            if (offset == 0) {
                const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
                return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at) - buffered);
            }
            result = ::lseek(m_fd, static_cast<off_t>(offset - buffered), SEEK_CUR);
        } else {
            result = ::lseek(m_fd, static_cast<off_t>(offset), dir == std::ios_base::beg ? SEEK_SET : SEEK_END);
        }
        if (result < 0) return pos_type(off_type(-1));
        setg(m_buffer, m_buffer, m_buffer);
        return pos_type(off_type(result));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    int m_fd;
    char m_buffer[65536];
};

class RegularFileStream : public std::istream {
public:
    explicit RegularFileStream(int fd) : std::istream(nullptr), m_buf(fd) { rdbuf(&m_buf); }

private:
    FileDescriptorBuf m_buf;
};

// The file at path as a stream, or null with the reason ("PATH: not a
// regular file", "PATH: cannot open: REASON") in `error`.
inline std::unique_ptr<std::istream> OpenRegularFileStream(const std::string& path, std::string& error) {
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, error);
    if (fd < 0) return nullptr;
    // Reads after the check block as a regular file's do.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<RegularFileStream>(fd);
}

}  // namespace kv::platform
