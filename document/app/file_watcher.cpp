/*
 * Watches folders from one background thread, which visits them in turn, sums the sizes of their
 * module files and posts a notice when a sum differs from that folder's previous pass. The mutex
 * guards the folder list, the flags and the pass count; the scan itself runs without it. Every
 * pause goes through WaitOrStop, so Stop can cut it short before joining.
 */
#include "document/app/file_watcher.h"

#include <filesystem>
#include <system_error>

namespace kv {

namespace {

bool IsModuleFileName(const std::string& name) {
    // For a shorter name, size() - 3 would wrap round and substr would throw.
    if (name.size() < 3) return false;
    const std::string tail = name.substr(name.size() - 3);
    return tail == "dll" || tail == "kvp";
}

uint32_t ScanTree(const std::filesystem::path& folder, const std::function<bool()>& keep_going, int depth) {
    // A tree deeper than this is a loop made some other way than links.
    if (depth > 64) return 0;
    // The sum may wrap at 2^32; it serves only for comparison between passes.
    uint32_t total = 0;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        // Each level asks again, so a stop unwinds the whole recursion and returns a partial sum.
        if (!keep_going()) break;
        const std::filesystem::directory_entry& entry = *it;
        std::error_code status_error;
        if (entry.is_symlink(status_error)) {
            // A link to a file counts; a link to a folder is not followed.
            if (!entry.is_regular_file(status_error)) continue;
        }
        if (entry.is_directory(status_error)) {
            total += ScanTree(entry.path(), keep_going, depth + 1);
        } else if (entry.is_regular_file(status_error) && IsModuleFileName(entry.path().filename().string())) {
            const std::uintmax_t size = entry.file_size(status_error);
            if (!status_error) total += static_cast<uint32_t>(size);
        }
    }
    return total;
}

}  // namespace

FileWatcher::FileWatcher() : m_timing(timing{}) {}

FileWatcher::~FileWatcher() { Stop(); }

uint32_t FileWatcher::ScanFolder(const std::string& folder, const std::function<bool()>& keep_going) {
    return ScanTree(std::filesystem::path(folder), keep_going, 0);
}

void FileWatcher::Start(const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back(folder);
    // A running thread picks up the added folder on a later pass.
    if (m_running) return;
    // Assigning to a joinable std::thread would end the program. Joining under the mutex cannot
    // deadlock, because Run clears m_running in its last locked section.
    if (m_thread.joinable()) m_thread.join();  // a thread that ended itself
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

void FileWatcher::Stop() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake-up between its
        // check and its sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The join comes after the unlock, since Run needs the mutex to finish. The id check prevents
    // a self-join when the notice callback calls Stop.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool FileWatcher::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int FileWatcher::GetPassCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passes;
}

void FileWatcher::PostChangeNotice() {
    if (m_notice) m_notice();
}

bool FileWatcher::WaitOrStop(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // True means stop, false means the time ran out.
    return m_wake.wait_for(lock, d, [this] { return m_stop; });
}

void FileWatcher::Run() {
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        std::string folder;
        std::size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop || m_folders.empty()) break;
            // With two folders the index runs 0, 1, then 2 mod 2 = 0.
            index = m_position % m_folders.size();
            m_position = index + 1;
            folder = m_folders[index];
            if (m_totals.size() < m_folders.size()) {
                m_totals.resize(m_folders.size(), 0);
                m_seen.resize(m_folders.size(), false);
            }
        }
        const uint32_t total = ScanFolder(folder, [this] { return !WaitOrStop(m_timing.entry_pause); });
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A stopped scan has only a partial sum, which must not reach the comparison below.
            if (m_stop) break;
        }
        // The first pass over a folder only records its total.
        if (m_seen[index] && total != m_totals[index]) PostChangeNotice();
        m_seen[index] = true;
        m_totals[index] = total;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_passes;
        }
        // A pass that outlasts the period is followed by the next one at once.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (elapsed < m_timing.pass_period && WaitOrStop(m_timing.pass_period - elapsed)) break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
}

}  // namespace kv
