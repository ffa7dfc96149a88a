// Window widgets in a view on a real X server (Xvfb under ctest), driven
// through XTest: typing into an edit box and Tab write once; a list item
// chosen by clicks sets the value text; a track bar dragged to its top
// writes 1.0.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/interface_object.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_combobox.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_slider_ctrl.h"
#include "platform/x11/drop_down_list.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/list_box.h"
#include "platform/x11/track_bar.h"
#include "platform/x11/window_system.h"
#include "tests/gui/window_widgets/float_parameter.h"
#include "tests/gui/window_widgets/widget_view.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/platform/x11/window_system_x11_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

// Adds one 300 by 200 view to the X server fixture. A test first adds its widgets and gives them
// parameters, then calls OpenView, and only after that sends input.
class WidgetsX11 : public WindowSystemX11Test {
protected:
    void SetUp() override {
        WindowSystemX11Test::SetUp();
        // When the base set-up has stopped, view stays null; the reset in TearDown accepts that.
        if (SetUpStopped()) return;
        view = std::make_unique<WidgetView>(300, 200);
    }
    void TearDown() override {
        // The view was created on *system, so it is destroyed first.
        view.reset();
        system.reset();
    }
    void OpenView() {
        ASSERT_TRUE(view->Create(*system));
        // Lets the events caused by creating the windows be handled before a test sends input to
        // them.
        PumpFor(100);
    }
    void Tab(Input& input) {
        input.Key(XK_Tab, true);
        // The release is sent too, so that Tab is not left held down for the next input.
        input.Key(XK_Tab, false);
    }

    std::unique_ptr<WidgetView> view;
};

TEST_F(WidgetsX11, TypingThenTabWritesOnce) {
    StoringParameter name{DT_TEXT, "", "old"};
    StoringParameter other{DT_TEXT, "", "x"};
    auto* first = view->Add(new CMyEdit(nullptr, DT_TEXT), Rect{10, 10, 160, 31}, 1);
    auto* second = view->Add(new CMyEdit(nullptr, DT_TEXT), Rect{10, 40, 160, 61}, 2);
    first->SetParameter(&name);
    second->SetParameter(&other);
    OpenView();
    Input input(host.display());
    input.Click(first->GetEditBox()->NativeId(), 20, 10);
    // Input arrives through the server with a delay, so each step is awaited: keys sent before the
    // box has focus would not reach it.
    ASSERT_TRUE(PumpUntil([&] { return first->GetEditBox()->HasFocus(); }));
    input.Type("Lead 2");
    ASSERT_TRUE(PumpUntil([&] { return first->GetEditBox()->Text() == "Lead 2"; })) << first->GetEditBox()->Text();
    // Typing changes only the text in the box; the write comes when Tab takes the focus away.
    EXPECT_TRUE(name.m_stored.empty());
    Tab(input);
    ASSERT_TRUE(PumpUntil([&] { return second->GetEditBox()->HasFocus(); }));
    EXPECT_EQ(name.m_stored, (std::vector<std::string>{"Lead 2"}));
    // Tab on without typing: nothing more is written.
    Tab(input);
    ASSERT_TRUE(PumpUntil([&] { return first->GetEditBox()->HasFocus(); }));
    Tab(input);
    ASSERT_TRUE(PumpUntil([&] { return second->GetEditBox()->HasFocus(); }));
    // Leaves time for a late second write to show up before the counts are checked.
    PumpFor(50);
    EXPECT_EQ(name.m_stored.size(), 1u);
    EXPECT_TRUE(other.m_stored.empty());
}

TEST_F(WidgetsX11, AListItemChosenByClicksSetsTheValueText) {
    StoringParameter mode{DT_ENUM, "Off,On,Auto", "0"};
    auto* list = view->Add(new CMyCombobox(Rect{10, 10, 110, 32}), Rect{10, 10, 110, 32});
    auto* label = view->Add(new CMyTextLabel("", 0, 0, 2, 2, true), Rect{10, 100, 110, 120});
    list->SetParameter(&mode);
    label->SetParameter(&mode);
    OpenView();
    EXPECT_EQ(label->GetText(), "Off");
    Input input(host.display());
    input.Click(list->GetList()->NativeId(), 50, 10);
    // The dropped list is a window of its own and does not exist until the click has been handled.
    ASSERT_TRUE(PumpUntil([&] { return list->GetList()->DroppedList() != nullptr; }));
    PumpFor(50);
    const int h = platform::ListBox::ItemHeight();
    // Row n starts at n * h, so this is the middle of the third row: with h = 16, y = 40 lies
    // between 32 and 48.
    input.Click(list->GetList()->DroppedList()->NativeId(), 20, 2 * h + h / 2);  // "Auto"
    ASSERT_TRUE(PumpUntil([&] { return !mode.m_stored.empty(); }));
    EXPECT_EQ(mode.m_stored, (std::vector<std::string>{"2"}));
    EXPECT_EQ(mode.GetValueText(), "2");
    EXPECT_EQ(label->GetText(), "Auto");
    EXPECT_EQ(list->GetList()->GetCurSel(), 2);
}

TEST_F(WidgetsX11, ATrackBarDraggedToItsTopWritesOne) {
    FloatParameter level(0.25f);
    auto* slider = view->Add(new CMySliderCtrl, Rect{40, 20, 70, 120});
    slider->SetParameter(&level);
    OpenView();
    platform::TrackBar& bar = *slider->GetTrackBar();
    // Position 0 is the top of the bar, so the value runs the other way: (1 - 0.25) * 100 = 75.
    EXPECT_EQ(bar.GetPos(), 75);
    const Rect thumb = bar.ThumbRect();
    const int x = (thumb.left + thumb.right) / 2;
    Input input(host.display());
    // The press is relative to the bar, the release to the view. The bar's left edge is at 40,
    // hence 40 + x; y = 0 is 20 above its top, so the thumb is pulled past the end and must stop
    // at 0.
    input.Drag(bar.NativeId(), x, thumb.top + 3, 40 + x, 0, view->GetViewWindow()->NativeId());
    ASSERT_TRUE(PumpUntil([&] { return bar.GetPos() == 0 && !level.m_sent.empty(); }));
    PumpFor(50);
    EXPECT_FLOAT_EQ(level.m_sent.back(), 1.0f);
    EXPECT_FLOAT_EQ(level.GetNormalised(), 1.0f);
}

}  // namespace
}  // namespace kv::test
