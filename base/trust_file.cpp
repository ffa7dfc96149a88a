/*
 * Keeps the list of trusted digests in memory between a read and a write of the file. Load splits
 * the file into entries and raw lines in their original order, Add and Remove change only entries,
 * and Save writes everything back in that order. The free functions make a fresh TrustFile for
 * each call, so they work from what is on disk at that moment and share no state in memory.
 */
#include "base/trust_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sha256.h"
#include "platform/files/file_bytes.h"
#include "platform/files/user_cache.h"
#include "platform/files/user_cache.h"

namespace kv {

namespace {

constexpr size_t kMaxTrustFileBytes = size_t(16) << 20;

// Upper-case hex fails here, in keeping with the exact string comparison that looks digests up.
bool IsDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A newline in a path would split its entry in two on the next Load, so control characters are
// replaced before storing.
std::string Printable(std::string_view path) {
    std::string text(path);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// Keeps the slash when it is the root: "/trusted" gives "/", "/a/trusted" gives "/a" and a bare
// name gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string TrustFile::DefaultPath() {
    const std::string base = platform::UserBaseFolder("XDG_CONFIG_HOME", ".config");
    if (base.empty()) return {};
    return base + "/korvane/trusted";
}

bool TrustFile::Load(std::string& error) {
    m_lines.clear();
    if (m_path.empty()) {
        error = "no trust file: the home folder is not known";
        return false;
    }
    std::vector<uint8_t> bytes;
    switch (platform::ReadFileBytesStatus(m_path, kMaxTrustFileBytes, "trust file", bytes, error)) {
        case platform::FileRead::Read: break;
        case platform::FileRead::Unavailable: {
            struct stat st;
            // lstat doesn't follow a final link, so a link whose target is missing counts as
            // present and keeps the read error; only a path that isn't there becomes an empty
            // list.
            if (::lstat(m_path.c_str(), &st) != 0 && errno == ENOENT) {
                error.clear();
                return true;
            }
            return false;
        }
        default: return false;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Line parsed;
        const std::string_view digest = line.substr(0, 64);
        // line[64] is read only when the line is longer than the digest: a shorter line fails
        // IsDigest, and one of exactly 64 characters is an entry without a path.
        if (IsDigest(digest) && (line.size() == 64 || line[64] == ' ' || line[64] == '\t')) {
            parsed.is_entry = true;
            parsed.entry = {std::string(digest), std::string(line.size() > 65 ? line.substr(65) : std::string_view())};
        } else {
            parsed.raw = std::string(line);
        }
        m_lines.push_back(std::move(parsed));
    }
    return true;
}

bool TrustFile::Save(std::string& error) const {
    if (m_path.empty()) {
        error = "no trust file: the home folder is not known";
        return false;
    }
    if (!platform::MakePrivateFolders(FolderOf(m_path), error)) return false;
    std::string text;
    for (const Line& line : m_lines) {
        text += line.is_entry ? line.entry.sha256 + ' ' + line.entry.path : line.raw;
        text += '\n';
    }

    std::string temp;
    const int fd = platform::CreateTempBeside(m_path, temp, error);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so done advances by what was accepted; an interrupted
    // call is tried again.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The calls stand before "&& ok" so that both run even after a failed write; otherwise the
    // descriptor would stay open.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        error = m_path + ": cannot write";
        return false;
    }
    // The list is the user's own: no one else reads it.
    ::chmod(temp.c_str(), 0600);
    // The old list stays whole until here; rename then swaps in the new one in a single step.
    if (std::rename(temp.c_str(), m_path.c_str()) != 0) {
        error = m_path + ": cannot rename into place: " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::vector<TrustEntry> TrustFile::Entries() const {
    std::vector<TrustEntry> entries;
    for (const Line& line : m_lines)
        if (line.is_entry) entries.push_back(line.entry);
    return entries;
}

bool TrustFile::IsTrusted(std::string_view sha256) const {
    for (const Line& line : m_lines)
        if (line.is_entry && line.entry.sha256 == sha256) return true;
    return false;
}

bool TrustFile::Add(std::string_view sha256, std::string_view path) {
    for (Line& line : m_lines) {
        if (line.is_entry && line.entry.sha256 == sha256) {
            line.entry.path = Printable(path);
            return false;
        }
    }
    Line line;
    line.is_entry = true;
    line.entry = {std::string(sha256), Printable(path)};
    m_lines.push_back(std::move(line));
    return true;
}

size_t TrustFile::Remove(std::string_view key) {
    return std::erase_if(m_lines, [key](const Line& line) {
        return line.is_entry && (line.entry.sha256 == key || line.entry.path == key);
    });
}

bool IsDocumentTrusted(std::span<const uint8_t> document_bytes) {
    TrustFile file;
    std::string error;
    return file.Load(error) && file.IsTrusted(Sha256::HexOf(document_bytes));
}

bool TrustDocument(std::span<const uint8_t> document_bytes, const std::string& path, std::string& error) {
    return TrustDigest(Sha256::HexOf(document_bytes), path, error);
}

bool TrustDigest(std::string_view sha256, const std::string& path, std::string& error) {
    // Without this check the line would be saved, but the next Load would take it for a raw line.
    if (!IsDigest(sha256)) {
        error = "not a SHA-256 digest: \"" + std::string(sha256) + "\"";
        return false;
    }
    TrustFile file;
    // Going on after a failed read would make Save replace the existing list with this one entry.
    if (!file.Load(error)) return false;
    file.Add(sha256, path);
    return file.Save(error);
}

}  // namespace kv
