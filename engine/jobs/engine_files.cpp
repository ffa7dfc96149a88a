/*
 * Moves output bytes from the audio thread to disk by way of a background thread. Bytes gather in
 * a file's staging block; a full or flushed block is copied into a shared ring, and the ring's
 * thread writes it to the file's descriptor. A failure on either side sets the file's atomic
 * failed flag, which stops later writes. A recording goes to a temporary file, which Close renames
 * to the requested name after checking again what is there. Close drops bytes that are still
 * staged, so Flush or FinishAt must come first.
 */
#include "engine/jobs/engine_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "platform/files/file_bytes.h"

namespace kv {

bool AcceptableFileName(std::string_view name, bool allow_absolute) {
    if (name.empty()) return false;
    const bool rooted = name.front() == '/' || name.front() == '\\';
    // The cast matters because isalpha is undefined for negative char values.
    const bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    if ((rooted || drive) && !allow_absolute) return false;
    size_t start = 0;
    // Checks one component per pass: "a/../b" yields "a", then "..", and is refused. A name such
    // as "a..b" passes, since the whole component must match.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        // Without this, end + 1 would wrap from npos to 0 and the loop would start over for ever.
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

namespace {

// Writes all bytes, going on after short writes and interruptions.
bool WriteAllBytes(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that makes no progress counts as a failure, or the loop could spin.
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Unlike write, pwrite leaves the descriptor's position alone, so a header can be filled in at the
// front without moving the place where blocks are appended.
bool WriteAllBytesAt(int fd, uint64_t offset, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Whether the bytes start with the magic ('?' matches any byte).
bool StartsWithMagic(const uint8_t* bytes, size_t size, std::string_view magic) {
    if (size < magic.size()) return false;
    for (size_t i = 0; i < magic.size(); ++i)
        if (magic[i] != '?' && bytes[i] != static_cast<uint8_t>(magic[i])) return false;
    return true;
}

// Why the recording may not replace what is at path; "" when it may (or
// nothing is there).
std::string ReplaceRefusal(const std::string& path, std::string_view magic) {
    struct stat st;
    // lstat looks at the name itself, so a link is seen as a link and not as its target.
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "the name is a symbolic link";
    if (!S_ISREG(st.st_mode)) return "something that is not a file is there";
    // The name may have changed since lstat: O_NOFOLLOW refuses a new link, and O_NONBLOCK keeps
    // the open from hanging on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    uint8_t head[16] = {};
    // Stays -1 when the open fails, so a file that cannot be read is refused like one of the wrong
    // kind.
    ssize_t got = -1;
    if (fd >= 0) {
        got = ::read(fd, head, sizeof head);
        ::close(fd);
    }
    if (got < 0 || !StartsWithMagic(head, static_cast<size_t>(got), magic))
        return "the file there is not a recording of this kind, and it is not ours to replace";
    return {};
}

bool IsInside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (path == folder) return true;
    // The added slash keeps siblings apart: "/a/bc" is not inside "/a/b", because it does not
    // start with "/a/b/".
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    // An empty result means the path does not resolve. IsInside finds it in no folder, so a
    // dangling link counts as leading outside.
    if (!real) return {};
    std::string text(real);
    std::free(real);
    return text;
}

// The first folder on the way to `path` (absolute) that is a symbolic link
// leading outside every own folder; "" when there is none.
std::string LinkLeavingOwnFolders(const std::string& path, const std::vector<std::string>& own_folders) {
    std::vector<std::string> own;
    for (const std::string& folder : own_folders) {
        std::string real = RealPath(folder);
        if (!real.empty()) own.push_back(std::move(real));
    }
    // For "/a/b/c" this tests "/a" and "/a/b". The last component is left to ReplaceRefusal.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        struct stat st;
        if (::lstat(prefix.c_str(), &st) != 0) return {};  // the open fails there anyway
        if (!S_ISLNK(st.st_mode)) continue;
        const std::string target = RealPath(prefix);
        bool inside = false;
        for (const std::string& folder : own) inside = inside || IsInside(target, folder);
        if (!inside) return prefix;
    }
    return {};
}

}  // namespace

EngineFile::~EngineFile() { Close(); }

bool EngineFile::CreateRecording(const std::string& path, EngineFileThread* thread, std::string_view magic,
                                 const std::vector<std::string>& own_folders) {
    // Must come before m_path changes, because Close renames an earlier recording to the path
    // stored there.
    Close();
    m_path = path;
    m_refusal.clear();
    m_failed.store(false);
    m_failure_reported.store(false);
    m_staged = 0;
    if (!thread) return false;
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    const std::string link = absolute.empty() ? std::string() : LinkLeavingOwnFolders(absolute, own_folders);
    std::string reason = link.empty() ? ReplaceRefusal(path, magic)
                                      : "its folder " + link + " is a symbolic link that leads outside the plug-in's folders";
    if (!reason.empty()) {
        m_refusal = path + ": not recorded: " + reason;
        return false;
    }
    m_staging.reset(new (std::nothrow) uint8_t[kBlockBytes]);
    if (!m_staging) return false;
    std::string temp, ignored;
    m_fd = platform::CreateTempBeside(path, temp, ignored);
    if (m_fd < 0) return false;
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    // A non-empty temporary path is what tells Close that this is a recording and needs the
    // rename.
    m_temp_path = std::move(temp);
    m_magic = std::string(magic);
    m_thread = thread;
    return true;
}

bool EngineFile::Create(const std::string& path, EngineFileThread* thread) {
    Close();
    m_path = path;
    m_failed.store(false);
    m_failure_reported.store(false);
    m_staged = 0;
    if (!thread) return false;
    m_staging.reset(new (std::nothrow) uint8_t[kBlockBytes]);
    if (!m_staging) return false;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) return false;
    m_thread = thread;
    return true;
}

bool EngineFile::WriteNow(const void* data, size_t size) {
    if (m_fd < 0 || Failed()) return false;
    if (!WriteAllBytes(m_fd, static_cast<const uint8_t*>(data), size)) Fail();
    return !Failed();
}

bool EngineFile::Write(const void* data, size_t size) {
    if (m_fd < 0 || Failed()) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // With 4000 bytes staged and 200 to add, the first pass copies 96 and flushes the full
        // block of 4096; the second stages the other 104.
        const size_t n = std::min(size, kBlockBytes - m_staged);
        std::memcpy(m_staging.get() + m_staged, bytes, n);
        m_staged += n;
        bytes += n;
        size -= n;
        if (m_staged == kBlockBytes && !Flush()) return false;
    }
    return true;
}

bool EngineFile::Flush() {
    if (m_fd < 0 || Failed()) return false;
    if (m_staged == 0) return true;
    // Post copies the block, so the staging memory can be refilled at once. A full ring fails the
    // file for good, as going on would leave a gap in it.
    if (!m_thread->Post(this, m_staging.get(), m_staged)) {
        Fail();
        return false;
    }
    m_staged = 0;
    return true;
}

void EngineFile::WaitForBlocks() {
    if (m_thread) m_thread->WaitForPosted();
}

bool EngineFile::FinishAt(uint64_t offset, const void* data, size_t size) {
    if (m_fd < 0) return false;
    Flush();
    // The file thread may still be writing, and may still fail, until this returns; the failed
    // flag is conclusive only afterwards.
    WaitForBlocks();
    if (Failed()) return false;
    if (!WriteAllBytesAt(m_fd, offset, static_cast<const uint8_t*>(data), size)) Fail();
    return !Failed();
}

void EngineFile::Close() {
    if (m_fd < 0) return;
    // Queued slots point to this object and use its descriptor, so both must stay valid until the
    // ring has drained.
    WaitForBlocks();
    // The data is forced to disk before the rename, so that a crash cannot leave the final name on
    // a half-written file.
    if (!m_temp_path.empty() && !Failed() && ::fsync(m_fd) != 0) Fail();
    if (::close(m_fd) != 0) Fail();
    m_fd = -1;
    m_thread = nullptr;
    m_staging.reset();
    m_staged = 0;
    if (m_temp_path.empty()) return;
    const std::string temp = std::exchange(m_temp_path, std::string());
    // What is at the name now is checked again: it may have changed while
    // the recording ran.
    std::string reason = Failed() ? std::string() : ReplaceRefusal(m_path, m_magic);
    std::string error;
    if (Failed() || !reason.empty() || !platform::RenameIntoPlace(temp, m_path, error)) {
        if (!reason.empty()) m_refusal = m_path + ": not recorded: " + reason;
        ::unlink(temp.c_str());
        Fail();
    }
}

EngineFileThread::EngineFileThread() : m_slots(new Slot[kSlots]) {
    m_thread = std::thread([this] { Run(); });
}

EngineFileThread::~EngineFileThread() {
    m_quit.store(true);
    m_signal.fetch_add(1);
    m_signal.notify_one();
    m_thread.join();
}

bool EngineFileThread::Post(EngineFile* file, const uint8_t* data, size_t size) {
    const uint32_t posted = m_posted.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right when the counters wrap: posted 2 and written 4294967290
    // give 8 blocks pending.
    if (posted - m_written.load(std::memory_order_acquire) >= kSlots) return false;
    Slot& slot = m_slots[posted % kSlots];
    slot.file = file;
    slot.size = size;
    std::memcpy(slot.bytes, data, size);
    // Published after the slot is filled; the release pairs with the acquire in Run, so the thread
    // sees the complete block.
    m_posted.store(posted + 1, std::memory_order_release);
    m_signal.fetch_add(1);
    m_signal.notify_one();
    return true;
}

void EngineFileThread::WaitForPosted() {
    const uint32_t target = m_posted.load(std::memory_order_acquire);
    // The signed difference copes with wrapping and with a count already past the target: target 5
    // and written 7 give -2, which ends the wait.
    for (uint32_t written = m_written.load(std::memory_order_acquire); static_cast<int32_t>(target - written) > 0;
         written = m_written.load(std::memory_order_acquire))
        m_written.wait(written);
}

void EngineFileThread::Run() {
    uint32_t written = 0;
    for (;;) {
        // Read before m_posted: a post that arrives after the check changes the signal, so the
        // wait below returns at once instead of missing it.
        const uint32_t signal = m_signal.load();
        const uint32_t posted = m_posted.load(std::memory_order_acquire);
        if (written == posted) {
            if (m_quit.load()) return;
            m_signal.wait(signal);
            continue;
        }
        Slot& slot = m_slots[written % kSlots];
        EngineFile* file = slot.file;
        // Blocks of a failed file are skipped but still counted, so the ring keeps draining for
        // other files and waiters.
        if (!file->Failed() && !WriteAllBytes(file->m_fd, slot.bytes, slot.size)) file->Fail();
        ++written;
        // Advanced only after the last use of the slot and file, since it lets the producer reuse
        // the slot and a waiting Close go on.
        m_written.store(written, std::memory_order_release);
        m_written.notify_all();
    }
}

}  // namespace kv
