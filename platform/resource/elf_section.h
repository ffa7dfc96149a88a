#pragma once
// Reads one named section of an ELF64 little-endian file as data: the file
// is opened and its section headers walked, never loaded as a library. Every
// offset and size from the file is checked against the file's size before it
// is used, so a damaged file is refused, never read out of bounds. The file
// is opened the way every user file is (platform/files/file_bytes.h): only a
// regular file, without blocking, so a FIFO under the name never hangs the
// caller.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

enum class SectionStatus {
    Found,
    NotFound,    // a sound file without that section
    CannotOpen,  // missing, unreadable or not a regular file
    BadFormat,   // not ELF64 little-endian, or headers that point outside the file
    TooLarge,    // the section is there but larger than the caller accepts (not read)
};

struct SectionRead {
    SectionStatus status = SectionStatus::NotFound;
    std::vector<std::uint8_t> bytes;  // the section's contents when Found
    std::string error;                // what went wrong, for messages and logs
};

// The first section named `name` in the file at `path`; one of more than
// `max_bytes` is refused (TooLarge) before anything of it is allocated.
// Any thread.
SectionRead ReadElfSection(const std::string& path, std::string_view name, std::size_t max_bytes = SIZE_MAX);
// The same over an image already in memory.
SectionRead FindElfSection(std::span<const std::uint8_t> image, std::string_view name,
                           std::size_t max_bytes = SIZE_MAX);

}  // namespace kv::platform
