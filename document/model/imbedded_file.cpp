/*
 * Carries a file's name and bytes inside a document and puts them back on disk. The bytes come
 * from a path, read whole at construction, or from the archive record. Extract cuts the name down
 * to its last part, keeps a recent enough regular file, and otherwise writes a temporary file and
 * renames it into place, so the path holds either its old content or the complete new one.
 */
#include "document/model/imbedded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#include "base/conversions.h"
#include "platform/files/file_bytes.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each round goes on from done: of 10 bytes, a
        // first write of 6 leaves 4 at offset 6.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the bytes to a fresh temporary file in the folder (usual
// permissions: 0666 less the umask), then renames it to path. rename
// replaces a symbolic link at path itself, never the file it points to.
bool WriteByRename(const std::string& folder, const std::string& path,
                   std::span<const uint8_t> bytes) {
    // Shared by all threads of the process, so two extractions at once get different suffixes; the
    // process id keeps processes apart.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".kv-extract-%ld-%u.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1));
        temporary = folder + suffix;
        // O_EXCL fails on a name that exists instead of reusing it. Only that failure tries the
        // next number.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes);
    // Closed even after a failed write, so the descriptor is not leaked; a late write error may
    // first show up here.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

const RuntimeClass imbedded_file::s_class{"imbedded_file", 1, false,
                                          &CreateSerializable<imbedded_file>,
                                          &Serializable::s_class};

imbedded_file::imbedded_file(const std::string& path) : m_name(path) {
    if (path.empty()) return;
    // A regular file only, read without blocking (a FIFO picked by mistake
    // never hangs the GUI), and no larger than the record's int32 size.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!platform::ReadFileBytes(path, INT32_MAX, "embedded file", bytes, error)) {
        platform::MessageBox("Can't find/open imbeded file: " + path);
        return;
    }
    m_data = std::move(bytes);
}

void imbedded_file::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteString(m_name);
        ar.WriteInt32(GetSize());
        ar.WriteBytes(m_data.data(), m_data.size());
        return;
    }
    std::string name = ar.ReadString();
    const int32_t size = ar.ReadInt32();
    ar.CheckFits(size, 1);
    m_data = ar.ReadBlock(static_cast<size_t>(size));
    m_name = std::move(name);
}

bool imbedded_file::IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes above 0x7F would be negative and so refused as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::string imbedded_file::Extract(const std::string& folder,
                                   std::filesystem::file_time_type reference_time) {
    const std::string name = StripFolder(m_name);
    if (!IsPlainFileName(name)) return {};
    std::string dir = folder;
    // An empty folder gets no slash, so the path stays relative instead of starting at the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string path = dir + name;

    std::error_code ec;
    // symlink_status looks at the link itself, so a symbolic link does not count as a regular
    // file, however new its target.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
        const auto written = std::filesystem::last_write_time(path, ec);
        if (!ec && written >= reference_time) return path;
    }
    return WriteByRename(dir, path, m_data) ? path : std::string();
}

}  // namespace kv
