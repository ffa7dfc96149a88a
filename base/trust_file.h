#pragma once
// The per-user trust file: which patches may run operating-system commands
// and load native code they carry. A patch is named by the SHA-256 of its
// document's bytes, so a changed patch is no longer trusted; the path beside
// the digest is only for people reading the file.
//
// Location: $XDG_CONFIG_HOME/korvane/trusted when XDG_CONFIG_HOME is an
// absolute path, else ~/.config/korvane/trusted. One line per patch:
//   <64 lower-case hex digits> <path>
// Blank lines and lines starting with '#' are kept as they are; any other
// line that does not start with a digest is ignored when reading and kept
// when writing.
//
// Any thread but the audio thread: every call reads or writes the file.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct TrustEntry {
    std::string sha256;  // 64 lower-case hex digits
    std::string path;    // as written when trusted
};

class TrustFile {
public:
    // The trust file's path; "" when no home folder is known.
    static std::string DefaultPath();

    explicit TrustFile(std::string path = DefaultPath()) : m_path(std::move(path)) {}

    // Reads the file; a missing file is an empty list. False with the reason
    // when it exists but cannot be read.
    bool Load(std::string& error);
    // Writes the list through a temporary file renamed into place, making
    // the folder (owner only) when missing. False with the reason.
    bool Save(std::string& error) const;

    bool IsTrusted(std::string_view sha256) const;
    // Adds a digest (the path is recorded with control characters replaced);
    // a digest already listed gets the new path. True when it was not listed.
    bool Add(std::string_view sha256, std::string_view path);
    // Removes every entry whose digest or path equals the key; how many.
    size_t Remove(std::string_view key);

    // The trusted patches, in file order.
    std::vector<TrustEntry> Entries() const;
    const std::string& Path() const { return m_path; }

private:
    // One line of the file: a trusted patch, or a line kept as it is.
    struct Line {
        bool is_entry = false;
        TrustEntry entry;
        std::string raw;
    };
    std::string m_path;
    std::vector<Line> m_lines;
};

// Whether the document with these bytes is listed in the trust file (read
// now). A trust file that cannot be read trusts nothing.
bool IsDocumentTrusted(std::span<const uint8_t> document_bytes);
// Adds the document with these bytes to the trust file under `path`. False
// with the reason when the file cannot be written.
bool TrustDocument(std::span<const uint8_t> document_bytes, const std::string& path, std::string& error);
// The same for a document known by its digest (64 hex digits, as
// Sha256::HexOf gives): what the panel's "Trust this patch" answer writes,
// when the document's bytes are long gone. False with the reason when the
// digest is not one or the file cannot be written.
bool TrustDigest(std::string_view sha256, const std::string& path, std::string& error);

}  // namespace kv
