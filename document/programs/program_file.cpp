/*
 * Turns the bytes of a program or bank file into an FxFile and back, in memory or on disk.
 * ParseHeader checks the header for both readers: ParseFxFile has all the bytes at hand, while
 * ReadFxFile fetches the header first and the chunk only after the id and size have passed.
 * SaveFxFile has BuildFxFile make the complete image before WriteFileAtomically sees any of it.
 * The readers and BuildFxFile fill a local object and move it to the caller's as their last step,
 * so a failure leaves the caller's data alone.
 */
#include "document/programs/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/conversions.h"
#include "document/programs/atomic_file.h"

namespace kv {

// SwapBigEndianLongs always swaps: it turns host words into file words only
// on a little-endian host, which is the one this code runs on.
static_assert(std::endian::native == std::endian::little);

namespace {

// Header words at offsets 0..27.
enum HeaderWord {
    // Each enumerator is a word index, so their order is the file layout: kWordFxId is 4 and lies
    // at byte 16. kHeaderWords comes out as 7, the 28 bytes both kinds share.
    kWordChunkMagic,
    kWordByteSize,
    kWordFormatMagic,
    kWordFormatVersion,
    kWordFxId,
    kWordFxVersion,
    kWordProgramCount,
    kHeaderWords
};

// The 28-byte name field runs from 28 to 56, and the size word after it ends the program header at
// 60. In a bank, 128 reserved bytes put the size word at 156 and the header's end at 160.
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kProgramChunkSizeOffset = 56;
constexpr std::size_t kBankChunkSizeOffset = 156;

std::size_t HeaderSize(FxFileKind kind) {
    return kind == FxFileKind::Program ? kFxProgramHeaderSize : kFxBankHeaderSize;
}

std::int32_t FormatMagic(FxFileKind kind) {
    return kind == FxFileKind::Program ? kFxProgramChunkMagic : kFxBankChunkMagic;
}

std::size_t ChunkSizeOffset(FxFileKind kind) {
    return kind == FxFileKind::Program ? kProgramChunkSizeOffset : kBankChunkSizeOffset;
}

// Copies the word out because `at` need not be aligned for an int32. The bytes 00 00 01 00 load as
// 65536 and swap to 256.
std::int32_t ReadBigEndian(const std::uint8_t* at) {
    std::int32_t word;
    std::memcpy(&word, at, 4);
    SwapBigEndianLongs(&word, 1);
    return word;
}

void WriteBigEndian(std::uint8_t* at, std::int32_t word) {
    SwapBigEndianLongs(&word, 1);
    std::memcpy(at, &word, 4);
}

// Parses the fixed header (HeaderSize(kind) bytes) into `file`, leaving the
// chunk empty, and answers the announced chunk size; NotCompatible for a
// wrong magic or a negative size.
FxFileStatus ParseHeader(std::span<const std::uint8_t> header, FxFileKind kind, FxFile& file,
                         std::size_t& chunk_size) {
    // ParseFxFile passes its input on unmeasured, so this test keeps the fixed-offset reads below
    // inside the span.
    if (header.size() < HeaderSize(kind)) return FxFileStatus::NotCompatible;
    std::int32_t words[kHeaderWords];
    std::memcpy(words, header.data(), sizeof words);
    SwapBigEndianLongs(words, kHeaderWords);
    if (words[kWordChunkMagic] != kFxChunkMagic || words[kWordFormatMagic] != FormatMagic(kind)) {
        return FxFileStatus::NotCompatible;
    }
    const std::int32_t size = ReadBigEndian(header.data() + ChunkSizeOffset(kind));
    // Must come before the cast to size_t below, which would turn -1 into the largest possible
    // size.
    if (size < 0) return FxFileStatus::NotCompatible;

    file = FxFile{};
    file.fx_id = words[kWordFxId];
    file.fx_version = words[kWordFxVersion];
    file.program_count = words[kWordProgramCount];
    if (kind == FxFileKind::Program) {
        const auto* name = reinterpret_cast<const char*>(header.data() + kNameOffset);
        // A name that fills the field has no zero byte; strnlen then stops at 28 instead of
        // running into the chunk size.
        file.program_name.assign(name, ::strnlen(name, kFxProgramNameFieldSize));
    }
    chunk_size = static_cast<std::size_t>(size);
    return FxFileStatus::Ok;
}

// Short and Error stay apart because ReadFxFile answers NotCompatible for a file that ends early
// and CannotOpen for a failed read.
enum class ReadOutcome { Full, Short, Error };

// Reads exactly `size` bytes unless the file ends first or fails.
ReadOutcome ReadExactly(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // read may deliver less than asked, so each turn asks for the remainder. A size of 0 never
        // gets here and counts as Full.
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return ReadOutcome::Error;
        }
        if (got == 0) return ReadOutcome::Short;
        done += static_cast<std::size_t>(got);
    }
    return ReadOutcome::Full;
}

// Closes the descriptor when the read ends, however it ends.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

}  // namespace

const char* FxFileExtension(FxFileKind kind) {
    return kind == FxFileKind::Program ? "fxp" : "fxb";
}

bool IsFxIdCompatible(std::int32_t file_fx_id, std::int32_t module_fx_id) {
    return file_fx_id == module_fx_id || file_fx_id == kGenericFxId || module_fx_id == kGenericFxId;
}

FxFileStatus ParseFxFile(std::span<const std::uint8_t> bytes, FxFileKind kind, FxFile& out) {
    FxFile file;
    std::size_t chunk_size = 0;
    if (ParseHeader(bytes, kind, file, chunk_size) != FxFileStatus::Ok) return FxFileStatus::NotCompatible;
    const auto rest = bytes.subspan(HeaderSize(kind));
    // A size of 0 passes and gives an empty chunk, although BuildFxFile refuses to write one.
    if (chunk_size > rest.size()) return FxFileStatus::NotCompatible;
    file.chunk.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(chunk_size));
    out = std::move(file);
    return FxFileStatus::Ok;
}

FxFileStatus BuildFxFile(const FxFile& file, FxFileKind kind, std::vector<std::uint8_t>& bytes) {
    if (file.chunk.empty()) return FxFileStatus::NothingToSave;
    // The size field is a signed 32-bit word. A chunk above 2147483647 bytes would be stored as a
    // wrong, possibly negative size.
    if (file.chunk.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return FxFileStatus::WriteFailed;
    }
    const std::size_t header_size = HeaderSize(kind);
    // The zero fill supplies the bank's reserved bytes and the padding after a program name;
    // nothing below writes them.
    std::vector<std::uint8_t> out(header_size + file.chunk.size(), 0);

    std::int32_t words[kHeaderWords] = {};
    words[kWordChunkMagic] = kFxChunkMagic;
    words[kWordByteSize] = 0;
    words[kWordFormatMagic] = FormatMagic(kind);
    words[kWordFormatVersion] = 1;
    words[kWordFxId] = file.fx_id;
    words[kWordFxVersion] = file.fx_version;
    words[kWordProgramCount] = kind == FxFileKind::Program ? 1 : file.program_count;
    SwapBigEndianLongs(words, kHeaderWords);
    std::memcpy(out.data(), words, sizeof words);

    if (kind == FxFileKind::Program) {
        // At most 20 of the 28 bytes are filled, so at least 8 zero bytes end the name. A 30-byte
        // name keeps its first 20.
        const std::size_t name_size = std::min(file.program_name.size(), kFxProgramNameWriteLimit);
        std::memcpy(out.data() + kNameOffset, file.program_name.data(), name_size);
    }
    WriteBigEndian(out.data() + ChunkSizeOffset(kind), static_cast<std::int32_t>(file.chunk.size()));
    std::memcpy(out.data() + header_size, file.chunk.data(), file.chunk.size());
    bytes = std::move(out);
    return FxFileStatus::Ok;
}

FxFileStatus ReadFxFile(const std::string& path, FxFileKind kind, std::int32_t module_fx_id, FxFile& out) {
    if (path.empty()) return FxFileStatus::CannotOpen;
    // O_NONBLOCK: opening a FIFO must not hang the GUI; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FxFileStatus::CannotOpen;
    FileCloser closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the type and length belong to the very file that
    // is read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FxFileStatus::CannotOpen;

    // Sized for the larger header; a program file uses the first 60 bytes.
    std::uint8_t header[kFxBankHeaderSize];
    const std::size_t header_size = HeaderSize(kind);
    switch (ReadExactly(fd, header, header_size)) {
        case ReadOutcome::Error: return FxFileStatus::CannotOpen;
        case ReadOutcome::Short: return FxFileStatus::NotCompatible;
        case ReadOutcome::Full: break;
    }
    FxFile file;
    std::size_t chunk_size = 0;
    // The id test relies on ParseHeader having filled in fx_id, so it must stay on the right of
    // the ||.
    if (ParseHeader({header, header_size}, kind, file, chunk_size) != FxFileStatus::Ok ||
        !IsFxIdCompatible(file.fx_id, module_fx_id)) {
        return FxFileStatus::NotCompatible;
    }
    // Bounded by the file's length before anything is allocated.
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    // The first comparison keeps the subtraction from wrapping around. A program file of 1000
    // bytes can announce a chunk of at most 940.
    if (file_size < header_size || chunk_size > file_size - header_size) return FxFileStatus::NotCompatible;

    file.chunk.resize(chunk_size);
    switch (ReadExactly(fd, file.chunk.data(), chunk_size)) {
        case ReadOutcome::Error: return FxFileStatus::CannotOpen;
        case ReadOutcome::Short: return FxFileStatus::NotCompatible;  // shrank while being read
        case ReadOutcome::Full: break;
    }
    out = std::move(file);
    return FxFileStatus::Ok;
}

FxFileStatus SaveFxFile(const std::string& path, FxFileKind kind, const FxFile& file) {
    std::vector<std::uint8_t> bytes;
    const FxFileStatus built = BuildFxFile(file, kind, bytes);
    if (built != FxFileStatus::Ok) return built;
    switch (WriteFileAtomically(path, bytes)) {
        case AtomicWriteResult::Ok: return FxFileStatus::Ok;
        case AtomicWriteResult::CannotCreate: return FxFileStatus::CannotOpen;
        case AtomicWriteResult::WriteFailed: return FxFileStatus::WriteFailed;
    }
    return FxFileStatus::WriteFailed;
}

}  // namespace kv
