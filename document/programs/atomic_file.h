#pragma once
// Replaces a file's contents in one step, so that a failed save never leaves
// a half-written or emptied file behind: the bytes go to a new temporary file
// in the target's folder, which is then renamed over the target.
#include <cstdint>
#include <span>
#include <string>

namespace kv {

enum class AtomicWriteResult {
    Ok,
    CannotCreate,  // no temporary file could be made in the target's folder
    WriteFailed,   // a write, the close or the rename failed
};

// GUI or load thread; blocking file I/O. On any failure the temporary file
// is removed and a file already at `path` is left exactly as it was.
// A new file gets the usual permissions (0666 less the process umask); a
// replaced file keeps its permission bits. When `path` is a symbolic link,
// the file it points at is replaced and the link stays. No fsync: the rename
// makes the replacement atomic for readers, not durable across a power cut.
AtomicWriteResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kv
