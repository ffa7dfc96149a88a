/*
 * Finds a named section in an ELF64 file and copies out its bytes. FindSection holds all the
 * parsing and reaches the file through a ReadAt callback, so the same checks serve an in-memory
 * image (FindElfSection) and an open file (ReadElfSection). It goes from the ELF header to the
 * section header table, then to the name table, and last to the section itself. Each step checks
 * the offsets and sizes it takes from the file before it reads or allocates by them. Failures come
 * back as a status with a text, not as exceptions from the parser.
 */
#include "platform/resource/elf_section.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/files/byte_order.h"
#include "platform/files/file_bytes.h"

namespace kv::platform {

namespace {

constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::uint32_t kSectionNoBits = 8;       // SHT_NOBITS: no bytes in the file
constexpr std::uint16_t kSectionIndexEscape = 0xFFFF;  // SHN_XINDEX: the index is in section 0

// Reads `size` bytes at `offset`; false when they cannot be read.
using ReadAt = std::function<bool(std::uint64_t offset, void* data, std::size_t size)>;

struct SectionHeader {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
};

// Takes just the fields the search needs; bytes 8 to 23 (flags and address) are skipped. p must
// point at a full 64-byte header.
SectionHeader ParseSectionHeader(const std::uint8_t* p) {
    return SectionHeader{LoadLe32(p), LoadLe32(p + 4), LoadLe64(p + 24), LoadLe64(p + 32), LoadLe32(p + 40)};
}

// True when [offset, offset + size) lies inside a file of `file_size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    // Subtracting avoids the overflow that offset + size could have. For a file of 100 bytes,
    // offset 90 and size 20 fail because 20 > 10; offset 100 with size 0 passes.
    return offset <= file_size && size <= file_size - offset;
}

SectionRead Failure(SectionStatus status, std::string error) {
    SectionRead result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

SectionRead FindSection(std::uint64_t file_size, const ReadAt& read_at, std::string_view wanted,
                        std::size_t max_bytes) {
    auto bad = [](const char* what) { return Failure(SectionStatus::BadFormat, what); };

    std::uint8_t header[kElfHeaderSize];
    if (file_size < kElfHeaderSize || !read_at(0, header, sizeof header)) {
        return bad("shorter than an ELF header");
    }
    if (std::memcmp(header, "\x7F" "ELF", 4) != 0) {
        return bad("not an ELF file");
    }
    // Byte 4 is the file class (2 for 64-bit) and byte 5 the byte order (1 for little-endian); the
    // field offsets used below hold for this class only.
    if (header[4] != 2 || header[5] != 1) {
        return bad("not a 64-bit little-endian ELF file");
    }
    std::uint64_t table_offset = LoadLe64(header + 0x28);
    std::uint16_t entry_size = LoadLe16(header + 0x3A);
    std::uint32_t count = LoadLe16(header + 0x3C);
    std::uint32_t names_index = LoadLe16(header + 0x3E);
    // A file without a section table is still sound, so this is NotFound and not BadFormat.
    if (table_offset == 0) {
        return Failure(SectionStatus::NotFound, "the file has no section headers");
    }
    if (entry_size != kSectionHeaderSize) {
        return bad("unexpected section header size");
    }
    // Section 0 holds the real count and string-table index when the ELF
    // header's fields cannot.
    std::uint8_t first[kSectionHeaderSize];
    // Section 0 is read alone because the real count may not be known yet. This check also
    // guarantees that file_size - table_offset below cannot wrap.
    if (!Inside(table_offset, kSectionHeaderSize, file_size) || !read_at(table_offset, first, sizeof first)) {
        return bad("section headers outside the file");
    }
    SectionHeader section0 = ParseSectionHeader(first);
    if (count == 0) {
        // Dividing the space left avoids multiplying an unchecked 64-bit count. A table at offset
        // 1000 in a file of 1640 bytes has room for 640 / 64 = 10 headers, so a count of 11 is
        // refused.
        if (section0.size > (file_size - table_offset) / kSectionHeaderSize) {
            return bad("section headers outside the file");
        }
        count = static_cast<std::uint32_t>(section0.size);
    }
    if (names_index == kSectionIndexEscape) {
        names_index = section0.link;
    }
    // This covers a count taken straight from the ELF header, and it must come before the table is
    // allocated from that count.
    if (!Inside(table_offset, std::uint64_t(count) * kSectionHeaderSize, file_size)) {
        return bad("section headers outside the file");
    }
    std::vector<std::uint8_t> table(std::size_t(count) * kSectionHeaderSize);
    if (!read_at(table_offset, table.data(), table.size())) {
        return bad("section headers cannot be read");
    }
    // Index 0 means that the file has no name table, so no section can be matched by name.
    if (names_index == 0) {
        return Failure(SectionStatus::NotFound, "the file has no section names");
    }
    if (names_index >= count) {
        return bad("section name table index out of range");
    }
    SectionHeader names_header = ParseSectionHeader(&table[std::size_t(names_index) * kSectionHeaderSize]);
    if (names_header.type == kSectionNoBits || !Inside(names_header.offset, names_header.size, file_size)) {
        return bad("section name table outside the file");
    }
    // The Inside check above limits this allocation to the size of the file.
    std::vector<char> names(names_header.size);
    if (!read_at(names_header.offset, names.data(), names.size())) {
        return bad("section name table cannot be read");
    }

    // Section 0 is reserved and never a candidate. A damaged name met before the match refuses the
    // whole file; headers after the match are not looked at.
    for (std::uint32_t i = 1; i < count; ++i) {
        SectionHeader section = ParseSectionHeader(&table[std::size_t(i) * kSectionHeaderSize]);
        if (section.name >= names.size()) {
            return bad("section name outside the name table");
        }
        const char* name = names.data() + section.name;
        // The search stops at the end of the name table, so a name without its terminating zero is
        // not read past the buffer.
        const void* end = std::memchr(name, 0, names.size() - section.name);
        if (end == nullptr) {
            return bad("unterminated section name");
        }
        if (std::string_view(name, static_cast<const char*>(end) - name) != wanted) {
            continue;
        }
        // A NOBITS section has a size but no bytes in the file, so its offset and size must not be
        // used for reading.
        if (section.type == kSectionNoBits || !Inside(section.offset, section.size, file_size)) {
            return bad("section contents outside the file");
        }
        // Checked before the resize, so the caller's limit also bounds the memory used.
        if (section.size > max_bytes) {
            return Failure(SectionStatus::TooLarge, "section " + std::string(wanted) + " larger than " +
                                                        std::to_string(max_bytes) + " bytes");
        }
        SectionRead result;
        result.bytes.resize(section.size);
        if (!read_at(section.offset, result.bytes.data(), result.bytes.size())) {
            return bad("section contents cannot be read");
        }
        result.status = SectionStatus::Found;
        return result;
    }
    return Failure(SectionStatus::NotFound, "no section " + std::string(wanted));
}

}  // namespace

SectionRead FindElfSection(std::span<const std::uint8_t> image, std::string_view name, std::size_t max_bytes) {
    ReadAt read_at = [image](std::uint64_t offset, void* data, std::size_t size) {
        if (!Inside(offset, size, image.size())) {
            return false;
        }
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // size 0.
        if (size != 0) {
            std::memcpy(data, image.data() + offset, size);
        }
        return true;
    };
    return FindSection(image.size(), read_at, name, max_bytes);
}

SectionRead ReadElfSection(const std::string& path, std::string_view name, std::size_t max_bytes) {
    std::uint64_t file_size = 0;
    std::string error;
    const int fd = OpenRegularFile(path, file_size, error);
    if (fd < 0) {
        return Failure(SectionStatus::CannotOpen, error);
    }
    ReadAt read_at = [fd](std::uint64_t offset, void* data, std::size_t size) {
        auto* out = static_cast<std::uint8_t*>(data);
        while (size > 0) {
            // pread may return fewer bytes than asked, so the loop advances until all have
            // arrived. It takes an explicit offset and leaves the descriptor's file position
            // alone.
            ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;  // an error, or the file shrank under us
            }
            out += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
        return true;
    };
    SectionRead result = FindSection(file_size, read_at, name, max_bytes);
    ::close(fd);
    // The parser does not know the path, so it is added here. NotFound and CannotOpen texts are
    // passed on unchanged.
    if (!result.error.empty() &&
        (result.status == SectionStatus::BadFormat || result.status == SectionStatus::TooLarge)) {
        result.error = path + ": " + result.error;
    }
    return result;
}

}  // namespace kv::platform
