// Widget controls bound to features directly ("Direct Link") or through
// the "Float to Event" mapper: what binds, when the event fires, and how
// long a mapper lives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parameters/control_float_normalised.h"
#include "parameters/control_mapper2.h"
#include "parameters/control_mapper_base.h"
#include "parameters/control_mapper_event_trig.h"
#include "parameters/control_text.h"
#include "parameters/has_control_properties.h"
#include "parameters/variable_holders.h"

namespace kv {
namespace {

class CountingEvent : public generic_event {
public:
    void Fire() override { ++m_fired; }
    int m_fired = 0;
};

// A variable that keeps its value and counts redraw notices.
class Redraws : public control_float_normalised {
public:
    void OnFeatureChanged() override { ++m_changes; }
    int m_changes = 0;
};

TEST(ControlBinding, ControlsTakeTheirOwnKindOfFeature) {
    variable_float_normalised2 number;  // a "Control Plugs" number plug
    variable_text text;
    CountingEvent event;
    control_float_normalised knob;
    control_text label;
    event_trigger_control trigger;
    struct Case {
        generic_control* control;
        generic_feature* feature;
        bool accepts;
    };
    const Case cases[] = {
        {&knob, &number, true}, {&knob, &text, false},  {&knob, &event, false},
        {&label, &text, true},  {&label, &number, false}, {&trigger, &event, true},
        {&trigger, &number, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.control->AcceptsFeature(c.feature), c.accepts);
}

TEST(ControlBinding, BoundControlsPassValuesThroughAndReadNeutralUnbound) {
    control_float_normalised knob;
    control_text label;
    EXPECT_EQ(knob.GetValue(), 0.0f);
    EXPECT_EQ(label.GetText(), "");
    knob.SetValue(0.7f);  // unbound: nothing to set
    label.SetText("x");

    variable_float_normalised2 number;
    variable_text text;
    Redraws watcher;
    ASSERT_TRUE(ApplyBinding(&number, &knob, MAPPER_DIRECT_LINK));
    ASSERT_TRUE(ApplyBinding(&text, &label, MAPPER_DIRECT_LINK));
    ASSERT_TRUE(watcher.Bind(&number));
    knob.SetValue(0.25f);
    EXPECT_EQ(number.GetValue(), 0.25f);
    EXPECT_EQ(watcher.GetValue(), 0.25f);
    EXPECT_EQ(watcher.m_changes, 1);
    label.SetText("knob_sm");
    EXPECT_EQ(text.GetText(), "knob_sm");
    EXPECT_EQ(label.GetText(), "knob_sm");
}

TEST(ControlBinding, WhatEachMapperKindBinds) {
    enum Feature { kNumber, kEvent, kNone };
    enum Control { kKnob, kLabel };
    struct Case {
        Feature feature;
        Control control;
        int kind;
        bool bound;
    };
    const Case cases[] = {
        {kNumber, kKnob, MAPPER_DIRECT_LINK, true},
        {kEvent, kKnob, MAPPER_DIRECT_LINK, false},
        {kEvent, kKnob, MAPPER_FLOAT_TO_EVENT, true},
        {kNumber, kKnob, MAPPER_FLOAT_TO_EVENT, false},  // not an event
        {kEvent, kLabel, MAPPER_FLOAT_TO_EVENT, false},  // takes no 0..1 value
        {kEvent, kKnob, 2, false},                       // no such mapper
        {kEvent, kKnob, -1, false},
        {kNone, kKnob, MAPPER_FLOAT_TO_EVENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "feature " << c.feature << " control " << c.control << " kind " << c.kind);
        variable_float_normalised2 number;
        CountingEvent event;
        generic_feature* feature = c.feature == kNumber ? static_cast<generic_feature*>(&number)
                                   : c.feature == kEvent ? static_cast<generic_feature*>(&event)
                                                         : nullptr;
        std::unique_ptr<generic_control> control;
        if (c.control == kKnob) control = std::make_unique<control_float_normalised>();
        else control = std::make_unique<control_text>();
        EXPECT_EQ(ApplyBinding(feature, control.get(), c.kind), c.bound);
        EXPECT_EQ(control->GetFeature() != nullptr, c.bound);
        // Nothing is left listed by a binding that failed.
        if (!c.bound && feature) {
            EXPECT_TRUE(feature->GetControls().empty());
        }
    }
}

TEST(ControlBinding, TheEventMapperAcceptsEveryZeroToOneControl) {
    control_mapper_event_trig* mapper = new control_mapper_event_trig;
    CountingEvent event;
    control_float_normalised knob;
    control_text label;
    EXPECT_TRUE(mapper->CanConnect(&event, &knob));
    EXPECT_FALSE(mapper->CanConnect(&event, &label));
    variable_float_normalised2 number;
    EXPECT_FALSE(mapper->CanConnect(&number, &knob));
    EXPECT_FALSE(mapper->CanConnect(nullptr, &knob));
    EXPECT_FALSE(mapper->CanConnect(&event, nullptr));
    delete mapper;
}

TEST(ControlBinding, FloatToEventFiresOnEachFallThroughOneHalf) {
    struct Case {
        std::vector<float> values;
        int fired;
    };
    const Case cases[] = {
        {{1.0f}, 0},                      // a press alone
        {{1.0f, 0.0f}, 1},                // press, release
        {{1.0f, 0.0f, 0.0f}, 1},          // a second release is no edge
        {{1.0f, 1.0f, 0.0f}, 1},
        {{0.8f, 0.6f}, 0},                // a knob turned within the top half
        {{0.8f, 0.5f}, 1},                // 0.5 is the low half
        {{0.0f, 0.5f, 0.2f}, 0},          // never above one half
        {{1.0f, 0.0f, 1.0f, 0.0f}, 2},
    };
    for (const Case& c : cases) {
        CountingEvent event;
        auto* button = new control_float_normalised;
        ASSERT_TRUE(ApplyBinding(&event, button, MAPPER_FLOAT_TO_EVENT));
        for (float v : c.values) button->SetValue(v);
        EXPECT_EQ(event.m_fired, c.fired) << testing::PrintToString(c.values);
        // The widget reads the released state from the mapper.
        EXPECT_EQ(button->GetValue(), 0.0f);
        delete button;
    }
}

TEST(ControlBinding, TheMapperLivesAsLongAsTheWidgetsBinding) {
    CountingEvent event;
    auto* button = new control_float_normalised;
    ASSERT_TRUE(ApplyBinding(&event, button, MAPPER_FLOAT_TO_EVENT));
    ASSERT_EQ(event.GetControls().size(), 1u);
    auto* mapper = dynamic_cast<control_mapper_event_trig*>(button->GetFeature());
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->GetFeature(), &event);
    // Deleting the widget deletes the mapper (the sanitizer build sees a
    // leak otherwise) and the event lists no control.
    delete button;
    EXPECT_TRUE(event.GetControls().empty());

    // Binding the widget elsewhere replaces the mapper the same way.
    control_float_normalised knob;
    ASSERT_TRUE(ApplyBinding(&event, &knob, MAPPER_FLOAT_TO_EVENT));
    variable_float_normalised2 number;
    ASSERT_TRUE(ApplyBinding(&number, &knob, MAPPER_DIRECT_LINK));
    EXPECT_TRUE(event.GetControls().empty());
    EXPECT_EQ(knob.GetFeature(), &number);
}

TEST(ControlBinding, AnEventThatGoesFirstOnlyUnbindsTheTrigger) {
    auto event = std::make_unique<CountingEvent>();
    control_float_normalised button;
    ASSERT_TRUE(ApplyBinding(event.get(), &button, MAPPER_FLOAT_TO_EVENT));
    auto* mapper = dynamic_cast<control_mapper_event_trig*>(button.GetFeature());
    ASSERT_NE(mapper, nullptr);
    event.reset();
    EXPECT_EQ(mapper->GetFeature(), nullptr);
    // The widget still holds its mapper, which fires nothing now.
    EXPECT_EQ(button.GetFeature(), mapper);
    button.SetValue(1.0f);
    button.SetValue(0.0f);
}  // the button goes last and takes the mapper with it

TEST(ControlBinding, WidgetsWithoutPropertiesOfferNone) {
    has_control_properties widget;
    std::string name = "unchanged";
    generic_control* control = nullptr;
    EXPECT_FALSE(widget.GetControlProperty(0, name, control));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(control, nullptr);
}

}  // namespace
}  // namespace kv
