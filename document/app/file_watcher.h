#pragma once
// A background scanner that notices when the module files (".dll", ".kvp")
// in a set of folders change: every pass it adds up their sizes in one
// folder tree (folders taken in turn) and reports a change of that folder's
// total since its previous pass. The application owns one; nothing in the
// plug-in starts it.
//
// Start, Stop and the destructor on one thread (the GUI thread); the scan
// runs on the watcher's own thread, and the change notice is called there.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv {

class FileWatcher {
public:
    struct timing {
        // A pass starts this long after the previous one started.
        std::chrono::milliseconds pass_period{15000};
        // The pause before each directory entry, so a pass over a large
        // tree is spread out.
        std::chrono::milliseconds entry_pause{20};
    };

    FileWatcher();
    explicit FileWatcher(timing t) : m_timing(t) {}
    // As Stop.
    virtual ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Called on the watcher thread when a folder's total changed; a
    // callback that is empty does nothing. Set before Start.
    void SetChangeNotice(std::function<void()> notice) { m_notice = std::move(notice); }
    // Adds the folder and starts the watcher thread, running when this
    // returns. A Start while running only adds the folder.
    void Start(const std::string& folder);
    // Asks the thread to end and waits for it: at once while it sleeps,
    // after the directory entry in hand while it scans. Not from the change
    // notice (the thread would wait for itself): there it only asks.
    void Stop();
    bool IsRunning() const;
    // Calls the change notice now.
    void PostChangeNotice();
    // The number of passes finished since Start (tests wait on it).
    int GetPassCount() const;

    // The total of one folder tree: the low 32 bits of the size of every
    // file whose name ends in "dll" or "kvp" (exact case), summed with
    // wrap-around, sub-folders included (links to folders not followed).
    // Unreadable entries count nothing. Stops early, with what it has,
    // when `keep_going` answers false.
    static uint32_t ScanFolder(const std::string& folder, const std::function<bool()>& keep_going);

private:
    void Run();
    // Waits up to `d` or until asked to stop; true when asked to stop.
    bool WaitOrStop(std::chrono::milliseconds d);

    timing m_timing;
    std::function<void()> m_notice;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::string> m_folders;  // under m_mutex
    std::vector<uint32_t> m_totals;      // per folder; the watcher thread only
    std::vector<bool> m_seen;            // a first pass was made
    std::size_t m_position = 0;
    bool m_stop = false;     // under m_mutex
    bool m_running = false;  // under m_mutex
    int m_passes = 0;        // under m_mutex
    std::thread m_thread;
};

}  // namespace kv
