// The zenity file dialog with stand-in programs on PATH: what it is given
// (each value one argument, never read by a shell), what it answers, a
// PATH without it, the caller's loop running while it is open, and which
// dialog answers a request.
#include "platform/dialogs/zenity_file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/messages/message_sink.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

class ZenityDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kv-zenity-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const char* path = std::getenv("PATH");
        old_path = path ? path : "";
        setenv("PATH", dir.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // A stand-in zenity: notes its start, writes its arguments one per
    // line, waits `seconds`, answers and exits.
    void StandIn(const std::string& answer, int exit_code, const char* seconds = "0") {
        const fs::path program = dir / "zenity";
        std::ofstream(program) << "#!/bin/sh\necho start >> \"" << (dir / "starts").string()
                               << "\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir / "args").string()
                               << "\"\n/bin/sleep " << seconds << "\nprintf '%s\\n' '" << answer << "'\nexit " << exit_code
                               << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    int Starts() const {
        std::ifstream in(dir / "starts");
        int count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    }
    std::string Args() const {
        std::ifstream in(dir / "args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
    std::string old_path;
};

TEST_F(ZenityDialog, EachValueIsOneArgumentAndThePathComesBack) {
    StandIn("/tmp/chosen file.fxb", 0);
    FileDialogRequest r;
    r.open = false;
    r.title = "Save $(touch pwned)";
    r.initial_folder = "/tmp/a folder;rm -rf x";
    r.initial_file = "bank.fxb";
    r.filter = std::string("Banks (*.fxb)\0*.fxb;*.FXB\0All\0*.*\0\0", 36);
    const std::optional<std::string> path = ZenityFileDialog(r);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, "/tmp/chosen file.fxb");
    EXPECT_EQ(Args(),
              "--file-selection\n--save\n--confirm-overwrite\n--title=Save $(touch pwned)\n"
              "--filename=/tmp/a folder;rm -rf x/bank.fxb\n--file-filter=Banks (*.fxb) | *.fxb *.FXB\n"
              "--file-filter=All | *.*\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(ZenityDialog, ASavedNameWithoutExtensionGetsTheDefault) {
    StandIn("/tmp/mybank", 0);
    FileDialogRequest r;
    r.open = false;
    r.default_extension = "fxb";
    EXPECT_EQ(ZenityFileDialog(r), std::optional<std::string>("/tmp/mybank.fxb"));
}

TEST_F(ZenityDialog, CancelAnswersNothing) {
    StandIn("", 1);
    EXPECT_EQ(ZenityFileDialog(FileDialogRequest{}), std::nullopt);
}

TEST_F(ZenityDialog, WithoutZenityTheAnswerIsCancelledWithOneMessage) {
    MessageRecorder messages;
    EXPECT_EQ(ZenityFileDialog(FileDialogRequest{}), std::nullopt);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("\"zenity\""), std::string::npos);
}

TEST_F(ZenityDialog, RecordersInstalledOverItStillSeeEveryRequest) {
    StandIn("/never", 0);
    FileDialogFn old = SetFileDialog(ZenityFileDialog);
    {
        FileDialogRecorder recorder;
        recorder.Answer(std::string("/recorded"));
        EXPECT_EQ(AskFileName(FileDialogRequest{}), std::optional<std::string>("/recorded"));
        EXPECT_EQ(recorder.Requests().size(), 1u);
    }
    EXPECT_EQ(AskFileName(FileDialogRequest{}), std::optional<std::string>("/never"));
    SetFileDialog(std::move(old));
}

// The editor's loop keeps running while the user chooses; a second request
// made from inside it (another click on "[LOAD]") opens no second dialog.
TEST_F(ZenityDialog, TheCallersLoopRunsUntilTheAnswerAndASecondRequestOpensNoDialog) {
    StandIn("/tmp/chosen.sf2", 0, "0.3");
    int rounds = 0;
    std::optional<std::string> inner{"not asked"};
    const DialogWait loop = [&](const std::function<bool()>& done) {
        while (!done()) {
            if (rounds++ == 0) inner = ZenityFileDialog(FileDialogRequest{});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    EXPECT_EQ(ZenityFileDialogIn(FileDialogRequest{}, loop), std::optional<std::string>("/tmp/chosen.sf2"));
    EXPECT_GT(rounds, 10);
    EXPECT_EQ(inner, std::nullopt);
    EXPECT_EQ(Starts(), 1);
    // Closed again: the next request opens one.
    StandIn("/tmp/next.sf2", 0);
    EXPECT_EQ(ZenityFileDialog(FileDialogRequest{}), std::optional<std::string>("/tmp/next.sf2"));
}

// A loop that gives up early (a headless one with nobody to ask): the
// dialog still ends with the user's answer.
TEST_F(ZenityDialog, ALoopThatReturnsEarlyStillGetsTheAnswer) {
    StandIn("/tmp/late.sf2", 0, "0.2");
    EXPECT_EQ(ZenityFileDialogIn(FileDialogRequest{}, [](const std::function<bool()>&) {}),
              std::optional<std::string>("/tmp/late.sf2"));
}

// An installed dialog (a test's recorder) answers first, then the most
// recent open editor's screen dialog, then nothing.
TEST(FileDialogChoice, AnInstalledDialogThenTheLatestScreenDialogThenCancelled) {
    EXPECT_EQ(AskFileName(FileDialogRequest{}), std::nullopt);
    auto first = std::make_unique<ScreenFileDialogUse>([](const FileDialogRequest&) { return std::optional<std::string>("/first"); });
    {
        ScreenFileDialogUse second([](const FileDialogRequest&) { return std::optional<std::string>("/second"); });
        EXPECT_EQ(AskFileName(FileDialogRequest{}), std::optional<std::string>("/second"));
        FileDialogRecorder recorder;
        recorder.Answer(std::string("/recorded"));
        EXPECT_EQ(AskFileName(FileDialogRequest{}), std::optional<std::string>("/recorded"));
    }
    EXPECT_EQ(AskFileName(FileDialogRequest{}), std::optional<std::string>("/first"));
    first.reset();
    EXPECT_EQ(AskFileName(FileDialogRequest{}), std::nullopt);
}

}  // namespace
}  // namespace kv::platform
