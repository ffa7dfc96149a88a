// The folder watcher on a temporary tree (a changed module file is noticed
// once, an unchanged tree never, Stop is prompt) and the folder dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "document/app/dir_dialog.h"
#include "document/app/file_watcher.h"
#include "tests/tools/temp_files.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Handed to ScanFolder as its callback. It returns true on each call, so the totals checked below
// cover the whole tree.
bool KeepGoing() { return true; }

// Waits until the condition holds or 10 s passed.
template <class Fn>
bool WaitFor(Fn condition) {
    // The steady clock keeps the 10 s limit right even if the system time is set meanwhile. The
    // condition is tested before the deadline, so one that already holds returns without a sleep,
    // and a timeout gives false, which fails the caller's ASSERT instead of hanging the run.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(FolderScan, AddsTheSizesOfModuleFilesInTheWholeTree) {
    test::TempDir dir("kv_scan_");
    std::filesystem::create_directories(dir.File("sub/deeper"));
    ASSERT_TRUE(test::WriteText(dir.File("a.dll"), std::string(10, 'x')));
    ASSERT_TRUE(test::WriteText(dir.File("sub/b.kvp"), std::string(200, 'x')));
    ASSERT_TRUE(test::WriteText(dir.File("sub/deeper/c.kvp"), std::string(3000, 'x')));
    ASSERT_TRUE(test::WriteText(dir.File("d.DLL"), std::string(7, 'x')));  // exact case only
    ASSERT_TRUE(test::WriteText(dir.File("e.txt"), std::string(5, 'x')));
    // Each counted size fills its own decimal digit: 10 + 200 + 3000 = 3210. A skipped folder
    // level would leave a zero in its place, and counting d.DLL or e.txt by mistake would give
    // 3217 or 3215.
    EXPECT_EQ(FileWatcher::ScanFolder(dir.Path() + "/", KeepGoing), 3210u);
    // A link to a folder is not followed (it would count the tree twice,
    // or for ever when it points up).
    std::filesystem::create_directory_symlink(dir.Path(), dir.File("sub/loop"));
    EXPECT_EQ(FileWatcher::ScanFolder(dir.Path() + "/", KeepGoing), 3210u);
    // A folder that does not exist counts as 0 and is no error.
    EXPECT_EQ(FileWatcher::ScanFolder(dir.File("missing"), KeepGoing), 0u);
}

class Watcher : public ::testing::Test {
protected:
    Watcher() : m_watcher(FileWatcher::timing{20ms, 0ms}) {
        m_watcher.SetChangeNotice([this] { ++m_notices; });
    }
    // The watcher is declared last and so destroyed first, while the counter its notice increments
    // and the folder still exist. Tests that end without Stop rely on this order. The counter is
    // atomic because the watcher works on a thread of its own while the test reads it.
    test::TempDir m_dir{"kv_watch_"};
    std::atomic<int> m_notices{0};
    FileWatcher m_watcher;
};

TEST_F(Watcher, AnUnchangedTreeNeverPostsAndAChangedModuleFilePostsOnce) {
    ASSERT_TRUE(test::WriteText(m_dir.File("m.kvp"), "1234"));
    m_watcher.Start(m_dir.Path() + "/");
    EXPECT_TRUE(m_watcher.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return m_watcher.GetPassCount() >= 3; }));
    EXPECT_EQ(m_notices.load(), 0);

    ASSERT_TRUE(test::WriteText(m_dir.File("m.kvp"), "123456"));
    // Read after the write. A pass may be under way at that moment, so three more leave room for
    // one that starts with the new size and for later ones that would show a repeated notice.
    const int passes = m_watcher.GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_watcher.GetPassCount() >= passes + 3; }));
    EXPECT_EQ(m_notices.load(), 1);
    m_watcher.Stop();
    EXPECT_FALSE(m_watcher.IsRunning());
}

TEST_F(Watcher, TwoFoldersKeepTheirOwnTotals) {
    test::TempDir other("kv_watch2_");
    // The totals differ, 2 and 5 bytes, so a single remembered total would look changed at each
    // switch between the folders and post notices.
    ASSERT_TRUE(test::WriteText(m_dir.File("a.dll"), "12"));
    ASSERT_TRUE(test::WriteText(other.File("b.dll"), "12345"));
    m_watcher.Start(m_dir.Path() + "/");
    m_watcher.Start(other.Path() + "/");
    ASSERT_TRUE(WaitFor([&] { return m_watcher.GetPassCount() >= 6; }));
    EXPECT_EQ(m_notices.load(), 0);
}

TEST(WatcherStop, StopReturnsPromptlyWhileTheThreadSleeps) {
    test::TempDir dir("kv_watch3_");
    // With 15 s of sleep, a Stop that waited for the sleep to end would go far past the 1000 ms
    // limit.
    FileWatcher watcher(FileWatcher::timing{std::chrono::milliseconds(15000), 0ms});
    watcher.Start(dir.Path() + "/");
    ASSERT_TRUE(WaitFor([&] { return watcher.GetPassCount() >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    watcher.Stop();
    // About 100 ms at most; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_FALSE(watcher.IsRunning());
}

TEST(FolderDialog, AsksForAnyNameAndGivesItsFolder) {
    platform::FileDialogRecorder dialogs;
    dialogs.Answer(std::string("/home/user/modules/anything.xyz"));
    DirDialog dialog("Choose the module folder", "/home/user/");
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_EQ(dialog.GetFolder(), "/home/user/modules/");
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const platform::FileDialogRequest request = dialogs.Requests()[0];
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.title, "Choose the module folder");
    EXPECT_EQ(request.initial_folder, "/home/user/");
    EXPECT_EQ(request.initial_file, "*.*");
    EXPECT_TRUE(request.filter.empty());
    EXPECT_FALSE(request.confirm_overwrite);

    // No answer stands for a cancelled dialog: the folder stays empty and does not fall back to
    // the initial one.
    dialogs.Answer(std::nullopt);
    DirDialog cancelled("Folder", "/");
    EXPECT_FALSE(cancelled.DoModal());
    EXPECT_EQ(cancelled.GetFolder(), "");
}

}  // namespace
}  // namespace kv
