/*
 * Hands command lines from one producer to a thread that starts them as processes. Post fills a
 * slot of a ring and raises m_posted; Run starts the lines in order and raises m_done, which frees
 * their slots. m_signal changes after each post and at shutdown, and is what the idle thread
 * sleeps on.
 */
#include "engine/core/command_launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock/clock.h"

extern char** environ;

namespace kv {

CommandLauncher::CommandLauncher(std::string working_folder)
    : m_folder(std::move(working_folder)), m_slots(new Slot[kSlots]) {
    m_thread = std::thread([this] { Run(); });
}

CommandLauncher::~CommandLauncher() {
    m_quit.store(true);
    // Follows the store to m_quit, so a thread woken by the change finds the flag set.
    m_signal.fetch_add(1);
    m_signal.notify_all();
    m_thread.join();
    Reap(false);
}

bool CommandLauncher::Post(std::string_view line) {
    // Relaxed is enough because only the producer writes m_posted. The unsigned difference below
    // survives wrap-around: posted 2 and done 4294967290 give 8 lines in flight.
    const uint32_t posted = m_posted.load(std::memory_order_relaxed);
    if (line.size() > kMaxLineBytes || posted - m_done.load() >= kSlots) return false;
    Slot& slot = m_slots[posted % kSlots];
    std::memcpy(slot.bytes, line.data(), line.size());
    slot.size = line.size();
    // Publishes the slot, so it must follow the copy; Run reads a slot only once this count covers
    // it.
    m_posted.store(posted + 1);
    m_signal.fetch_add(1);
    m_signal.notify_one();
    return true;
}

void CommandLauncher::WaitForPosted() {
    // Later posts do not extend the wait. The signed difference holds across wrap-around: target 5
    // with 3 done gives -2, so it waits on.
    const uint32_t target = m_posted.load();
    while (static_cast<int32_t>(m_done.load() - target) < 0) platform::SleepMs(1);
}

std::vector<std::string> CommandLauncher::SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from the word's text so that an empty pair of quotes still yields an empty
    // argument.
    bool in_word = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            word += '"';
            in_word = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

void CommandLauncher::Start(std::string_view line) {
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return;
    std::vector<char*> argv;
    // These pointers reach into `words`, which must stay unchanged until the spawn call is over.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!m_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        m_children.push_back(pid);
        m_started.fetch_add(1);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void CommandLauncher::Reap(bool /*block*/) {
    for (size_t i = 0; i < m_children.size();) {
        int status = 0;
        const pid_t r = waitpid(m_children[i], &status, WNOHANG);
        // waitpid gives 0 for a child still running, which stays listed. The last entry fills the
        // gap, and i stands still so that it is checked next.
        if (r == m_children[i] || (r < 0 && errno != EINTR)) {
            m_children[i] = m_children.back();
            m_children.pop_back();
        } else {
            ++i;
        }
    }
}

void CommandLauncher::Run() {
    for (;;) {
        // Read before m_posted, while Post writes them the other way round. A post missed by the
        // next load therefore changes m_signal from `seen`, and the wait below returns at once.
        const uint32_t seen = m_signal.load();
        const uint32_t posted = m_posted.load();
        while (m_done.load() != posted) {
            const uint32_t index = m_done.load();
            const Slot& slot = m_slots[index % kSlots];
            Start(std::string_view(slot.bytes, slot.size));
            // Only after Start has copied the line into words may Post reuse the slot.
            m_done.store(index + 1);
        }
        Reap(false);
        if (m_quit.load()) return;
        if (m_children.empty()) {
            m_signal.wait(seen);
        } else if (m_signal.load() == seen) {
            platform::SleepMs(20);  // children to reap: look again soon
        }
    }
}

}  // namespace kv
