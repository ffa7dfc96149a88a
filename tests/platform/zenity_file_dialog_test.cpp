// The zenity file dialog with stand-in programs on PATH: what it is given
// (each value one argument, never read by a shell), what it answers, and a
// PATH without it.
#include "platform/dialogs/zenity_file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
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
    // A stand-in zenity: writes its arguments one per line, answers and exits.
    void StandIn(const std::string& answer, int exit_code) {
        const fs::path program = dir / "zenity";
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir / "args").string()
                               << "\"\nprintf '%s\\n' '" << answer << "'\nexit " << exit_code << "\n";
        fs::permissions(program, fs::perms::owner_all);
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

}  // namespace
}  // namespace kv::platform
