// A skinned command button's pop-up menu on the panel view: the chosen
// command goes through the view to the button's document object, once.
#include <gtest/gtest.h>

#include <vector>

#include "document/model/control_mapper_bmc_menu.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "tests/gui/free_controls/free_control_fixture.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;

class CommandRecorder : public CDocOb {
public:
    void OnCommand(int view_kind, int command) override { commands.push_back({view_kind, command}); }
    std::vector<std::pair<int, int>> commands;
};

class BankMenuButton : public FreeControlView {
protected:
    void SetUp() override {
        FreeControlView::SetUp();
        OpenView(200, 100);
        button = new CMyBmpCtrl("button", new control_mapper_bmc_menu(MENU_BANK_FILES, &recorder));
        button->SetRect(platform::Rect{20, 20, 32, 32});
        Content()->AddOwnedChild(button, true);
        button->Open();
        system->Pump();
        ASSERT_TRUE(button->IsOpen());
        ASSERT_EQ(Content()->FindVisualAt(Point{25, 25}), button);
    }
    void TearDown() override {
        view.reset();
        FreeControlView::TearDown();
    }

    CommandRecorder recorder;
    CMyBmpCtrl* button = nullptr;
};

TEST_F(BankMenuButton, TheChosenFileCommandReachesTheObjectOnceThroughTheView) {
    for (int command : {34909, 34910, 34911, 34912}) {
        SCOPED_TRACE(command);
        recorder.commands.clear();
        PickMenuItem(command);
        Click(Point{25, 25});
        ASSERT_EQ(shown_menu.Size(), 4u);
        EXPECT_EQ(shown_menu.Items()[0].text, "Load Bank");
        EXPECT_EQ(shown_menu.Items()[3].text, "Save Inst");
        ASSERT_EQ(recorder.commands.size(), 1u);
        EXPECT_EQ(recorder.commands[0].second, command);
        EXPECT_EQ(recorder.commands[0].first, VIEW_PANEL);
        EXPECT_EQ(view->GetMenuTarget(), nullptr);
    }
}

TEST_F(BankMenuButton, ADismissedMenuSendsNothingAndLeavesNoTarget) {
    PickMenuItem(1);  // not offered: the menu is dismissed
    Click(Point{25, 25});
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_EQ(view->GetMenuTarget(), nullptr);
}

}  // namespace
}  // namespace kv::test
