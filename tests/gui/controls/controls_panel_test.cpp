// The panel sides of the controls, built into a frame under a root whose
// skin is the test skin: which widget each appearance makes, on which
// picture, bound how; and the rotary switch's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "gui/controls/controls_panel_sides.h"
#include "gui/controls/multi_line.h"
#include "gui/controls/rotary_switch_layout.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_list.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_browse_button.h"
#include "gui/window_widgets/my_button.h"
#include "gui/window_widgets/my_combobox.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_slider_ctrl.h"
#include "modules/controls/ctl_text.h"
#include "modules/displays/ctl_volt_meter.h"
#include "modules/controls/ctl_combo.h"
#include "modules/displays/ctl_led.h"
#include "modules/displays/ctl_peak_meter.h"
#include "parameters/control_mapper_bmc_enum.h"
#include "parameters/control_mapper_bmc_param.h"
#include "tests/gui/support/test_skin.h"
#include "tests/gui/visuals/test_visuals.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

// The list is built on the first call and then shared by every test in the program. Callers get a
// reference to that one object, so a change made through it would be seen by later tests.
SkinList& TestSkins() {
    static SkinList list(std::string(KV_TEST_SKIN_DIR) + "/");
    return list;
}

// Stands in for the panel's top window. Widgets built below it reach the test skin through
// GetSkin, which looks the skin up by name on each call and keeps no pointer of its own.
class SkinRoot : public test::TestRoot {
public:
    SkinRoot() : TestRoot(300, 300) {}
    SkinInfo* GetSkin() override { return TestSkins().FindSkin("default"); }
};

// Copies the child pointers in iterator order, which lets the tests address children by position.
// The result is a snapshot that owns nothing: children added later are not in it, and the iterator
// is freed on return.
std::vector<CVisualOb*> ChildrenOf(CVisualOb* visual) {
    std::vector<CVisualOb*> out;
    std::unique_ptr<it_visual_ob> it(visual->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
    return out;
}

// The types and the panel side registry are static and set up once for the suite, while gtest
// makes a new fixture, and so a new root, for each test. Documents are local to the test bodies,
// so they are destroyed before the root is.
class ControlsPanel : public ::testing::Test {
protected:
    // Attaching the control types comes first, because the look-up of "List Entry" and the added
    // test type that follow work on what it attached. The registry is filled here once and not per
    // test.
    static void SetUpTestSuite() {
        s_types = test::AttachControlTypes("/tmp/kv-controls-panel-test/");
        s_list = FindBuiltInType("List Entry");
        // Only the first item states its value. The others count on from it, giving Low 0, Mid 1
        // and High 2, which are the value texts the list tests below set and expect.
        s_three = test::AddTestType("T Three Choices", MTF_STRUCTURE,
                                    {test::Pin("Mode", DR_IN, DT_ENUM, "0", "Low=0,Mid,High")});
        RegisterControlPanelSides(s_sides);
    }
    // Balances the attach in SetUpTestSuite. s_list and s_three are plain pointers and are not
    // cleared, so they must not be used after this point.
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Builds the object's panel side into a fresh frame of the root and
    // opens the tree (the widgets fetch their pictures).
    // open: false for widgets that need a real window (edit boxes).
    CVisualOb* Build(CDocOb& object, bool open = true) {
        // The root takes over the frame, so callers only borrow the returned pointer. Each call
        // adds another frame and removes none, so a test that builds in a loop gathers one frame
        // per pass under the same root.
        auto* frame = new test::TestBox({0, 0, 200, 200});
        m_root.AddOwnedChild(frame, false);
        const PanelSide* side = s_sides.FindFor(object);
        EXPECT_NE(side, nullptr);
        // The check above is EXPECT and not ASSERT, since ASSERT cannot be used in a function that
        // returns a value. The test therefore runs on after a failure, and this guard keeps a
        // missing side or builder from being called.
        if (side && side->build_visual) side->build_visual(object, frame);
        // Opening must follow the build, so that the new widgets are already in the tree when it
        // is opened.
        if (open) m_root.OpenTree();
        return frame;
    }

    static test::ControlTypes s_types;
    static Module_Info* s_list;
    static Module_Info* s_three;
    static PanelSideRegistry s_sides;
    // Not static, unlike the members above: every test starts with a root that has no frames from
    // other tests.
    SkinRoot m_root;
};

test::ControlTypes ControlsPanel::s_types;
Module_Info* ControlsPanel::s_list = nullptr;
Module_Info* ControlsPanel::s_three = nullptr;
PanelSideRegistry ControlsPanel::s_sides;

// Declared ahead because the window appearance test uses it before its definition further down.
Ctl_Combo* AddList(test::ControlDocument& d, Module_Info* list_type, Module_Info* three, const char* appearance);

// Covers the slider appearances drawn from skin pictures, plus two that make nothing: -1 and the
// unknown number 42. Appearances 0 and 6 are window widgets and have their own test below.
TEST_F(ControlsPanel, EachBitmapAppearanceOfASliderShowsItsPicture) {
    struct Case {
        const char* appearance;
        const char* picture;  // null: no widget
        bool latching;
    };
    // 4 and 5 share a picture, as do 8 and 9; within each pair only the latching flag differs, so
    // the picture name alone could not tell them apart.
    for (const Case& c : {Case{"-1", nullptr, false}, Case{"1", "vslider_med", false}, Case{"2", "hslider_med", false},
                          Case{"3", "knob_med", false}, Case{"4", "button", false}, Case{"5", "button", true},
                          Case{"7", "knob_sm", false}, Case{"8", "button_sm", false}, Case{"9", "button_sm", true},
                          Case{"42", nullptr, false}}) {
        SCOPED_TRACE(c.appearance);
        test::ControlDocument d(s_types);
        Ctl_Slider* slider = d.AddSlider();
        slider->FindPlugByName("Appearance")->SetDefaultValue(c.appearance);
        // With the readout off, the bitmap widget is the frame's only child, which makes the child
        // count below a test of the widget itself.
        slider->FindPlugByName("Show Readout")->SetDefaultValue("0");
        slider->SetValueText("2.5");
        CVisualOb* frame = Build(*slider);
        const std::vector<CVisualOb*> children = ChildrenOf(frame);
        if (!c.picture) {
            EXPECT_TRUE(children.empty());
            continue;
        }
        ASSERT_EQ(children.size(), 1u);
        auto* widget = dynamic_cast<CMyBmpCtrl*>(children[0]);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->GetPicture(), nullptr);
        EXPECT_EQ(widget->GetPicture()->Name(), c.picture);
        EXPECT_EQ(widget->IsLatching(), c.latching);
        EXPECT_EQ(widget->GetTabOrder(), 1);
        EXPECT_TRUE(widget->TestFlags(VOF_OWNED));
        auto* mapper = dynamic_cast<control_mapper_bmc_param*>(widget->GetMapper());
        ASSERT_NE(mapper, nullptr);
        // The cast brings the slider to the type that the mapper watches, so the comparison asks
        // whether the mapper is bound to this very slider and not to another parameter.
        EXPECT_EQ(mapper->GetWatched(), static_cast<generic_parameter*>(slider));
        // 2.5 V of 0..10: a quarter of the way (buttons snap to the nearer
        // end).
        const bool button = std::string(c.picture).find("button") != std::string::npos;
        EXPECT_FLOAT_EQ(widget->GetPosition(), button ? 0.0f : 25.0f);
    }
}

// The readout depends on its own plug and not on the widget. Appearance -1 with the readout on
// still gives one child, the edit box alone, and a setting of "2" counts as off, just like "0".
TEST_F(ControlsPanel, TheReadoutFollowsTheWidgetUnlessSwitchedOff) {
    struct Case {
        const char* appearance;
        const char* show_readout;
        // Counts everything in the frame: the widget, if the appearance has one, plus the readout,
        // if it is shown.
        size_t children;
    };
    for (const Case& c : {Case{"3", "1", 2}, Case{"3", "0", 1}, Case{"-1", "1", 1}, Case{"3", "2", 1}}) {
        SCOPED_TRACE(std::string(c.appearance) + " " + c.show_readout);
        test::ControlDocument d(s_types);
        Ctl_Slider* slider = d.AddSlider();
        slider->FindPlugByName("Appearance")->SetDefaultValue(c.appearance);
        slider->FindPlugByName("Show Readout")->SetDefaultValue(c.show_readout);
        // The tree stays closed because the readout is an edit box, which needs a real window to
        // open.
        const std::vector<CVisualOb*> children = ChildrenOf(Build(*slider, false));
        ASSERT_EQ(children.size(), c.children);
        // The readout is added after the widget, so it is the last child. Every case expects at
        // least one child, and the ASSERT above has already ended the test if the count is off, so
        // back() has an element to return.
        auto* readout = dynamic_cast<CMyEdit*>(children.back());
        if (std::string(c.show_readout) != "1") {
            EXPECT_EQ(readout, nullptr);
            continue;
        }
        ASSERT_NE(readout, nullptr);
        EXPECT_EQ(readout->GetDatatype(), DT_DOUBLE);
        // The number is fixed: the readout is second in the tab order even for appearance -1,
        // where no widget comes before it.
        EXPECT_EQ(readout->GetTabOrder(), 2);
        EXPECT_TRUE(readout->TestFlags(VOF_OWNED));
    }
}

TEST_F(ControlsPanel, TheVoltMeterIsABlackLabelOfItsReading) {
    test::ControlDocument d(s_types);
    auto* meter = static_cast<Ctl_VoltMeter*>(d.root->AddChild(FindBuiltInType("Volt Meter")->CreateDocObject()));
    const std::vector<CVisualOb*> children = ChildrenOf(Build(*meter));
    ASSERT_EQ(children.size(), 1u);
    auto* label = dynamic_cast<CMyTextLabel*>(children[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetBackColour(), 0u);
    EXPECT_EQ(label->GetText(), "0.000");
    // The number of decimals varies with the reading: -2.5 is written with three, 2.5 and 12.34
    // with two, and 123.4 with one. The sign matters too, as -2.5 and 2.5 differ.
    for (auto [volts, text] : {std::pair{-2.5f, "-2.500"}, std::pair{2.5f, "2.50"}, std::pair{12.34f, "12.34"},
                               std::pair{123.4f, "123.4"}}) {
        // The label is not rebuilt between readings; the same widget must follow the meter through
        // its binding.
        meter->ShowVolts(volts);
        EXPECT_EQ(label->GetText(), text);
    }
}

TEST_F(ControlsPanel, ATextControlIsAnEditBoxInAGroupForAFileName) {
    test::ControlDocument d(s_types);
    auto* text = static_cast<Ctl_Text*>(d.root->AddChild(FindBuiltInType("Text Entry")->CreateDocObject()));
    CVisualOb* frame = Build(*text, false);
    EXPECT_TRUE(frame->TestFlags(VOF_RESIZABLE));
    std::vector<CVisualOb*> children = ChildrenOf(frame);
    ASSERT_EQ(children.size(), 1u);
    auto* edit = dynamic_cast<CMyEdit*>(children[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDatatype(), DT_TEXT);

    // The plug's IOF_FILENAME flag is what counts here. Once the text control's output is wired to
    // such a plug, IsFileName answers true and the control is built in its other form.
    CUG* wave = d.Add(test::AddTestType("T Wave In", MTF_STRUCTURE,
                                        {test::Pin("File", DR_IN, DT_TEXT, "", "wav", IOF_FILENAME)}));
    ASSERT_NE(text->FindPlugByName("Text Out")->ConnectTo(wave->FindPlugByName("File")), nullptr);
    ASSERT_TRUE(text->IsFileName());
    // The form is chosen while the panel side is built, so the control is built a second time.
    // Build returns a new frame, and the children read here are those of that frame only.
    children = ChildrenOf(Build(*text, false));
    ASSERT_EQ(children.size(), 1u);
    auto* group = dynamic_cast<CGroup*>(children[0]);
    ASSERT_NE(group, nullptr);
    const std::vector<CVisualOb*> items = ChildrenOf(group);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(dynamic_cast<CMyEdit*>(items[0]), nullptr);
    EXPECT_NE(dynamic_cast<CMyBrowseButton*>(items[1]), nullptr);
}

// These appearances use real window controls, so none of the trees here is opened. Only the types,
// the order and the tab order of the children are checked.
TEST_F(ControlsPanel, TheWindowAppearancesOfSlidersAndLists) {
    struct Case {
        const char* appearance;
        bool track_bar;
    };
    for (const Case& c : {Case{"0", true}, Case{"6", false}}) {
        SCOPED_TRACE(c.appearance);
        test::ControlDocument d(s_types);
        Ctl_Slider* slider = d.AddSlider();
        slider->FindPlugByName("Appearance")->SetDefaultValue(c.appearance);
        const std::vector<CVisualOb*> children = ChildrenOf(Build(*slider, false));
        // "Show Readout" is left at its default here, and the second child shows that this default
        // has the readout on.
        ASSERT_EQ(children.size(), 2u);  // the widget and the readout
        if (c.track_bar)
            EXPECT_NE(dynamic_cast<CMySliderCtrl*>(children[0]), nullptr);
        else
            EXPECT_NE(dynamic_cast<CMyButton*>(children[0]), nullptr);
        EXPECT_EQ(children[0]->GetTabOrder(), 1);
        EXPECT_NE(dynamic_cast<CMyEdit*>(children[1]), nullptr);
    }
    // No "Appearance" plug: a plain slider.
    {
        test::ControlDocument d(s_types);
        Ctl_Slider* slider = d.AddSlider();
        // Takes the plug away before the build, so the panel side finds no appearance to read and
        // must fall back to the track bar, the same widget as appearance "0".
        slider->DeletePlug(slider->FindPlugByName("Appearance"));
        const std::vector<CVisualOb*> children = ChildrenOf(Build(*slider, false));
        ASSERT_FALSE(children.empty());
        EXPECT_NE(dynamic_cast<CMySliderCtrl*>(children[0]), nullptr);
    }
    test::ControlDocument d(s_types);
    Ctl_Combo* combo = AddList(d, s_list, s_three, "0");
    const std::vector<CVisualOb*> children = ChildrenOf(Build(*combo, false));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_NE(dynamic_cast<CMyCombobox*>(children[0]), nullptr);
}

TEST_F(ControlsPanel, TheLedAndTheMeterShowTheirUnitsValue) {
    test::ControlDocument d(s_types);
    auto* led = static_cast<Ctl_LED*>(d.root->AddChild(FindBuiltInType("LED Indicator")->CreateDocObject()));
    auto* meter = static_cast<Ctl_PeakMeter*>(d.root->AddChild(FindBuiltInType("Peak Meter")->CreateDocObject()));
    // at(0) throws when the frame is empty, which gtest reports as a failure of this test instead
    // of reading past the end. Both frames hang under the same root, yet each widget must follow
    // its own object.
    auto* led_widget = dynamic_cast<CMyBmpCtrl*>(ChildrenOf(Build(*led)).at(0));
    auto* bar_widget = dynamic_cast<CMyBmpCtrl*>(ChildrenOf(Build(*meter)).at(0));
    ASSERT_NE(led_widget, nullptr);
    ASSERT_NE(bar_widget, nullptr);
    EXPECT_EQ(led_widget->GetPicture()->Name(), "led");
    EXPECT_EQ(bar_widget->GetPicture()->Name(), "bar_graph1");
    for (CMyBmpCtrl* widget : {led_widget, bar_widget}) {
        EXPECT_TRUE(widget->TestFlags(VOF_NO_MOUSE));
        EXPECT_TRUE(widget->TestFlags(VOF_REDRAW_NOW));
        // Before the sound starts: 0.
        EXPECT_EQ(widget->GetPosition(), 0.0f);
    }
    // The value is pushed through the control object and read back from the widget, which shows
    // that the two are bound. Going back to 0 must also return the picture to its first frame.
    led->ShowUnitValue(100.0f);
    EXPECT_EQ(led_widget->GetPosition(), 100.0f);
    EXPECT_EQ(led_widget->GetFrameOffset(), 10);  // the last of two 10-pixel frames
    led->ShowUnitValue(0.0f);
    EXPECT_EQ(led_widget->GetFrameOffset(), 0);
    meter->ShowUnitValue(90.0f);
    EXPECT_FLOAT_EQ(bar_widget->GetPosition(), 90.0f);
}

// A list control wired to a three-item list.
Ctl_Combo* AddList(test::ControlDocument& d, Module_Info* list_type, Module_Info* three, const char* appearance) {
    auto* combo = static_cast<Ctl_Combo*>(d.root->AddChild(list_type->CreateDocObject()));
    CUG* target = d.Add(three);
    // The wire gives the list its items: it takes Low, Mid and High from the enum plug it leads
    // to. It must therefore be in place before Build, which makes widgets and labels from those
    // items.
    EXPECT_NE(combo->FindPlugByName("Choice")->ConnectTo(target->FindPlugByName("Mode")), nullptr);
    combo->FindPlugByName("Appearance")->SetDefaultValue(appearance);
    return combo;
}

// The expected tree is the frame, one group inside it, and in that group the step button followed
// by a second group with the LEDs. Item values run 0 to 2, so the LED at index i stands for value
// i.
TEST_F(ControlsPanel, AnLedStackHasAnLedPerItemAndAStepButton) {
    test::ControlDocument d(s_types);
    Ctl_Combo* combo = AddList(d, s_list, s_three, "1");
    combo->SetValueText("1");
    CVisualOb* frame = Build(*combo);
    EXPECT_TRUE(frame->TestFlags(VOF_RESIZABLE));
    const std::vector<CVisualOb*> top = ChildrenOf(frame);
    ASSERT_EQ(top.size(), 1u);
    const std::vector<CVisualOb*> outer = ChildrenOf(top[0]);
    ASSERT_EQ(outer.size(), 2u);
    auto* step = dynamic_cast<CMyBmpCtrl*>(outer[0]);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetPicture()->Name(), "button_sm");
    EXPECT_EQ(dynamic_cast<control_mapper_bmc_enum*>(step->GetMapper())->GetMode(),
              control_mapper_bmc_enum::kModeStepUp);
    const std::vector<CVisualOb*> leds = ChildrenOf(outer[1]);
    ASSERT_EQ(leds.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        auto* led = dynamic_cast<CMyBmpCtrl*>(leds[static_cast<size_t>(i)]);
        ASSERT_NE(led, nullptr);
        EXPECT_EQ(led->GetPicture()->Name(), "led");
        EXPECT_TRUE(led->TestFlags(VOF_NO_MOUSE));
        EXPECT_EQ(led->GetTabOrder(), i);
        // Only the chosen value's LED is lit.
        EXPECT_EQ(led->GetPosition(), i == 1 ? 100.0f : 0.0f) << i;
    }
    // The step button moves on, and the LEDs follow.
    step->SetPosition(100.0f);
    // The choice started at 1, so one press of the step button gives 2, the value of High. The
    // LEDs were bound when they were built and follow the change without a new build.
    EXPECT_EQ(combo->GetValueText(), "2");
    EXPECT_EQ(dynamic_cast<CMyBmpCtrl*>(leds[2])->GetPosition(), 100.0f);
}

TEST_F(ControlsPanel, StacksAndSelectorsForAThreeItemList) {
    struct Case {
        const char* appearance;
        // Appearances 2 and 4 label every item. 3 and 7 show only the current choice, which is Low
        // because these cases leave the value at its start.
        std::vector<std::string> labels;  // texts of the labels, in order
    };
    for (const Case& c : {Case{"2", {"Low", "Mid", "High"}}, Case{"4", {"Low", "Mid", "High"}},
                          Case{"3", {"Low"}}, Case{"7", {"Low"}}}) {
        SCOPED_TRACE(c.appearance);
        test::ControlDocument d(s_types);
        Ctl_Combo* combo = AddList(d, s_list, s_three, c.appearance);
        CVisualOb* frame = Build(*combo);
        std::vector<std::string> labels;
        std::vector<CMyBmpCtrl*> buttons;
        // Walk the whole tree below the frame.
        std::vector<CVisualOb*> todo = ChildrenOf(frame);
        // Takes from the front and appends children at the back, so the tree is walked level by
        // level and siblings keep their order. Labels and buttons are thus found in item order,
        // however deep the groups nest.
        while (!todo.empty()) {
            CVisualOb* v = todo.front();
            todo.erase(todo.begin());
            if (auto* label = dynamic_cast<CMyTextLabel*>(v)) {
                labels.push_back(label->GetText());
                EXPECT_EQ(label->GetFontCategory(), "selector_text");
            }
            if (auto* button = dynamic_cast<CMyBmpCtrl*>(v)) buttons.push_back(button);
            for (CVisualOb* child : ChildrenOf(v)) todo.push_back(child);
        }
        EXPECT_EQ(labels, c.labels);
        const std::string a = c.appearance;
        if (a == "4") {
            ASSERT_EQ(buttons.size(), 3u);
            for (CMyBmpCtrl* b : buttons) EXPECT_TRUE(b->IsLatching());
            // The buttons stand in item order, so index 2 is High and pressing it must set the
            // value text to "2".
            buttons[2]->SetPosition(100.0f);  // choose "High"
            EXPECT_EQ(combo->GetValueText(), "2");
        }
        if (a == "7") {
            ASSERT_EQ(buttons.size(), 2u);
            EXPECT_EQ(buttons[0]->GetPicture()->Name(), "arrow_left");
            EXPECT_EQ(buttons[1]->GetPicture()->Name(), "arrow_right");
            buttons[1]->SetPosition(100.0f);  // a click on "arrow_right" steps the choice
            // The choice starts at Low, value 0, so one step to the right gives 1.
            EXPECT_EQ(combo->GetValueText(), "1");
        }
    }
}

TEST_F(ControlsPanel, AnUnwiredListShowsNone) {
    test::ControlDocument d(s_types);
    // Made directly and not through AddList, so "Choice" leads nowhere and the list has no items
    // to name.
    auto* combo = static_cast<Ctl_Combo*>(d.root->AddChild(s_list->CreateDocObject()));
    combo->FindPlugByName("Appearance")->SetDefaultValue("3");
    std::vector<CVisualOb*> top = ChildrenOf(Build(*combo));
    ASSERT_EQ(top.size(), 1u);
    auto* label = dynamic_cast<CMyTextLabel*>(ChildrenOf(top[0]).back());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "<none>");
}

TEST_F(ControlsPanel, ARotarySwitchWithoutTextIsItsKnobAlone) {
    test::ControlDocument d(s_types);
    Ctl_Combo* combo = AddList(d, s_list, s_three, "6");
    const std::vector<CVisualOb*> children = ChildrenOf(Build(*combo));
    ASSERT_EQ(children.size(), 1u);
    auto* knob = dynamic_cast<CMyBmpCtrl*>(children[0]);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetPicture()->Name(), "switch_rotary");
    // Unlike the step button of the LED stack, the knob's position maps to the whole range of
    // choices.
    EXPECT_EQ(dynamic_cast<control_mapper_bmc_enum*>(knob->GetMapper())->GetMode(),
              control_mapper_bmc_enum::kModeContinuous);
}

TEST_F(ControlsPanel, ARotarySwitchPutsItsLabelsBesideTheKnob) {
    test::ControlDocument d(s_types);
    Ctl_Combo* combo = AddList(d, s_list, s_three, "5");
    const std::vector<CVisualOb*> top = ChildrenOf(Build(*combo));
    ASSERT_EQ(top.size(), 1u);
    std::vector<CVisualOb*> items = ChildrenOf(top[0]);
    // With a line and a label per item, item i has its line at index 1 + 2i and its label at 2 +
    // 2i. For three items that makes 1 + 2 * 3 = 7 children.
    ASSERT_EQ(items.size(), 7u);  // the knob, then a line and a label per item
    auto* knob = dynamic_cast<CMyBmpCtrl*>(items[0]);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetPicture()->Name(), "switch_rotary");
    const platform::Rect k = knob->GetRect();
    const int knob_centre_y = (k.top + k.bottom) / 2;
    std::vector<int> centres;
    for (int i = 0; i < 3; ++i) {
        auto* label = dynamic_cast<CMyTextLabel*>(items[static_cast<size_t>(2 + 2 * i)]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), (std::vector<std::string>{"Low", "Mid", "High"}[static_cast<size_t>(i)]));
        EXPECT_EQ(label->GetFontCategory(), "switch_label");
        // One column, right of the knob.
        EXPECT_GT(label->GetRect().left, k.right) << i;
        centres.push_back((label->GetRect().top + label->GetRect().bottom) / 2);
        EXPECT_NE(dynamic_cast<MultiLine*>(items[static_cast<size_t>(1 + 2 * i)]), nullptr);
    }
    // About 70 / 3 pixels apart, the middle one level with the knob.
    EXPECT_NEAR(centres[1] - centres[0], 70.0 / 3.0, 1.5);
    // Rectangles have whole pixel edges and the centres are halved in integers, so the spacing of
    // 23.33 cannot be met exactly; 1.5 pixels of tolerance covers the rounding.
    EXPECT_NEAR(centres[2] - centres[1], 70.0 / 3.0, 1.5);
    EXPECT_NEAR(centres[1], knob_centre_y, 1.5);
    // Everything starts at the group's origin.
    int left = 1 << 20, top_edge = 1 << 20;
    // Both minima start far above any coordinate in this small panel, so the first item replaces
    // them.
    for (CVisualOb* v : items) {
        left = std::min(left, v->GetRect().left);
        top_edge = std::min(top_edge, v->GetRect().top);
    }
    // The layout measures from the knob's centre, where the upper labels have negative heights. In
    // the group everything is shifted so that the smallest left and top are 0.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top_edge, 0);
}

TEST_F(ControlsPanel, OtherListAppearancesShowOnlyTheTitle) {
    for (const char* appearance : {"8", "-1"}) {
        test::ControlDocument d(s_types);
        Ctl_Combo* combo = AddList(d, s_list, s_three, appearance);
        EXPECT_TRUE(ChildrenOf(Build(*combo)).empty()) << appearance;
    }
}

// Pure arithmetic, so it needs neither the fixture nor a skin. The first two arguments are the
// lowest and highest value, both included: 0 to 2 makes three items and 0 to 8 makes nine.
TEST(RotarySwitchLayout, LabelsAroundTheKnob) {
    // Three items at size 12: one column right of the knob, the pitch
    // widened to 70 / 3, the knob turning +-asin(2/3).
    const RotarySwitchLayout three = ComputeRotarySwitchLayout(0, 2, 12.0);
    EXPECT_FALSE(three.two_columns);
    EXPECT_EQ(three.per_column, 3);
    EXPECT_NEAR(three.pitch, 70.0 / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(three.radius, 35.0);
    ASSERT_EQ(three.anchors.size(), 3u);
    // The angle follows from the pitch and the radius: a label 70 / 3 above or below the centre on
    // a circle of radius 35 has a sine of 23.33 / 35 = 2/3, about 41.8 degrees.
    const double a = std::asin(2.0 / 3.0);
    for (int t = 0; t < 3; ++t) {
        EXPECT_NEAR(three.anchors[static_cast<size_t>(t)].angle, (t - 1) * a, 1e-9) << t;
        EXPECT_NEAR(three.anchors[static_cast<size_t>(t)].y, (t - 1) * 70.0 / 3.0, 1e-9) << t;
        EXPECT_GT(three.anchors[static_cast<size_t>(t)].x, 0.0) << t;
    }
    // Both figures are fractions of a full turn. The offset is the first item's angle, about
    // -0.116, and the rate is the whole sweep from first to last item, two steps or about 0.232.
    EXPECT_NEAR(three.FrameRateOffset(), -a / (2 * std::numbers::pi), 1e-9);
    EXPECT_NEAR(three.FrameRate(), 2 * a / (2 * std::numbers::pi), 1e-9);

    // Nine items: two columns of 4 (one label left at the far side), the
    // radius kept, the pitch 17.5; right column first, then the left.
    const RotarySwitchLayout nine = ComputeRotarySwitchLayout(0, 8, 12.0);
    EXPECT_TRUE(nine.two_columns);
    EXPECT_EQ(nine.per_column, 4);
    EXPECT_DOUBLE_EQ(nine.radius, 35.0);
    // 70 shared among the 4 labels of a column gives 17.5. The step is 36 degrees and the first
    // item sits 1.5 steps above the horizontal, at -54 degrees, so the column is centred on the
    // knob.
    EXPECT_DOUBLE_EQ(nine.pitch, 17.5);
    EXPECT_NEAR(nine.step, std::numbers::pi / 5.0, 1e-12);
    EXPECT_NEAR(nine.first_angle, -1.5 * std::numbers::pi / 5.0, 1e-12);
    for (int t = 0; t < 4; ++t) EXPECT_GT(nine.anchors[static_cast<size_t>(t)].x, 0.0) << t;
    // Item 4 is left out of both loops because it belongs to neither column. Counting on from -54
    // degrees in steps of 36 puts it at 90 degrees, straight below the knob.
    for (int t = 5; t < 9; ++t) EXPECT_LT(nine.anchors[static_cast<size_t>(t)].x, 0.0) << t;
    // The odd middle item falls below the knob's reach, on its axis.
    EXPECT_DOUBLE_EQ(nine.anchors[4].y, 17.5 * 2.5);
    // The column heights are -26.25, -8.75, 8.75 and 26.25, so one pitch further down is 43.75,
    // which is 17.5 * 2.5.
    EXPECT_DOUBLE_EQ(nine.anchors[4].x, 0.0);
    // The columns mirror each other: the left one counts upwards.
    EXPECT_DOUBLE_EQ(nine.anchors[0].y, -26.25);
    // Item 8, the last, ends level with item 0 on the other side, so the choices run clockwise
    // around the knob.
    EXPECT_DOUBLE_EQ(nine.anchors[8].y, -26.25);

    // One item: no turn at all.
    const RotarySwitchLayout one = ComputeRotarySwitchLayout(5, 5, 12.0);
    // With equal bounds there is a single position and no neighbour to take a step from, so step,
    // angle and frame rate must come out as exact zeros.
    EXPECT_EQ(one.positions, 1);
    EXPECT_EQ(one.step, 0.0);
    EXPECT_EQ(one.first_angle, 0.0);
    EXPECT_EQ(one.FrameRate(), 0.0);
}

}  // namespace
}  // namespace kv
