/*
 * Posts shell commands to a launcher and judges the outcome by the files those commands write into
 * a temporary directory. The launcher gets that directory at construction, and the relative names
 * in the commands are expected to land there. Starting is asynchronous and a started command runs
 * on by itself, so WaitForPosted settles only what was started, while LinesWhenThere polls for
 * what was written. An inner scope destroys the launcher before those files are read.
 */
#include "engine/jobs/command_launcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/temp_files.h"

namespace kv {
namespace {

using test::TempDir;

std::vector<std::string> Lines(const std::string& path) {
    // A file that does not exist yet reads as no lines, so polling may begin before the command
    // creates it.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The file's lines once it holds `expected` of them (or after 5 s).
std::vector<std::string> LinesWhenThere(const std::string& path, size_t expected) {
    std::vector<std::string> lines;
    // 500 tries 10 ms apart; on timeout the lines found so far go back, so the caller's check
    // fails instead of hanging.
    for (int i = 0; i < 500; ++i) {
        lines = Lines(path);
        if (lines.size() >= expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

TEST(CommandLauncher, EveryLinePostedBeforeCloseStarts) {
    // Lines posted while the thread is busy with the first one (its gate
    // takes a while), then the launcher closed at once: each must start.
    TempDir dir("kv_launch_");
    std::atomic<int> asked{0};
    {
        CommandLauncher launcher(dir.Path(), [&asked](std::string_view) {
            // fetch_add returns the old count, so only the first line sleeps; the nine others are
            // posted during those 100 ms.
            if (asked.fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return true;
        });
        ASSERT_TRUE(launcher.Post("sh -c \"echo x >> marker\""));
        while (asked.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 1; i < 10; ++i) ASSERT_TRUE(launcher.Post("sh -c \"echo x >> marker\""));
    }
    EXPECT_EQ(asked.load(), 10);
    EXPECT_EQ(LinesWhenThere(dir.File("marker"), 10).size(), 10u);
}

TEST(CommandLauncher, ProgramInheritsNoDescriptorAbove2) {
    TempDir dir("kv_launch_");
    const int low = ::open(dir.File("a").c_str(), O_WRONLY | O_CREAT, 0600);  // no close-on-exec
    ASSERT_GE(low, 3);
    // A dup2 copy has close-on-exec clear too, so 50 would also pass through an exec unless
    // closed.
    ASSERT_EQ(::dup2(low, 50), 50);
    // The redirection belongs to echo alone, so it is not open while a descriptor is tested; "end"
    // shows that the loop finished.
    const std::string line = "sh -c \"for fd in 0 1 2 " + std::to_string(low) +
                             " 50; do [ -e /proc/self/fd/$fd ] && echo $fd >> fds; done; echo end >> fds\"";
    {
        CommandLauncher launcher(dir.Path());
        ASSERT_TRUE(launcher.Post(line));
        launcher.WaitForPosted();
        EXPECT_EQ(launcher.StartedCount(), 1u);
    }
    ::close(50);
    ::close(low);
    // Four lines are 0, 1, 2 and "end"; with a standard descriptor closed, this waits the full 5 s
    // and continues with fewer.
    const std::vector<std::string> lines = LinesWhenThere(dir.File("fds"), 4);
    // The test's own 0, 1 and 2 (whatever they are) pass on; nothing else.
    std::vector<std::string> open;
    for (const std::string& l : lines)
        if (l != "end") open.push_back(l);
    for (const std::string& fd : open) EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << "descriptor " << fd;
    EXPECT_EQ(lines.empty() ? "" : lines.back(), "end");
}

TEST(CommandLauncher, GateDecidesAndCountsOnlyProgramsThatRan) {
    TempDir dir("kv_launch_");
    std::vector<std::string> asked;
    {
        CommandLauncher launcher(dir.Path(), [&asked](std::string_view line) {
            asked.emplace_back(line);
            return line.find("allowed") != std::string_view::npos;
        });
        launcher.Post("sh -c \"echo refused >> marker\"");
        launcher.Post("sh -c \"echo allowed >> marker\"");
        launcher.Post("no-such-program-kv allowed");
        launcher.Post("   ");  // blank: nothing to ask about
        launcher.WaitForPosted();
        // Of three lines asked about, one is refused and one names no program, which leaves one.
        EXPECT_EQ(launcher.StartedCount(), 1u);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"sh -c \"echo refused >> marker\"", "sh -c \"echo allowed >> marker\"",
                                               "no-such-program-kv allowed"}));
    EXPECT_EQ(LinesWhenThere(dir.File("marker"), 1), std::vector<std::string>{"allowed"});
}

TEST(CommandLauncher, CommandOutlivesTheLauncherAndLeavesNoZombie) {
    TempDir dir("kv_launch_");
    {
        CommandLauncher launcher(dir.Path());
        launcher.Post("sh -c \"sleep 0.4; echo done > marker\"");
        launcher.WaitForPosted();
        EXPECT_EQ(launcher.StartedCount(), 1u);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The command ended after the launcher went: nothing of it is left for
    // this process to reap.
    int status = 0;
    // waitpid gives -1 without children and 0 while one still runs; a positive pid would be a
    // zombie.
    EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
    EXPECT_EQ(LinesWhenThere(dir.File("marker"), 1), std::vector<std::string>{"done"});
}

}  // namespace
}  // namespace kv
