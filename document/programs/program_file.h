#pragma once
// VST 2 program files ("fxp") and bank files ("fxb") in their opaque-chunk
// form: a big-endian header around a module's chunk.
//
// Program file:  0 'CcnK'  4 byte size (written 0)  8 'FPCh'  12 format
//   version 1  16 fx id  20 fx version  24 number of programs (1)
//   28 program name, 28 bytes  56 chunk size n  60 the n chunk bytes.
// Bank file:     the same words up to 24 (format 'FBCh', number of programs
//   as given), 28 reserved (128 zero bytes), 156 chunk size n, 160 the chunk.
//
// Reading checks what the layout promises before anything is handed on:
// 'CcnK', the format magic of the kind asked for, and a chunk size that the
// bytes after the header can hold. Anything else is "not compatible". The
// byte size and format version are ignored; bytes after the chunk too.
//
// Load or GUI thread; no state, so any number of calls may run at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv {

enum class FxFileKind { Program, Bank };

// Four-character codes as big-endian packed int32 (FourCharToLong).
inline constexpr std::int32_t kFxChunkMagic = 0x43636E4B;         // "CcnK"
inline constexpr std::int32_t kFxProgramChunkMagic = 0x46504368;  // "FPCh"
inline constexpr std::int32_t kFxBankChunkMagic = 0x46424368;     // "FBCh"
// The generic fx id of this system: a file with it loads into any module, and
// a module with it accepts any file.
inline constexpr std::int32_t kGenericFxId = 0x4B566474;  // "KVdt"

inline constexpr std::size_t kFxProgramHeaderSize = 60;
inline constexpr std::size_t kFxBankHeaderSize = 160;
// A program name is written as at most this many bytes (the rest of the
// field zero) and read up to the first zero byte of the whole field.
inline constexpr std::size_t kFxProgramNameWriteLimit = 20;
inline constexpr std::size_t kFxProgramNameFieldSize = 28;

// A file's contents between parsing (or before writing) and the module.
struct FxFile {
    std::int32_t fx_id = 0;
    std::int32_t fx_version = 0;
    // The number-of-programs field. A program file is always written with 1;
    // a bank with this value. Read as stored; loading does not use it.
    std::int32_t program_count = 1;
    // Program files only: the program's name, without the zero padding.
    std::string program_name;
    // The module's opaque chunk: of the one program, or of the whole bank.
    std::vector<std::uint8_t> chunk;
};

// Each result that a caller turns into a message box of its own.
enum class FxFileStatus {
    Ok,
    CannotOpen,     // the file cannot be opened or read, or no file can be made in its folder: "Couldn't open file.\n"
    NotCompatible,  // wrong magic, a chunk size the file cannot hold, or a foreign fx id: "This file not compatible\n"
    NothingToSave,  // the module gave no chunk; no file was made or changed: "Save Disabled by plugin"
    WriteFailed,    // writing or renaming into place failed; an existing file is unchanged
};

// "fxp" or "fxb", for the file dialog and the registry's path completion.
const char* FxFileExtension(FxFileKind kind);

// The fx-id rule: a file loads into a module when their ids are equal, or
// when either one is the generic id.
bool IsFxIdCompatible(std::int32_t file_fx_id, std::int32_t module_fx_id);

// Parses a whole file's bytes. Ok or NotCompatible; `out` is written only on
// Ok. The fx id is not checked here (see IsFxIdCompatible).
FxFileStatus ParseFxFile(std::span<const std::uint8_t> bytes, FxFileKind kind, FxFile& out);

// The bytes of a file. NothingToSave, with `bytes` untouched, when the chunk
// is empty (a module without a chunk); WriteFailed when the chunk is too big
// for the size field.
FxFileStatus BuildFxFile(const FxFile& file, FxFileKind kind, std::vector<std::uint8_t>& bytes);

// Reads the file at `path` and checks it against the module's fx id. Ok,
// CannotOpen (missing, not a regular file, unreadable) or NotCompatible.
// Reads only the header and the chunk it announces, so a damaged size
// allocates nothing beyond the file's real length. `out` is written only on
// Ok.
FxFileStatus ReadFxFile(const std::string& path, FxFileKind kind, std::int32_t module_fx_id, FxFile& out);

// Saves through a temporary file renamed into place (WriteFileAtomically).
// An empty chunk answers NothingToSave before the file system is touched.
// CannotOpen when no file can be made in the target's folder, WriteFailed when
// a write or the rename fails; in both cases an existing file is unchanged.
FxFileStatus SaveFxFile(const std::string& path, FxFileKind kind, const FxFile& file);

}  // namespace kv
