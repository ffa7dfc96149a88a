#pragma once
// Starts operating-system commands for units (the "OS Command" module)
// away from the audio thread. The audio thread copies a command line into
// a preallocated slot; the launcher's own thread asks the gate whether the
// line may run, splits it into words and starts the first word as a
// program with the rest as its arguments, with no shell: nothing in the
// line is expanded or interpreted. A line that wants a shell starts one
// itself ("sh -c \"...\"").
//
// Word splitting: blanks (space, tab) separate words; double quotes group
// blanks into a word and are removed; a backslash before a double quote
// gives the quote itself; every other character, backslashes included,
// stands for itself. A blank line starts nothing.
//
// The program runs detached: it is started through an intermediate process
// that ends at once (a double fork), so it belongs to no process of the
// host and is never left behind as a zombie, whether the plug-in is still
// open when it ends or not; a command still running when the launcher goes
// keeps running. It inherits no descriptors but 0, 1 and 2, starts in its
// own session with no signal blocked, and runs in the working folder given
// at construction.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // Launcher thread: whether a line may run (the gate says why not, if it
    // wants to). Empty: every line may run.
    using Gate = std::function<bool(std::string_view line)>;

    // Set-up thread: starts the thread; commands run in working_folder
    // (the current folder when empty).
    explicit CommandLauncher(std::string working_folder, Gate gate = {});
    // Starts every line posted before the call (none is lost to the close),
    // then joins the thread. Commands still running are left to run.
    ~CommandLauncher();
    CommandLauncher(const CommandLauncher&) = delete;
    CommandLauncher& operator=(const CommandLauncher&) = delete;

    // Audio thread (one producer at a time): queues a copy of the line.
    // False when the line is longer than kMaxLineBytes or the slots are
    // full (the command is dropped). Never allocates or waits.
    bool Post(std::string_view line);
    // Any thread but the launcher's: returns once every line posted before
    // the call was started (or refused, or failed to start).
    void WaitForPosted();
    // Commands started so far (programs that began to run).
    uint32_t StartedCount() const { return m_started.load(); }

    // The splitting rule alone.
    static std::vector<std::string> SplitWords(std::string_view line);

private:
    struct Slot {
        size_t size = 0;
        char bytes[kMaxLineBytes];
    };
    void Run();
    // Starts every posted line not started yet.
    void StartPosted();
    void Start(std::string_view line);

    std::string m_folder;
    Gate m_gate;
    std::unique_ptr<Slot[]> m_slots;
    std::atomic<uint32_t> m_posted{0};
    std::atomic<uint32_t> m_done{0};
    std::atomic<uint32_t> m_signal{0};
    std::atomic<uint32_t> m_started{0};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace kv
