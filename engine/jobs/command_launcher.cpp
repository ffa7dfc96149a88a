#include "engine/jobs/command_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock/clock.h"

extern char** environ;

namespace kv {

namespace {

// The places a program name is looked for, as execvp does: a name with a
// '/' as it is, else each folder of PATH (an empty entry is the current
// folder), with the usual default when PATH is not set.
std::vector<std::string> ProgramCandidates(const std::string& name) {
    if (name.find('/') != std::string::npos) return {name};
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/bin:/usr/bin";
    std::vector<std::string> candidates;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + '/' + name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return candidates;
}

// In the forked child (async-signal-safe calls only): closes every
// descriptor from 3 up except `keep`, which closes itself at exec.
void CloseDescriptorsFrom3(int keep, int limit) {
    bool closed = keep > 3 ? ::syscall(SYS_close_range, 3u, unsigned(keep - 1), 0u) == 0 : true;
    closed = closed && ::syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u) == 0;
    if (closed) return;
    for (int fd = 3; fd < limit; ++fd)
        if (fd != keep) ::close(fd);
}

void WriteErrno(int fd, int error) {
    while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

}  // namespace

CommandLauncher::CommandLauncher(std::string working_folder, Gate gate)
    : m_folder(std::move(working_folder)), m_gate(std::move(gate)), m_slots(new Slot[kSlots]) {
    m_thread = std::thread([this] { Run(); });
}

CommandLauncher::~CommandLauncher() {
    m_quit.store(true);
    m_signal.fetch_add(1);
    m_signal.notify_all();
    m_thread.join();
}

bool CommandLauncher::Post(std::string_view line) {
    const uint32_t posted = m_posted.load(std::memory_order_relaxed);
    if (line.size() > kMaxLineBytes || posted - m_done.load() >= kSlots) return false;
    Slot& slot = m_slots[posted % kSlots];
    std::memcpy(slot.bytes, line.data(), line.size());
    slot.size = line.size();
    m_posted.store(posted + 1);
    m_signal.fetch_add(1);
    m_signal.notify_one();
    return true;
}

void CommandLauncher::WaitForPosted() {
    const uint32_t target = m_posted.load();
    while (static_cast<int32_t>(m_done.load() - target) < 0) platform::SleepMs(1);
}

std::vector<std::string> CommandLauncher::SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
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
    if (m_gate && !m_gate(line)) return;
    // Everything the child processes use is made here: after fork in a
    // process with other threads only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> candidates = ProgramCandidates(words[0]);
    std::vector<const char*> programs;
    for (const std::string& c : candidates) programs.push_back(c.c_str());
    const char* folder = m_folder.empty() ? nullptr : m_folder.c_str();
    rlimit files{};
    const int fd_limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;
    sigset_t no_signals;
    sigemptyset(&no_signals);

    // The program reports a failed start through this pipe; a successful
    // exec closes it without a word.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        const pid_t program = ::fork();
        if (program == 0) {
            ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
            ::close(report[0]);
            if (folder && ::chdir(folder) != 0) {
                WriteErrno(report[1], errno);
                ::_exit(127);
            }
            CloseDescriptorsFrom3(report[1], fd_limit);
            int error = ENOENT;
            for (const char* p : programs) {
                ::execve(p, argv.data(), environ);
                // Like execvp: a file that is there but cannot run is the
                // answer unless a later folder holds one that can.
                if (errno != ENOENT && errno != ENOTDIR) error = errno;
            }
            WriteErrno(report[1], error);
            ::_exit(127);
        }
        ::_exit(program < 0 ? 1 : 0);
    }
    ::close(report[1]);
    bool started = false;
    if (middle > 0) {
        int status = 0;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            int error = 0;
            ssize_t got;
            while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
            }
            started = got == 0;
        }
    }
    ::close(report[0]);
    if (started) m_started.fetch_add(1);
}

void CommandLauncher::StartPosted() {
    for (uint32_t posted = m_posted.load(); m_done.load() != posted; posted = m_posted.load()) {
        while (m_done.load() != posted) {
            const uint32_t index = m_done.load();
            const Slot& slot = m_slots[index % kSlots];
            Start(std::string_view(slot.bytes, slot.size));
            m_done.store(index + 1);
        }
    }
}

void CommandLauncher::Run() {
    for (;;) {
        const uint32_t seen = m_signal.load();
        StartPosted();
        // Lines posted while the last ones started are started before the
        // thread ends: the quit flag is read only after a pass found none.
        if (m_quit.load()) {
            StartPosted();
            return;
        }
        m_signal.wait(seen);
    }
}

}  // namespace kv
