// Dialogs from templates without a server: controls placed by dialog units,
// Enter, Escape and the close button, commands kept open by their handler,
// and the nested loop that keeps the rest running.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/dialog_font.h"
#include "platform/x11/dialog_window.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/push_button.h"
#include "platform/x11/up_down.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

using Kind = DialogControl::Kind;

// A copy dialog: two numbers with their up-downs, a default "Copy ->"
// button and Cancel.
DialogTemplate CopyDialog() {
    // The order of the entries matters to the tests below: an UpDown must directly follow its Edit
    // to get the expected buddy, and 1036 must stay ahead of the other controls that take the
    // focus.
    return {"Range Copy",
            186,
            86,
            {
                {Kind::DefPushButton, 1036, "Copy ->", {78, 42, 120, 58}},
                {Kind::Edit, 1034, "", {130, 38, 168, 50}},
                {Kind::UpDown, 1029, "", {169, 36, 180, 52}},
                {Kind::Edit, 1035, "", {130, 54, 168, 66}},
                {Kind::UpDown, 1030, "", {169, 52, 180, 68}},
                {Kind::StaticText, -1, "To Range", {131, 28, 171, 36}},
                {Kind::PushButton, IDCANCEL, "Cancel", {129, 7, 179, 21}},
            }};
}

class DialogWindowTest : public ::testing::Test {
protected:
    // A fresh system per test. The dialogs are locals of the test bodies, so they are gone before
    // the fixture releases the system.
    void SetUp() override { system = WindowSystem::OpenHeadless(); }
    void Key(uint32_t vk) {
        // The event carries a key code and no window, so the system decides who receives it. A
        // test that cares about the receiver sets the focus first.
        KeyEvent k;
        k.vk = vk;
        system->DeliverKey(k);
    }
    std::unique_ptr<WindowSystem> system;
};

TEST_F(DialogWindowTest, DialogUnitsBecomePixelsTruncated) {
    const struct {
        Rect du;
        Rect px;
    } cases[] = {
        {{78, 42, 120, 58}, {117, 68, 180, 94}},   // 42*13/8 = 68.25, 58*13/8 = 94.25
        {{169, 36, 180, 52}, {253, 58, 270, 84}},  // 169*6/4 = 253.5, 36*13/8 = 58.5
        {{7, 7, 179, 74}, {10, 11, 268, 120}},
        {{0, 0, 1, 1}, {0, 0, 1, 1}},
        {{0, 0, 3, 7}, {0, 0, 4, 11}},
    };
    // Horizontal edges scale by 6/4 and vertical ones by 13/8. Each edge is converted by itself,
    // not the width: 169 and 180 become 253 and 270, 17 pixels apart, while 11 units alone would
    // give 16.
    for (const auto& c : cases) EXPECT_EQ(DialogUnitsToPixels(c.du, Size{6, 13}), c.px);

    DialogWindow dialog;
    // Open creates the window and its controls without running a loop, so they can be inspected
    // right here.
    ASSERT_TRUE(dialog.Open(*system, CopyDialog(), {100, 50}));
    // The window and its controls are laid out in the dialog font's units.
    const Size base = DialogBaseUnits();
    // The origin is given in pixels and passes unchanged; the template's 186 by 86 units are what
    // gets converted, with the same truncating division.
    EXPECT_EQ(dialog.WindowRect(), (Rect{100, 50, 100 + 186 * base.cx / 4, 50 + 86 * base.cy / 8}));
    EXPECT_EQ(system->Headless()->TitleOf(dialog.Handle()), "Range Copy");
    ASSERT_NE(dialog.Control(1029), nullptr);
    // A control's rectangle is relative to the dialog, so the origin 100, 50 does not appear in
    // it.
    EXPECT_EQ(dialog.Control(1029)->WindowRect(), DialogUnitsToPixels({169, 36, 180, 52}, base));
    EXPECT_EQ(dialog.Control(1036)->WindowRect(), DialogUnitsToPixels({78, 42, 120, 58}, base));
    // Each up-down took the edit box before it as its buddy.
    EXPECT_EQ(dialog.ControlAs<UpDown>(1029)->Buddy(), dialog.ControlAs<EditBox>(1034));
    EXPECT_EQ(dialog.ControlAs<UpDown>(1030)->Buddy(), dialog.ControlAs<EditBox>(1035));
    // Asking for an existing control as the wrong type answers null: 1029 is an UpDown.
    EXPECT_EQ(dialog.ControlAs<EditBox>(1029), nullptr);
    // The first control that takes the focus has it.
    EXPECT_TRUE(dialog.Control(1036)->HasFocus());
}

TEST_F(DialogWindowTest, EnterEscapeAndCloseEndTheLoop) {
    struct Case {
        const char* name;
        // Runs inside the nested loop, when the dialog and its controls exist.
        std::function<void(DialogWindow&)> act;
        std::vector<int> commands;
        int result;
    };
    const std::vector<Case> cases = {
        // Enter in an edit box presses the default button, whose handler ends with OK.
        {"enter", [&](DialogWindow& d) { d.Control(1034)->SetFocus(), Key(VK_RETURN); }, {1036}, IDOK},
        {"escape", [&](DialogWindow&) { Key(VK_ESCAPE); }, {IDCANCEL}, IDCANCEL},
        {"close", [&](DialogWindow& d) {
             // The close request enters at the backend, addressed to the dialog's handle, and has
             // to come out as the same IDCANCEL command that Escape gives.
             BackendEvent e;
             e.type = BackendEvent::kClose;
             e.window = d.Handle();
             system->Headless()->Inject(e);
         }, {IDCANCEL}, IDCANCEL},
        {"cancel button", [&](DialogWindow& d) { d.ControlAs<PushButton>(IDCANCEL)->Click(); }, {IDCANCEL}, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWindow dialog;
        std::vector<int> commands;
        // Returning false leaves the command to the dialog, which ends with IDCANCEL for that id.
        // For 1036 the handler ends the dialog itself, as returning true alone would keep it open.
        dialog.m_on_command = [&](DialogWindow& d, int id) {
            commands.push_back(id);
            if (id != 1036) return false;
            d.EndDialog(IDOK);
            return true;
        };
        int steps = 0;
        // The hook is called once per round of the nested loop. The counter lets the action happen
        // in the first round alone, so a further round cannot send a second command.
        system->SetModalStep([&] {
            if (steps++ == 0) c.act(dialog);
        });
        EXPECT_EQ(dialog.DoModal(*system, CopyDialog(), {0, 0}), c.result);
        // The whole list is compared, so a command sent twice fails as well as a missing one.
        EXPECT_EQ(commands, c.commands);
        EXPECT_FALSE(dialog.IsCreated());
        EXPECT_TRUE(system->Headless()->Windows().empty());
    }
}

TEST_F(DialogWindowTest, AHandledCommandKeepsTheDialogOpenAndTheValuesReadBack) {
    DialogWindow dialog;
    // Runs once the controls exist and before the first round, which is why round 0 below already
    // reads 7 in the edit box.
    dialog.m_on_init = [](DialogWindow& d) {
        d.ControlAs<UpDown>(1029)->SetRange(1, 128);
        d.ControlAs<UpDown>(1029)->SetPos(7);
    };
    int copies = 0;
    std::string typed;
    dialog.m_on_command = [&](DialogWindow& d, int id) {
        // IDCANCEL has to fall through here, or the Escape in round 4 would not end the loop.
        if (id != 1036) return false;
        ++copies;
        typed = d.ControlAs<EditBox>(1034)->Text();
        return true;  // stays open
    };
    int steps = 0;
    system->SetModalStep([&] {
        // One action per round, so its effect is in place before the next: the position goes from
        // 7 to 8, two Enters copy it, then Escape leaves.
        switch (steps++) {
            case 0: EXPECT_EQ(dialog.ControlAs<EditBox>(1034)->Text(), "7"); break;
            case 1: dialog.ControlAs<UpDown>(1029)->Step(+1); break;
            case 2: Key(VK_RETURN); break;
            case 3: Key(VK_RETURN); break;
            case 4: Key(VK_ESCAPE); break;
            default: break;
        }
    });
    EXPECT_EQ(dialog.DoModal(*system, CopyDialog(), {0, 0}), IDCANCEL);
    // A second copy is possible just because the first Enter left the dialog open.
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(typed, "8");
}

TEST_F(DialogWindowTest, TheNestedLoopKeepsOtherWindowsAndTheIdleRunning) {
    class Ticker : public PlatformWindow {
    public:
        int ticks = 0;
        void OnTimer(int) override { ++ticks; }
    } other;
    ASSERT_TRUE(other.Create(*system, nullptr, {0, 0, 50, 50}));
    WindowSystem::Clock::time_point now{};
    // The system reads the test's variable instead of real time, so timers come due exactly when a
    // round moves it.
    system->SetClock([&] { return now; });
    other.SetTimer(1, 10);
    int idles = 0;
    system->SetIdleHook([&] { ++idles; });

    DialogWindow dialog;
    int steps = 0;
    system->SetModalStep([&] {
        // One timer period per round. The fifth tick comes due in the round that presses Escape,
        // so that round must still serve the timers before the loop ends.
        now += std::chrono::milliseconds(10);
        if (++steps == 5) Key(VK_ESCAPE);
    });
    EXPECT_EQ(dialog.DoModal(*system, CopyDialog(), {0, 0}), IDCANCEL);
    EXPECT_EQ(other.ticks, 5);
    EXPECT_EQ(idles, 5);
    // The depth is back at zero once the nested loop has returned.
    EXPECT_EQ(system->ModalDepth(), 0);
}

TEST_F(DialogWindowTest, WithoutAStepHookHeadlessItCancels) {
    DialogWindow dialog;
    // Nothing could press a button here, so the loop has to give up by itself; if that broke, the
    // test would hang rather than report a wrong value.
    EXPECT_EQ(dialog.DoModal(*system, CopyDialog(), {0, 0}), IDCANCEL);
    EXPECT_FALSE(dialog.IsCreated());
}

TEST_F(DialogWindowTest, AMultiLineReadOnlyTextAndAnOkButton) {
    const DialogTemplate about{"",
                               186,
                               101,
                               {
                                   {Kind::MultiLineEdit, 1055, "Korvane\nversion 1", {7, 7, 179, 74}},
                                   {Kind::DefPushButton, IDOK, "OK", {156, 78, 179, 92}},
                               }};
    DialogWindow dialog;
    // No command handler is set, so the IDOK command must end the dialog by default, and Enter
    // must reach the OK button although the text comes first in the template.
    system->SetModalStep([&] { Key(VK_RETURN); });
    EXPECT_EQ(dialog.DoModal(*system, about, {0, 0}), IDOK);
}

}  // namespace
}  // namespace kv::platform
