#pragma once
// Starts operating-system commands for units (the "OS Command" module)
// away from the audio thread. The audio thread copies a command line into
// a preallocated slot; the launcher's own thread splits it into words and
// starts the first word as a program with the rest as its arguments, with
// no shell: nothing in the line is expanded or interpreted. A line that
// wants a shell starts one itself ("sh -c \"...\"").
//
// Word splitting: blanks (space, tab) separate words; double quotes group
// blanks into a word and are removed; a backslash before a double quote
// gives the quote itself; every other character, backslashes included,
// stands for itself. A blank line starts nothing.
//
// The new process inherits no descriptors but 0, 1 and 2, runs in the
// working folder given at construction, and is not waited for: the
// launcher reaps only the children it started, as they end.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kv {

class CommandLauncher {
public:
    static constexpr uint32_t kSlots = 16;
    static constexpr size_t kMaxLineBytes = 2048;

    // Set-up thread: starts the thread; commands run in working_folder
    // (the current folder when empty).
    explicit CommandLauncher(std::string working_folder);
    // Starts what is queued, joins the thread, reaps the children that
    // have ended (those still running are left to run).
    ~CommandLauncher();
    CommandLauncher(const CommandLauncher&) = delete;
    CommandLauncher& operator=(const CommandLauncher&) = delete;

    // Audio thread (one producer at a time): queues a copy of the line.
    // False when the line is longer than kMaxLineBytes or the slots are
    // full (the command is dropped). Never allocates or waits.
    bool Post(std::string_view line);
    // Any thread but the launcher's: returns once every line posted before
    // the call was started (or failed to start).
    void WaitForPosted();
    // Commands started so far (successfully spawned processes).
    uint32_t StartedCount() const { return m_started.load(); }

    // The splitting rule alone.
    static std::vector<std::string> SplitWords(std::string_view line);

private:
    struct Slot {
        size_t size = 0;
        char bytes[kMaxLineBytes];
    };
    void Run();
    void Start(std::string_view line);
    void Reap(bool block);

    std::string m_folder;
    std::unique_ptr<Slot[]> m_slots;
    std::vector<pid_t> m_children;  // launcher thread only
    std::atomic<uint32_t> m_posted{0};
    std::atomic<uint32_t> m_done{0};
    std::atomic<uint32_t> m_signal{0};
    std::atomic<uint32_t> m_started{0};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace kv
