// The track bar, drop-down list, spin, push and browse buttons on a
// headless window system: what each shows of its parameter and what the
// user's clicks and keys write.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_info.h"
#include "gui/window_widgets/my_browse_button.h"
#include "gui/window_widgets/my_button.h"
#include "gui/window_widgets/my_combobox.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_slider_ctrl.h"
#include "gui/window_widgets/my_spin_button_ctrl.h"
#include "parameters/variable_holders.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/x11/drop_down_list.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/list_box.h"
#include "platform/x11/push_button.h"
#include "platform/x11/tooltip.h"
#include "platform/x11/track_bar.h"
#include "platform/x11/up_down.h"
#include "tests/gui/window_widgets/float_parameter.h"
#include "tests/gui/window_widgets/widget_view.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;
using platform::Rect;

using Widgets = HeadlessWidgets;

// ---- track bar ----

TEST(TrackBarPosition, TheTopIsTheMaximum) {
    struct Case {
        float value;
        int position;
    };
    // The position is 100 less the value in percent, rounded to the nearest whole number: 0.25
    // gives 75, 0.994 gives 0.6 and so 1, and 0.996 gives 0.4 and so 0.
    for (const Case& c : {Case{0.25f, 75}, Case{1.0f, 0}, Case{0.0f, 100}, Case{0.5f, 50}, Case{0.994f, 1},
                          Case{0.996f, 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CMySliderCtrl::PositionOf(c.value), c.position);
    }
}

TEST_F(Widgets, TrackBarShowsTheValueAndWritesWhereItIsDragged) {
    FloatParameter level(0.25f);
    auto* slider = view->Add(new CMySliderCtrl, Rect{20, 20, 50, 120});
    slider->SetParameter(&level);
    OpenView();
    platform::TrackBar& bar = *slider->GetTrackBar();
    EXPECT_EQ(bar.GetPos(), 75);
    EXPECT_EQ(bar.GetRangeMax(), 100);
    EXPECT_EQ(bar.Id(), CMySliderCtrl::kControlId);
    EXPECT_EQ(slider->GetMinSize(), (platform::Size{30, 56}));
    // Dragging the thumb to the top (and beyond) writes 1.0.
    const Rect thumb = bar.ThumbRect();
    // In the middle of the thumb's width and just below its top edge, so that the press takes hold
    // of the thumb itself.
    const Point grab{(thumb.left + thumb.right) / 2, thumb.top + 2};
    Inject(BackendEvent::kButtonDown, bar.Handle(), grab);
    Inject(BackendEvent::kMotion, bar.Handle(), {grab.x, grab.y - 30});
    // Above the bar's window: the position stops at 0, so the value does not go past 1.0.
    Inject(BackendEvent::kMotion, bar.Handle(), {grab.x, -40});
    Inject(BackendEvent::kButtonUp, bar.Handle(), {grab.x, -40});
    system->Pump();
    // A drag may send several values on its way; the test looks at the last one, which needs a
    // list that is not empty.
    ASSERT_FALSE(level.m_sent.empty());
    EXPECT_FLOAT_EQ(level.m_sent.back(), 1.0f);
    EXPECT_EQ(bar.GetPos(), 0);
    // ... and to the bottom 0.0.
    const Rect top = bar.ThumbRect();
    // The thumb has moved, so its rect was read again; a press at the old height would miss it.
    Inject(BackendEvent::kButtonDown, bar.Handle(), {grab.x, top.top + 2});
    Inject(BackendEvent::kMotion, bar.Handle(), {grab.x, 500});
    Inject(BackendEvent::kButtonUp, bar.Handle(), {grab.x, 500});
    system->Pump();
    EXPECT_FLOAT_EQ(level.m_sent.back(), 0.0f);
    // A value from elsewhere moves the thumb.
    level.SetNormalised(0.3f);
    // 100 - 30 = 70: a change made on the parameter reaches the bar without an explicit
    // notification from the test.
    EXPECT_EQ(bar.GetPos(), 70);
}

TEST_F(Widgets, TrackBarKeysStepAndAPressBesideTheThumbPages) {
    FloatParameter level(0.5f);
    auto* slider = view->Add(new CMySliderCtrl, Rect{20, 20, 50, 120});
    slider->SetParameter(&level);
    OpenView();
    platform::TrackBar& bar = *slider->GetTrackBar();
    // A press 10 pixels below the thumb moves it one page of 20 towards the bottom, from 50 to 70,
    // and so the value falls to 0.3. It also gives the bar the focus for the keys that follow.
    Click(bar, {bar.ThumbRect().left + 2, bar.ThumbRect().bottom + 10});
    EXPECT_EQ(bar.GetPos(), 70);
    EXPECT_FLOAT_EQ(level.m_sent.back(), 0.3f);
    // Up goes one position towards the top, from 70 to 69, which raises the value to 0.31.
    Key(platform::VK_UP);
    EXPECT_EQ(bar.GetPos(), 69);
    EXPECT_NEAR(level.m_sent.back(), 0.31f, 1e-6);
    // Home jumps to position 0, the top, which is the maximum and not the minimum.
    Key(platform::VK_HOME);
    EXPECT_FLOAT_EQ(level.m_sent.back(), 1.0f);
}

// ---- drop-down list ----

class Lists : public HeadlessWidgets {
protected:
    void SetUp() override {
        HeadlessWidgets::SetUp();
        list = view->Add(new CMyCombobox(Rect{10, 10, 110, 30}), Rect{10, 10, 110, 30});
        list->SetParameter(&mode);
    }
    platform::DropDownList& Box() { return *list->GetList(); }

    // An item can carry its own number: these are 0, 1 and 5, so "Auto" has index 2 but number 5.
    // The parameter's value is the number, never the index.
    StoringParameter mode{DT_ENUM, "Off,On,Auto=5", "5"};
    CMyCombobox* list = nullptr;
};

TEST_F(Lists, FillsFromTheChoicesAndSelectsTheValue) {
    OpenView();
    ASSERT_EQ(Box().GetCount(), 3);
    EXPECT_EQ(Box().GetText(2), "Auto");
    EXPECT_EQ(Box().GetItemData(2), 5);
    EXPECT_EQ(Box().GetCurSel(), 2);
    EXPECT_EQ(Box().Id(), CMyCombobox::kControlId);
    EXPECT_TRUE(list->TestFlags(VOF_TOOLTIP));
    EXPECT_EQ(list->GetTooltipText(), "the cutoff");
    for (const char* text : {"x", "", "3"}) {  // no such number: the first item
        // The three texts cover a word, an empty value and a number that is not among 0, 1 and 5.
        mode.m_value = text;
        mode.NotifyValueChanged();
        EXPECT_EQ(Box().GetCurSel(), 0) << text;
    }
}

TEST_F(Lists, AnItemChosenByClicksWritesItsNumber) {
    OpenView();
    // The first click just opens the list; DroppedList() is null while it is closed.
    Click(Box(), {50, 10});
    platform::ListBox* dropped = Box().DroppedList();
    ASSERT_NE(dropped, nullptr);
    const int h = platform::ListBox::ItemHeight();
    // Rows are h high, so h + h / 2 is the middle of the second row, index 1.
    Click(*dropped, {20, h + h / 2});  // "On"
    EXPECT_EQ(Box().DroppedList(), nullptr);
    EXPECT_EQ(mode.m_stored, (std::vector<std::string>{"1"}));
    EXPECT_EQ(Box().GetCurSel(), 1);
    // The second click went to the dropped list, yet the focus belongs to the combo box widget.
    EXPECT_EQ(view->GetInteraction()->focus, list);
}

TEST_F(Lists, ARefilledListKeepsItsChoiceElseTheFirst) {
    OpenView();
    mode.m_list = "Auto=5,Off=0";  // 5 is still there, elsewhere
    // m_list was changed directly, so the box has to be told to fill itself again.
    mode.NotifyChoicesChanged();
    EXPECT_EQ(Box().GetCount(), 2);
    EXPECT_EQ(Box().GetCurSel(), 0);
    // The choice is kept by number: 5 has moved from index 2 to index 0 and is still the selected
    // item.
    EXPECT_EQ(Box().GetItemData(0), 5);
    mode.m_list = "A=7,B=8";
    // Neither 7 nor 8 matches the value 5, so the first item is selected. That is display alone:
    // the parameter is not written.
    mode.NotifyChoicesChanged();
    EXPECT_EQ(Box().GetCurSel(), 0);
    EXPECT_EQ(Box().GetText(0), "A");
    EXPECT_TRUE(mode.m_stored.empty());  // refilling writes nothing
}

TEST_F(Widgets, AHugeRangeListFillsAtMostTheChoiceLimit) {
    StoringParameter huge{DT_ENUM, "range 0,100000", "3"};
    auto* list = view->Add(new CMyCombobox(Rect{10, 10, 110, 30}), Rect{10, 10, 110, 30});
    list->SetParameter(&huge);
    OpenView();
    // The range has 100001 numbers, so the list is cut at the limit. The value 3 lies before the
    // cut and keeps its place, its index being equal to its number because the range starts at 0.
    EXPECT_EQ(list->GetList()->GetCount(), kMaxChoiceItems);
    EXPECT_EQ(list->GetList()->GetCurSel(), 3);
}

TEST_F(Widgets, ListMinimumSizeCountsCharacters) {
    auto* list = view->Add(new CMyCombobox(Rect{0, 0, 2, 2}), Rect{0, 0, 2, 2});
    const std::shared_ptr<const FontCache> font = view->GetSkin()->GetFont("control_edit");
    // Three characters unless SetWidthChars() says otherwise, with no extra pixels in this
    // minimum, unlike the edit box.
    EXPECT_EQ(list->GetMinSize().cx, 3 * font->CharWidth());
    list->SetWidthChars(12);
    EXPECT_EQ(list->GetMinSize().cx, 12 * font->CharWidth());
    EXPECT_GT(list->GetMinSize().cy, font->CharHeight());
}

TEST_F(Lists, TheParametersHintShowsAsTheTooltipOverTheWindow) {
    std::chrono::steady_clock::time_point now{};
    // Replaces the system's clock with a local variable, so the test can pass the rest time
    // without waiting.
    system->SetClock([&] { return now; });
    mode.m_hint = "the mode";
    OpenView();
    // Button 0 makes this a plain move with nothing held down, which starts the rest over the
    // window.
    Inject(BackendEvent::kMotion, Box().Handle(), {30, 8}, 0);
    system->Pump();
    // Ten milliseconds past the rest time; the tooltip appears when the queue is next pumped.
    now += std::chrono::milliseconds(platform::Tooltip::kRestMs + 10);
    system->Pump();
    EXPECT_TRUE(view->GetTooltip().IsShown());
    EXPECT_EQ(view->GetTooltip().Text(), "the mode");
    Click(Box(), {30, 8});  // a press hides it
    EXPECT_FALSE(view->GetTooltip().IsShown());
    // The clock refers to a local variable, so it has to be taken out before the test returns, as
    // the system lives on until TearDown().
    system->SetClock(nullptr);
}

// ---- spin ----

TEST_F(Widgets, SpinStepsWithinTheRangeThroughItsEditBox) {
    StoringParameter count{DT_ENUM, "range 0,16", "15"};
    auto* edit = view->Add(new CMyEdit(nullptr, DT_ENUM), Rect{10, 10, 60, 30});
    auto* spin = view->Add(new CMySpinButtonCtrl, Rect{60, 10, 78, 30});
    edit->SetParameter(&count);
    spin->SetParameter(&count);
    // Ties the arrows to the edit widget; once the view is open the platform windows are tied as
    // well, as Buddy() shows below.
    spin->SetBuddy(edit);
    OpenView();
    platform::UpDown& arrows = *spin->GetUpDown();
    EXPECT_EQ(arrows.Pos(), 15);
    EXPECT_EQ(arrows.Id(), CMySpinButtonCtrl::kControlId);
    EXPECT_EQ(arrows.Buddy(), edit->GetEditBox());
    // The arrows are 18 by 20 pixels, so y 3 falls in the upper one and y 17 in the lower.
    const Point up{9, 3}, down{9, 17};
    for (int i = 0; i < 3; ++i) Click(arrows, up);
    // The first click goes from 15 to 16 and the other two stay at the end of the range, but they
    // still write the value.
    EXPECT_EQ(count.m_stored, (std::vector<std::string>{"16", "16", "16"}));
    EXPECT_EQ(edit->GetEditBox()->Text(), "16");
    Click(arrows, down);
    EXPECT_EQ(count.m_stored.back(), "15");
    // A typed number counts: the next step starts from it.
    edit->GetEditBox()->SetText("3");
    Click(arrows, down);
    EXPECT_EQ(count.m_stored.back(), "2");
    // A value that is not a number puts the arrows at 0; the box keeps it.
    count.m_value = "many";
    // Zero is where the arrows stand for text they cannot read; the notification must not put that
    // 0 into the box.
    count.NotifyValueChanged();
    EXPECT_EQ(arrows.Pos(), 0);
    EXPECT_EQ(edit->GetEditBox()->Text(), "many");
}

TEST_F(Widgets, SpinWithoutAParameterCountsOneTo128) {
    auto* edit = view->Add(new CMyEdit(nullptr, DT_ENUM), Rect{10, 10, 60, 30});
    auto* spin = view->Add(new CMySpinButtonCtrl, Rect{60, 10, 78, 30});
    spin->SetBuddy(edit);
    OpenView();
    platform::UpDown& arrows = *spin->GetUpDown();
    // With no parameter the range is 1 to 128 and the arrows begin at its lower end, so the step
    // down that follows changes nothing.
    EXPECT_EQ(arrows.Pos(), 1);
    Click(arrows, {9, 17});
    EXPECT_EQ(arrows.Pos(), 1);
    // Puts the count at the upper end through the box, so that the step up has nowhere to go.
    edit->GetEditBox()->SetText("128");
    Click(arrows, {9, 3});
    EXPECT_EQ(arrows.Pos(), 128);
    EXPECT_EQ(edit->GetEditBox()->Text(), "128");
}

TEST_F(Widgets, SpinIsDisabledWhileTheParameterIsNotEditable) {
    FloatParameter fixed(0.0f);
    // FloatParameter is used for its m_editable switch; its text and choices are replaced so that
    // the arrows see a 4 in a range of 0 to 10.
    fixed.m_value = "4";
    fixed.m_list = "range 0,10";
    fixed.m_editable = false;
    auto* spin = view->Add(new CMySpinButtonCtrl, Rect{60, 10, 78, 30});
    spin->SetParameter(&fixed);
    OpenView();
    EXPECT_FALSE(spin->IsEnabled());
    // A disabled spin ignores the click, so the position stays at 4.
    Click(*spin->GetUpDown(), {9, 3});
    EXPECT_EQ(spin->GetUpDown()->Pos(), 4);
    fixed.m_editable = true;
    // As with the edit box, the widget takes up the new state on this notification, not when the
    // field changes.
    fixed.NotifyEnableChanged();
    EXPECT_TRUE(spin->IsEnabled());
}

TEST_F(Widgets, AnEditBoxDeletedBeforeItsSpinLeavesTheSpinHarmless) {
    auto* edit = view->Add(new CMyEdit(nullptr, DT_ENUM), Rect{10, 10, 60, 30});
    auto* spin = view->Add(new CMySpinButtonCtrl, Rect{60, 10, 78, 30});
    spin->SetBuddy(edit);
    OpenView();
    ASSERT_EQ(spin->GetUpDown()->Buddy(), edit->GetEditBox());
    // Removing the widget first takes it out of the panel, which would otherwise still hold it
    // after the delete below.
    view->panel->RemoveChild(edit);
    delete edit;
    // Two links have to go: the one between the widgets and the one between their platform
    // windows.
    EXPECT_EQ(spin->GetBuddy(), nullptr);
    EXPECT_EQ(spin->GetUpDown()->Buddy(), nullptr);
    Click(*spin->GetUpDown(), {9, 3});
    // The arrows go on counting without a box, from 1 to 2.
    EXPECT_EQ(spin->GetUpDown()->Pos(), 2);
}

TEST_F(Widgets, ASpinDeletedBeforeItsEditBoxLeavesTheBoxTyping) {
    auto* edit = view->Add(new CMyEdit(nullptr, DT_ENUM), Rect{10, 10, 60, 30});
    auto* spin = view->Add(new CMySpinButtonCtrl, Rect{60, 10, 78, 30});
    spin->SetBuddy(edit);
    OpenView();
    view->panel->RemoveChild(spin);
    // The opposite order to the test above: here the edit box outlives the arrows it was tied to,
    // and must not pass its keys to them any more.
    delete spin;
    Click(*edit->GetEditBox(), {5, 5});
    Key(platform::VK_UP);  // no arrows to step any more
    Type("7");
    EXPECT_EQ(edit->GetEditBox()->Text(), "7");
}

// ---- push button ----

class Log {
public:
    // Shared by the parameter, the mapper and the variable, so that one list shows the order in
    // which they were called.
    std::vector<std::string> entries;
};

class LoggingParameter : public FloatParameter {
public:
    explicit LoggingParameter(Log& log) : m_log(log) {}
    void SetNormalised(float v) override {
        // Logged before the base class acts, so the entry stands ahead of whatever the change sets
        // off.
        m_log.entries.push_back("parameter " + Format(v));
        FloatParameter::SetNormalised(v);
    }
    Log& m_log;
};

class LoggingMapper : public control_mapper_bmc {
public:
    explicit LoggingMapper(Log& log) : m_log(log) {}
    void OnWidgetValue(float v) override { m_log.entries.push_back("mapper " + FloatParameter::Format(v)); }
    Log& m_log;
};

class LoggingVariable : public variable_float_normalised {
public:
    explicit LoggingVariable(Log& log) : m_log(log) {}
    void SetValue(float v) override {
        m_value = v;
        m_log.entries.push_back("position " + FloatParameter::Format(v));
    }
    float GetValue() override { return m_value; }
    Log& m_log;
    float m_value = 0.0f;
};

TEST_F(Widgets, PushButtonSendsOneThenZeroToParameterMapperAndPosition) {
    // The same six entries are expected from the space bar and from a mouse click, with a new view
    // and log for each round.
    for (bool by_space : {true, false}) {
        SCOPED_TRACE(by_space);
        // Declared first because the objects below hold references to it, and so destroyed last.
        Log log;
        LoggingParameter parameter(log);
        LoggingVariable position(log);
        auto v = std::make_unique<WidgetView>(200, 100);
        auto* button = v->Add(new CMyButton("Clear", 0, 0, 2, 2, new LoggingMapper(log)), Rect{10, 10, 70, 30});
        button->SetParameter(&parameter);
        std::string name;
        generic_control* control = nullptr;
        // Index 0 is the button's only control property; index 1 is refused.
        ASSERT_TRUE(button->GetControlProperty(0, name, control));
        EXPECT_EQ(name, "Position");
        EXPECT_FALSE(button->GetControlProperty(1, name, control));
        // Bound before the view is created, and the variable is written directly, which is how its
        // entries come to follow the mapper's.
        ASSERT_TRUE(control->Bind(&position));
        ASSERT_TRUE(v->Create(*system));
        platform::PushButton& push = *button->GetPushButton();
        EXPECT_EQ(push.m_text, "Clear");
        if (by_space) {
            Click(push, {5, 5});  // focus
            // The click that gives the button the focus is a full press and release and has logged
            // six entries of its own.
            log.entries.clear();
            BackendEvent e;
            e.type = BackendEvent::kKeyDown;
            e.window = push.Handle();
            e.key.vk = platform::VK_SPACE;
            e.key.character = ' ';
            Server().Inject(e);
            // A second key-down with no key-up between them is how a held key repeats.
            Server().Inject(e);  // an auto-repeat sends nothing more
            system->Pump();
            // The button stays down until the key is released, and the release is what sends the
            // zeros.
            EXPECT_TRUE(push.IsPressed());
            e.type = BackendEvent::kKeyUp;
            e.key.character = 0;
            Server().Inject(e);
            system->Pump();
        } else {
            Click(push, {5, 5});
        }
        // The value goes to the parameter, then the mapper, then the bound position; 1 has reached
        // all three before the first 0 is sent.
        EXPECT_EQ(log.entries, (std::vector<std::string>{"parameter 1.00", "mapper 1.00", "position 1.00",
                                                         "parameter 0.00", "mapper 0.00", "position 0.00"}));
        EXPECT_FALSE(push.IsPressed());
        // Destroys the button while the parameter and variable it is bound to still exist.
        v.reset();
    }
}

TEST_F(Widgets, PushButtonSizeFollowsItsCaption) {
    auto* named = view->Add(new CMyButton("Copy", 0, 0, 2, 2, nullptr), Rect{0, 0, 2, 2});
    auto* blank = view->Add(new CMyButton("", 0, 0, 2, 2, nullptr), Rect{0, 0, 2, 2});
    const platform::Size text = view->GetSkin()->GetFont("control_edit")->Font().GetTextExtent("Copy");
    // The caption's extent plus 8 pixels in width and 4 in height.
    EXPECT_EQ(named->GetMinSize(), (platform::Size{text.cx + 8, text.cy + 4}));
    // An empty caption has a fixed size instead of the margins alone, which would be 8 pixels
    // wide.
    EXPECT_EQ(blank->GetMinSize(), (platform::Size{20, 15}));
}

// ---- browse button ----

class FileParameter : public StoringParameter {
public:
    // A text parameter that says it holds a file name; the browse button takes the extension and
    // the starting path from it.
    FileParameter() : StoringParameter(DT_TEXT, "", "/samples/old.sf2") {}
    std::string GetFileExtension() override { return "sf2"; }
    bool IsFileName() override { return true; }
};

TEST_F(Widgets, BrowseAsksForAFileAndCancelChangesNothing) {
    // Answers file dialogs in place of a user and keeps the requests, so it has to exist before
    // the first click.
    platform::FileDialogRecorder dialogs;
    FileParameter file;
    auto* browse = view->Add(new CMyBrowseButton, Rect{10, 10, 30, 30});
    browse->SetParameter(&file);
    OpenView();
    EXPECT_EQ(browse->GetFileExtension(), "sf2");
    EXPECT_EQ(browse->GetFilePath(), "/samples/old.sf2");
    // An empty answer is a cancelled dialog. It is set before the click, since the dialog is asked
    // for during that click.
    dialogs.Answer(std::nullopt);
    Click(*browse->GetButtonWindow(), {5, 5});
    EXPECT_TRUE(file.m_stored.empty());
    EXPECT_EQ(file.m_value, "/samples/old.sf2");
    dialogs.Answer("/samples/new.sf2");
    Click(*browse->GetButtonWindow(), {5, 5});
    // One entry after two clicks: the cancelled dialog stored nothing.
    EXPECT_EQ(file.m_stored, (std::vector<std::string>{"/samples/new.sf2"}));
    EXPECT_EQ(browse->GetFilePath(), "/samples/new.sf2");
    const std::vector<platform::FileDialogRequest> asked = dialogs.Requests();
    // The cancelled request is recorded too. The check comes before asked[0] is read, which would
    // be invalid on an empty list.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].default_extension, "sf2");
    // The dialog starts from the file the parameter held at the time of the first click.
    EXPECT_EQ(asked[0].initial_file, "/samples/old.sf2");
}

TEST_F(Widgets, BrowseButtonShowsItsPicture) {
    auto* browse = view->Add(new CMyBrowseButton, Rect{10, 10, 30, 30});
    OpenView();
    EXPECT_EQ(browse->GetMinSize(), (platform::Size{20, 20}));
    const platform::Picture shown = Server().Composite(view->GetViewWindow()->Handle());
    const platform::Picture& art = CMyBrowseButton::BrowsePicture();
    for (Point p : {Point{0, 0}, Point{5, 12}, Point{10, 10}, Point{19, 19}}) {
        // The button sits at 10, 10 in the view, so the picture's points are shifted by that much.
        // Equal colours at two corners and two inner points show that it is drawn unscaled; the
        // mask leaves the top byte out of the comparison.
        EXPECT_EQ(shown.GetPixel(10 + p.x, 10 + p.y) & 0xFFFFFF, art.GetPixel(p.x, p.y) & 0xFFFFFF);
    }
}

}  // namespace
}  // namespace kv::test
