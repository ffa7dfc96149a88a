// A command button's pop-up menu on the panel view, for each widget that
// can carry a menu mapper (skinned bitmap, text button, push button): the
// chosen command goes through the view to the button's document object,
// once, and leaves no menu target behind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/model/control_mapper_bmc_menu.h"
#include "engine/core/interface_object.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_button.h"
#include "gui/window_widgets/my_button.h"
#include "platform/x11/push_button.h"
#include "tests/gui/free_controls/free_control_fixture.h"
#include "tests/parameters/test_parameter.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;

// A module as the menu mapper sees it: a "Program Name" choice list, and
// the commands it received.
class CommandRecorder : public CDocOb {
public:
    CommandRecorder() { program_name.m_name = "Program Name"; }
    GenericIterator<generic_parameter>* CreateParameterIterator() override {
        return new it_parameter_list(parameters);
    }
    void OnCommand(int view_kind, int command) override { commands.push_back({view_kind, command}); }

    StoringParameter program_name{DT_ENUM, "One,Two,Three", "0"};
    std::vector<generic_parameter*> parameters{&program_name};
    std::vector<std::pair<int, int>> commands;
};

enum ButtonKind { kBitmapButton, kTextButton, kPushButton };

std::string KindName(const ::testing::TestParamInfo<ButtonKind>& info) {
    switch (info.param) {
        case kBitmapButton: return "Bitmap";
        case kTextButton: return "Text";
        default: return "Push";
    }
}

class MenuButton : public FreeControlView, public ::testing::WithParamInterface<ButtonKind> {
protected:
    void SetUp() override {
        FreeControlView::SetUp();
        OpenView(200, 100);
    }
    void TearDown() override {
        view.reset();
        FreeControlView::TearDown();
    }

    // The button of this test's kind at (20, 20)-(32, 32) with a menu
    // mapper of a kind over the recorder.
    void AddButton(int menu_kind) {
        auto* mapper = new control_mapper_bmc_menu(menu_kind, &recorder);
        switch (GetParam()) {
            case kBitmapButton: button = new CMyBmpCtrl("button", mapper); break;
            case kTextButton: button = new CMyTextButton("Bank", 0, 0, 2, 2, 0xFF, 0, mapper); break;
            case kPushButton: button = new CMyButton("Bank", 0, 0, 2, 2, mapper); break;
        }
        button->SetRect(platform::Rect{20, 20, 32, 32});
        Content()->AddOwnedChild(button, true);
        button->Open();
        system->Pump();
        ASSERT_TRUE(button->IsOpen());
    }
    // A left click on the button, where the server delivers it: the push
    // button has a window of its own.
    void ClickButton() {
        if (auto* push = dynamic_cast<CMyButton*>(button)) {
            ASSERT_NE(push->GetPushButton(), nullptr);
            const platform::WindowHandle handle = push->GetPushButton()->Handle();
            Inject(BackendEvent::kButtonDown, Point{5, 5}, 1, 0, handle);
            Inject(BackendEvent::kButtonUp, Point{5, 5}, 1, 0, handle);
            system->Pump();
            return;
        }
        ASSERT_EQ(Content()->FindVisualAt(Point{25, 25}), button);
        Click(Point{25, 25});
    }

    CommandRecorder recorder;
    CVisualOb* button = nullptr;
};

TEST_P(MenuButton, TheChosenFileCommandReachesTheObjectOnceThroughTheView) {
    AddButton(MENU_BANK_FILES);
    for (int command : {34909, 34910, 34911, 34912}) {
        SCOPED_TRACE(command);
        recorder.commands.clear();
        PickMenuItem(command);
        ClickButton();
        ASSERT_EQ(shown_menu.Size(), 4u);
        EXPECT_EQ(shown_menu.Items()[0].text, "Load Bank");
        EXPECT_EQ(shown_menu.Items()[3].text, "Save Inst");
        ASSERT_EQ(recorder.commands.size(), 1u);
        EXPECT_EQ(recorder.commands[0].second, command);
        EXPECT_EQ(recorder.commands[0].first, VIEW_PANEL);
        EXPECT_EQ(view->GetMenuTarget(), nullptr);
    }
}

TEST_P(MenuButton, TheChosenProgramReachesTheObjectOnceThroughTheView) {
    AddButton(MENU_PROGRAM_CHOICE);
    PickMenuItem(kFirstChoiceCommand + 2);
    ClickButton();
    ASSERT_EQ(shown_menu.Size(), 3u);
    EXPECT_EQ(shown_menu.Items()[2].text, "Three");
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0], std::make_pair(int(VIEW_PANEL), kFirstChoiceCommand + 2));
    EXPECT_EQ(view->GetMenuTarget(), nullptr);
}

TEST_P(MenuButton, ADismissedMenuSendsNothingAndLeavesNoTarget) {
    for (int kind : {MENU_BANK_FILES, MENU_PROGRAM_CHOICE}) {
        SCOPED_TRACE(kind);
        AddButton(kind);
        PickMenuItem(1);  // not offered: the menu is dismissed
        ClickButton();
        EXPECT_FALSE(shown_menu.Empty());
        EXPECT_TRUE(recorder.commands.empty());
        EXPECT_EQ(view->GetMenuTarget(), nullptr);
        Content()->RemoveChild(button);
        delete button;
        shown_menu = platform::Menu();
    }
}

INSTANTIATE_TEST_SUITE_P(EachWidget, MenuButton, ::testing::Values(kBitmapButton, kTextButton, kPushButton),
                         KindName);

}  // namespace
}  // namespace kv::test
