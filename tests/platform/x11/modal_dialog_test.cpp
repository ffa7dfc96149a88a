// Where modal dialogs open: nowhere without an editor, on the most recent
// editor's system, and on a test's recorder, which never lets a dialog that
// its user has finished with hang the test.
#include <gtest/gtest.h>

#include "platform/x11/dialog_window.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/modal_dialog.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

DialogTemplate OneButton() {
    return {"Question", 100, 40, {{DialogControl::Kind::DefPushButton, IDOK, "OK", {10, 10, 50, 24}}}};
}

TEST(ModalDialog, WithoutASystemTheDialogIsNotShown) {
    ASSERT_EQ(CurrentDialogSystem(), nullptr);
    DialogWindow dialog;
    EXPECT_EQ(RunModalDialog(dialog, OneButton()), IDCANCEL);
    EXPECT_FALSE(dialog.IsCreated());
}

TEST(ModalDialog, TheMostRecentEditorsSystemIsUsedUntilItGoes) {
    auto first = WindowSystem::OpenHeadless();
    auto second = WindowSystem::OpenHeadless();
    InstallDialogSystem(first.get());
    InstallDialogSystem(second.get());
    EXPECT_EQ(CurrentDialogSystem(), second.get());

    DialogWindow dialog;
    Rect where;
    second->SetModalStep([&] {
        where = dialog.WindowRect();
        dialog.Command(IDOK);
    });
    EXPECT_EQ(RunModalDialog(dialog, OneButton()), IDOK);
    // Beside the host's window (at 0, 0 headless).
    EXPECT_EQ(where.left, 40);
    EXPECT_EQ(where.top, 40);
    EXPECT_TRUE(second->Headless()->Windows().empty());
    second->SetModalStep(nullptr);

    RemoveDialogSystem(second.get());
    EXPECT_EQ(CurrentDialogSystem(), first.get());
    RemoveDialogSystem(first.get());
    EXPECT_EQ(CurrentDialogSystem(), nullptr);
}

TEST(ModalDialog, TheRecorderRecordsAndCancelsWhatItsUserLeavesOpen) {
    DialogRecorder recorder;
    DialogWindow stubborn;
    int cancels = 0;
    // A handler that keeps the dialog open even on Cancel.
    stubborn.m_on_command = [&](DialogWindow&, int id) {
        cancels += id == IDCANCEL;
        return true;
    };
    int rounds = 0;
    recorder.SetUser([&](DialogWindow&, int round) {
        rounds = round + 1;
        return round < 2;
    });
    EXPECT_EQ(RunModalDialog(stubborn, OneButton()), IDCANCEL);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(cancels, 1);

    DialogWindow answered;
    Rect where;
    recorder.SetUser([&](DialogWindow& d, int) {
        where = d.WindowRect();
        d.Command(IDOK);
        return true;
    });
    EXPECT_EQ(RunModalDialog(answered, OneButton()), IDOK);
    EXPECT_EQ(where.left, 40);
    EXPECT_EQ(where.top, 40);
    ASSERT_EQ(recorder.Records().size(), 2u);
    EXPECT_EQ(recorder.Records()[0].caption, "Question");
    EXPECT_EQ(recorder.Records()[0].result, IDCANCEL);
    EXPECT_EQ(recorder.Records()[1].result, IDOK);
}

}  // namespace
}  // namespace kv::platform
