// The Slider module's document side: the module type, the mapping between
// volts and a 0..1 position through "Lo Value" and "Hi Value", the snapping
// of button appearances, the range taken from a wired pin, and the "Value"
// feature that free panel controls bind to.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using test::ControlDocument;
using test::Notice;
using test::NoticeRecorder;

// One set of module types serves the whole suite, while each test builds its own ControlDocument
// from it, so no slider carries volts or plug settings from one test to the next. The tests use
// the document side alone: they write plugs and patch values as text or numbers and read back the
// position, the stored volts and the notices.
class Sliders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-sliders-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A missing plug ends this helper but not the test that called it, because a gtest ASSERT
    // returns from its own function alone. The plug name is streamed so that the failure tells
    // which one was missing.
    static void SetPlug(CUG* module, const char* name, const std::string& text) {
        CPlug2* plug = module->FindPlugByName(name);
        ASSERT_NE(plug, nullptr) << name;
        plug->SetDefaultValue(text);
    }

    static test::ControlTypes s_types;
};

test::ControlTypes Sliders::s_types;

// A bound widget stand-in: counts the feature's change calls.
struct CountingControl : generic_control {
    // Bind below succeeds because the slider's feature 0 is of this type.
    bool AcceptsFeature(generic_feature* feature) override {
        return dynamic_cast<variable_float_normalised*>(feature) != nullptr;
    }
    void OnFeatureChanged() override { ++changes; }
    int changes = 0;
};

TEST_F(Sliders, TheSliderTypeMakesASliderAndItsUnit) {
    std::unique_ptr<CDocOb> made(s_types.slider->CreateDocObject());
    auto* slider = dynamic_cast<Ctl_Slider*>(made.get());
    ASSERT_NE(slider, nullptr);
    // The comparison is ordered, so a plug that is added, renamed or moved fails here as well as
    // one that is lost.
    EXPECT_EQ(test::PlugNames(slider),
              (std::vector<std::string>{"Channel", "MIDI In", "MIDI Out", "MIDI Controller ID",
                                        "Ignore Program Change", "MIDI NRPN", "Signal Out", "Lo Value", "Hi Value",
                                        "Appearance", "Show Readout", "Show Title On Panel"}));
    EXPECT_EQ(s_types.slider->GetFlags(), 0x180);
    EXPECT_TRUE(slider->IsAutomatable());
    EXPECT_TRUE(slider->CanRename());
    EXPECT_TRUE(slider->IsEditable());
    EXPECT_EQ(slider->GetDatatype(), DT_DOUBLE);
    EXPECT_EQ(slider->GetAppearance(), SA_VERT_SLIDER);
    EXPECT_EQ(slider->GetRuntimeClass()->m_name, "Ctl_Slider");
    // The unit is made straight from the type, without a document or a running engine.
    std::unique_ptr<ug_base> unit(s_types.slider->CreateUnit());
    EXPECT_NE(dynamic_cast<ug_slider*>(unit.get()), nullptr);
    // The property list starts with the hint.
    ASSERT_FALSE(slider->GetParameters().empty());
    EXPECT_EQ(slider->GetParameters().front()->GetName(), "Hint");
    // Writing the parameter's text changes the module's own hint, so the list entry is a view of
    // it and not a copy.
    slider->GetParameters().front()->SetValueText("turn me");
    EXPECT_EQ(slider->GetHint(), "turn me");
}

// The position is (volts - Lo) / (Hi - Lo), held to 0..1. With Lo 10 and Hi 0, 2.5 V gives -7.5 /
// -10 = 0.75, so a reversed range needs no case of its own.
TEST_F(Sliders, ThePositionMapsTheStoredVoltsBetweenLoAndHi) {
    struct Case {
        const char* lo;
        const char* hi;
        double volts;
        const char* appearance;
        float position;
    };
    // Equal ends would divide by zero, so volts at or above them give 1 and volts below give 0.
    // Appearance 4 snaps first: 5.0 becomes 10 V and so 1, 4.9 becomes 0. The text "junk" counts
    // as 0, which makes 5 V the middle of 0..10.
    const Case cases[] = {
        {"0", "10", 5.0, "1", 0.5f},    {"0", "10", 2.5, "3", 0.25f},   {"10", "0", 2.5, "1", 0.75f},
        {"0", "10", 12.0, "1", 1.0f},   {"0", "10", -3.0, "1", 0.0f},   {"10", "0", 12.0, "1", 0.0f},
        {"5", "5", 5.0, "1", 1.0f},     {"5", "5", 6.0, "1", 1.0f},     {"5", "5", 4.0, "1", 0.0f},
        {"-5", "5", 0.0, "1", 0.5f},    {"0", "10", 5.0, "4", 1.0f},    {"0", "10", 4.9, "4", 0.0f},
        {"0", "10", 4.9, "7", 0.49f},   {"junk", "10", 5.0, "1", 0.5f},
    };
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    // The cases share one slider, so each sets both ends, the appearance and the volts.
    for (const Case& c : cases) {
        SetPlug(s, "Lo Value", c.lo);
        SetPlug(s, "Hi Value", c.hi);
        SetPlug(s, "Appearance", c.appearance);
        s->SetPatchDouble(0, c.volts);
        EXPECT_FLOAT_EQ(s->GetNormalised(), c.position) << c.lo << " " << c.hi << " " << c.volts << " " << c.appearance;
    }
}

TEST_F(Sliders, SettingAPositionStoresVoltsAndAnnouncesAUserChange) {
    // Declared before the document so that it is destroyed after the slider it observes.
    NoticeRecorder seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    test::ObserveParameter(s, &seen);
    s->SetNormalised(0.25f);
    EXPECT_EQ(s->GetPatchDouble(0), 2.5);
    EXPECT_EQ(s->GetValueText(), "2.50");
    // The 0 marks a user change; a change of range sends the same code with 1.
    EXPECT_EQ(seen.seen, (std::vector<Notice>{{NC_VALUE_CHANGED, 0}}));

    // Position text has three decimals here, while the value text above has two.
    EXPECT_EQ(s->TextOfNormalised(0.75f), "7.500");
    EXPECT_EQ(s->GetPatchDouble(0), 2.5);  // only a text

    SetPlug(s, "Lo Value", "10");
    SetPlug(s, "Hi Value", "0");
    // With the ends reversed the same 0.25 gives 10 + 0.25 * (0 - 10) = 7.5 V.
    s->SetNormalised(0.25f);
    EXPECT_EQ(s->GetPatchDouble(0), 7.5);
    s->SetNormalised(1.5f);  // held to the end
    EXPECT_EQ(s->GetPatchDouble(0), 0.0);
    // A NaN passes ordinary range comparisons unnoticed, so it is tried apart from 1.5. The patch
    // still holds the 0.0 of the step before.
    s->SetNormalised(std::nanf(""));
    EXPECT_EQ(s->GetPatchDouble(0), 0.0);
}

// Snapping happens when the value is read: GetPatchDouble answers Lo or Hi, while the stored volts
// stay as they were set.
TEST_F(Sliders, ButtonAppearancesSnapToTheNearerEnd) {
    struct Case {
        int appearance;
        double stored;
        double read;
    };
    // The range is the default 0..10, so the middle is 5: 5.0 is a tie and reads as 10, 4.9 reads
    // as 0. Appearances 7, 3, 0 and -1 return the stored volts unchanged.
    const Case cases[] = {
        {4, 5.0, 10.0}, {4, 4.9, 0.0}, {5, 7.0, 10.0}, {6, 2.0, 0.0},  {8, 5.01, 10.0},
        {9, 0.0, 0.0},  {7, 4.9, 4.9}, {3, 4.9, 4.9},  {0, 9.0, 9.0},  {-1, 1.0, 1.0},
    };
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    for (const Case& c : cases) {
        SetPlug(s, "Appearance", std::to_string(c.appearance));
        s->SetPatchDouble(0, c.stored);
        EXPECT_EQ(s->GetPatchDouble(0), c.read) << c.appearance << " " << c.stored;
    }
    // The value text shows what is stored.
    SetPlug(s, "Appearance", "4");
    s->SetPatchDouble(0, 4.9);
    EXPECT_EQ(s->GetValueText(), "4.90");
    // With Lo above Hi the tie still goes to Hi.
    SetPlug(s, "Appearance", "4");
    SetPlug(s, "Lo Value", "10");
    SetPlug(s, "Hi Value", "0");
    s->SetPatchDouble(0, 5.0);
    EXPECT_EQ(s->GetPatchDouble(0), 0.0);
}

TEST_F(Sliders, ARangeSetsHiAndLoAsTexts) {
    NoticeRecorder seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    test::ObserveParameter(s, &seen);
    // The third number becomes Hi and the fourth Lo; the first two leave no trace in these plugs.
    s->SetRange(plug_range{100.0, 0.0, 5.0, -5.0});
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "5.000");
    EXPECT_EQ(s->FindPlugByName("Lo Value")->GetValueText(), "-5.000");
    // Each end that changed re-reads the position.
    EXPECT_EQ(seen.Count(NC_VALUE_CHANGED), 2);
    EXPECT_EQ(seen.seen.back(), (Notice{NC_VALUE_CHANGED, 1}));
    // The ends are kept as text with three decimals, so 0.0004 comes back as 0. Lo above Hi is
    // accepted without swapping.
    s->SetRange(plug_range{0.0, 0.0, 0.0004, 12345.6789});
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "0.000");
    EXPECT_EQ(s->FindPlugByName("Lo Value")->GetValueText(), "12345.679");
}

TEST_F(Sliders, WiringTakesTheRangeOfTheFirstPinAndTheLastWireResetsIt) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    CUG* target = d.Add(s_types.target);
    CLine2* wire = s->FindPlugByName("Signal Out")->ConnectTo(target->FindPlugByName("Cutoff"));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "5.000");
    EXPECT_EQ(s->FindPlugByName("Lo Value")->GetValueText(), "-5.000");
    // The slider takes over the pin's value along with its range: (3.5 + 5) / 10 = 0.85.
    EXPECT_FLOAT_EQ(s->GetNormalised(), 0.85f);  // the pin's 3.5 V
    wire->Delete();
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "10.000");
    EXPECT_EQ(s->FindPlugByName("Lo Value")->GetValueText(), "0.000");
    // The value is reset together with the range, not just held within the new ends.
    EXPECT_EQ(s->GetValueText(), "0.000");
}

TEST_F(Sliders, TheValueFeatureIsThePosition) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    generic_feature* feature = nullptr;
    // Index 0 is the one that answers here; index 1 is refused.
    EXPECT_FALSE(s->GetFeature(1, feature));
    ASSERT_TRUE(s->GetFeature(0, feature));
    auto* value = dynamic_cast<variable_float_normalised*>(feature);
    ASSERT_NE(value, nullptr);

    auto knob = std::make_unique<CountingControl>();
    ASSERT_TRUE(knob->Bind(feature));
    value->SetValue(0.5f);
    EXPECT_EQ(s->GetPatchDouble(0), 5.0);
    EXPECT_FLOAT_EQ(value->GetValue(), 0.5f);
    EXPECT_EQ(knob->changes, 1);
    // Quiet changes reach bound controls too (a program change, a new Hi).
    SetPlug(s, "Hi Value", "20");
    EXPECT_EQ(knob->changes, 2);
    // The volts stay at 5 while the range doubles, so the position falls to 5 / 20 = 0.25.
    EXPECT_FLOAT_EQ(value->GetValue(), 0.25f);

    // The slider goes first: the control is unbound, not left dangling.
    d.root->RemoveChild(s);
    // Once removed from the document the slider is the test's to delete. The knob is still alive
    // and must have lost its feature by then.
    delete s;
    EXPECT_EQ(knob->GetFeature(), nullptr);
}

TEST_F(Sliders, TheWidgetFollowsTheAppearanceList) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    struct Case {
        const char* appearance;
        int widget;
    };
    // Numbers outside 0..9 give no widget, while text that is no number counts as 0 and gives the
    // plain slider.
    for (const Case& c : {Case{"-1", SA_NONE}, Case{"0", SA_PLAIN_SLIDER}, Case{"3", SA_KNOB},
                          Case{"9", SA_SMALL_BUTTON_TOGGLE}, Case{"10", SA_NONE}, Case{"x", SA_PLAIN_SLIDER}}) {
        SetPlug(s, "Appearance", c.appearance);
        EXPECT_EQ(s->GetWidgetAppearance(), c.widget) << c.appearance;
    }
    EXPECT_TRUE(s->ShowsReadout());
    SetPlug(s, "Show Readout", "0");
    EXPECT_FALSE(s->ShowsReadout());
}

}  // namespace
}  // namespace kv
