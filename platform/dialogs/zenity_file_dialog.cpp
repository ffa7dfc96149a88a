/*
 * Runs zenity as a child process and turns what it prints into a chosen path. A request becomes an
 * argument list, the child is spawned with its standard output on a pipe, the pipe is drained
 * until it closes, and the exit status then decides whether the text counts. One completion test
 * serves both the caller's loop and the blocking wait after it, so nothing read in the first is
 * lost to the second.
 */
#include "platform/dialogs/zenity_file_dialog.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/messages/message_sink.h"

extern char** environ;

namespace kv::platform {
namespace {

constexpr const char* kProgram = "zenity";

// The filter pairs ("desc\0pattern\0...\0") as zenity's "desc | p1 p2".
std::vector<std::string> Filters(const std::string& filter) {
    // An empty piece ends the list, and a last description without a pattern is dropped.
    // "Audio\0*.wav;*.aif\0" splits into two parts and gives "--file-filter=Audio | *.wav *.aif".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t end = filter.find('\0', start);
        const size_t stop = end == std::string::npos ? filter.size() : end;
        if (stop == start) break;
        parts.push_back(filter.substr(start, stop - start));
        start = stop + 1;
    }
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        std::string desc = parts[i];
        // A '|' inside the description would be taken for the separator before the patterns.
        for (char& c : desc)
            if (c == '|') c = '/';
        out.push_back("--file-filter=" + desc + " | " + patterns);
    }
    return out;
}

}  // namespace

std::vector<std::string> ZenityArguments(const FileDialogRequest& r) {
    std::vector<std::string> args{"--file-selection"};
    if (!r.open) {
        args.push_back("--save");
        if (r.confirm_overwrite) args.push_back("--confirm-overwrite");
    }
    if (!r.title.empty()) args.push_back("--title=" + r.title);
    std::string start = r.initial_folder;
    // The slash joins folder and name ("/a" and "b.wav" give "/a/b.wav"); with no name it marks
    // the path as a folder to open.
    if (!start.empty() && start.back() != '/') start += '/';
    start += r.initial_file;
    if (!start.empty()) args.push_back("--filename=" + start);
    for (std::string& f : Filters(r.filter)) args.push_back(std::move(f));
    return args;
}

std::optional<std::string> ZenityFileDialog(const FileDialogRequest& request) { return ZenityFileDialogIn(request, {}); }

std::optional<std::string> ZenityFileDialogIn(const FileDialogRequest& request, const DialogWait& wait) {
    // GUI thread only, so a plain flag: set while a dialog runs.
    static bool s_open = false;
    if (s_open) return std::nullopt;
    std::vector<std::string> args = ZenityArguments(request);
    args.insert(args.begin(), kProgram);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, since a pipe reports end of file only when no writer
    // is left.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        MessageBox(std::string("The file dialog needs the program \"") + kProgram +
                       "\", which was not found. Install it (Debian package zenity) to choose files.",
                   "Korvane", MsgButtons::Ok, MsgIcon::Warning);
        return std::nullopt;
    }
    s_open = true;
    struct Closed {
        ~Closed() { s_open = false; }
    } closed_at_return;
    // Our end never blocks: the caller's loop asks between its rounds
    // whether zenity has finished writing (its end of the pipe closed).
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    std::string text;
    bool ended = false;
    // Each call takes whatever is waiting and adds it to text; once ended is set, further calls
    // read nothing.
    const auto finished = [&]() -> bool {
        char buf[4096];
        while (!ended) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0) {
                text.append(buf, size_t(n));
            } else if (n == 0) {
                ended = true;
            } else if (errno != EINTR) {
                // EAGAIN: nothing more yet; any other error ends the read.
                if (errno != EAGAIN && errno != EWOULDBLOCK) ended = true;
                break;
            }
        }
        return ended;
    };
    if (wait) wait(finished);
    // Covers an empty wait and one that returned early. The result of poll is not needed, because
    // finished() reads again after each round.
    while (!finished()) {
        pollfd p{out[0], POLLIN, 0};
        poll(&p, 1, 100);
    }
    close(out[0]);
    int status = 0;
    // Collects the child so that it does not remain a zombie, trying again when a signal
    // interrupts.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return std::nullopt;
    // A saved name typed without an extension gets the default one.
    if (!request.open && !request.default_extension.empty()) {
        // Only the last component is searched for a dot: with "mid", "/a.b/song" becomes
        // "/a.b/song.mid", while "/a/song.x" stays.
        const size_t slash = text.rfind('/');
        const std::string name = text.substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.find('.') == std::string::npos) text += "." + request.default_extension;
    }
    return text;
}

}  // namespace kv::platform
