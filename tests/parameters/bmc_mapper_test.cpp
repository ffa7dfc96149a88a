// The mappers of the built-in widgets over a parameter: a knob's position
// and the parameter's value both ways, and the choice mapper's three ways
// (a span over the choices, a radio button for one value, a step button).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "parameters/control_mapper_bmc_enum.h"
#include "parameters/control_mapper_bmc_param.h"
#include "platform/menus/menu.h"
#include "tests/parameters/test_parameter.h"

namespace kv {
namespace {

using test::StoringParameter;

// The widget side as the mapper sees it: the values it was told to show.
class FakeWidget : public bmc_widget {
public:
    void SetValue(float normalised) override { m_shown.push_back(normalised); }
    void ShowChoiceMenu(generic_parameter&) override {}
    void ShowCommandMenu(const platform::Menu&) override {}
    std::vector<float> m_shown;
};

TEST(BmcParamMapper, PositionAndValueFollowEachOther) {
    StoringParameter parameter(DT_ENUM, "range 0,10", "5");
    FakeWidget widget;
    control_mapper_bmc_param mapper(&parameter);
    mapper.SetWidget(&widget);
    EXPECT_FLOAT_EQ(mapper.GetWidgetValue(), 0.5f);
    EXPECT_EQ(mapper.GetHint(), "the cutoff");

    mapper.OnWidgetValue(0.3f);
    EXPECT_EQ(parameter.m_stored, std::vector<std::string>{"3"});
    // The change came back and moved the widget.
    ASSERT_EQ(widget.m_shown.size(), 1u);
    EXPECT_FLOAT_EQ(widget.m_shown[0], 0.3f);
    parameter.SetValueText("10");
    EXPECT_FLOAT_EQ(widget.m_shown.back(), 1.0f);
}

TEST(BmcParamMapper, ADeletedParameterLeavesTheMapperIdle) {
    auto parameter = std::make_unique<StoringParameter>(DT_ENUM, "range 0,10", "5");
    FakeWidget widget;
    control_mapper_bmc_param mapper(parameter.get());
    mapper.SetWidget(&widget);
    parameter.reset();
    EXPECT_EQ(mapper.GetWatched(), nullptr);
    mapper.OnWidgetValue(0.9f);
    EXPECT_EQ(mapper.GetWidgetValue(), 0.0f);
    EXPECT_EQ(mapper.GetHint(), "");
    EXPECT_TRUE(widget.m_shown.empty());
}

TEST(BmcEnumMapper, StepButtonsWalkTheChoicesAndWrap) {
    struct Case {
        const char* list;
        const char* value;
        int mode;
        const char* chosen;
    };
    const Case cases[] = {
        {"A,B", "1", control_mapper_bmc_enum::kModeStepUp, "0"},  // last wraps to the first
        {"A,B", "0", control_mapper_bmc_enum::kModeStepDown, "1"},  // first wraps to the last
        {"A,B", "0", control_mapper_bmc_enum::kModeStepUp, "1"},
        {"A,B", "1", control_mapper_bmc_enum::kModeStepDown, "0"},
        {"A,B,C", "7", control_mapper_bmc_enum::kModeStepUp, "0"},    // absent: the first
        {"A,B,C", "7", control_mapper_bmc_enum::kModeStepDown, "2"},  // absent: the last
        {"A,B,C", "1", 2, "0"},  // any mode but 1 steps down
        {"Sine=1,Saw,Square=10,Noise", "2", control_mapper_bmc_enum::kModeStepUp, "10"},
        {"Sine=1,Saw,Square=10,Noise", "10", control_mapper_bmc_enum::kModeStepDown, "2"},
        {"range 3,5", "5", control_mapper_bmc_enum::kModeStepUp, "3"},
        {"range 3,5", "3", control_mapper_bmc_enum::kModeStepDown, "5"},
        {"range 3,5", "4", control_mapper_bmc_enum::kModeStepUp, "5"},
        {"range 0,2147483647", "2147483647", control_mapper_bmc_enum::kModeStepUp, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << " at " << c.value << " mode " << c.mode);
        StoringParameter parameter(DT_ENUM, c.list, c.value);
        FakeWidget widget;
        control_mapper_bmc_enum mapper(&parameter, c.mode, "");
        mapper.SetWidget(&widget);
        EXPECT_EQ(mapper.GetWidgetValue(), 0.0f);
        mapper.OnWidgetValue(1.0f);  // press
        EXPECT_EQ(parameter.m_stored, std::vector<std::string>{c.chosen});
        mapper.OnWidgetValue(0.0f);  // release: shown, no step
        EXPECT_EQ(parameter.m_stored.size(), 1u);
        // The button shows its own press and release; the parameter's
        // change does not move it.
        EXPECT_EQ(widget.m_shown, (std::vector<float>{1.0f, 0.0f}));
    }
}

TEST(BmcEnumMapper, AValueTextMakesARadioButtonForThatValue) {
    StoringParameter parameter(DT_ENUM, "range 0,3", "0");
    FakeWidget widget;
    control_mapper_bmc_enum mapper(&parameter, control_mapper_bmc_enum::kModeValue, "2");
    mapper.SetWidget(&widget);
    EXPECT_EQ(mapper.GetWidgetValue(), 0.0f);
    parameter.SetValueText("2");
    EXPECT_EQ(mapper.GetWidgetValue(), 1.0f);
    EXPECT_EQ(widget.m_shown, std::vector<float>{1.0f});  // lit
    parameter.SetValueText("1");
    EXPECT_EQ(widget.m_shown.back(), 0.0f);
    parameter.m_stored.clear();
    mapper.OnWidgetValue(0.0f);  // a release selects nothing
    EXPECT_TRUE(parameter.m_stored.empty());
    mapper.OnWidgetValue(1.0f);
    EXPECT_EQ(parameter.m_stored, std::vector<std::string>{"2"});
    EXPECT_EQ(widget.m_shown.back(), 1.0f);

    // Without a widget the button selects nothing.
    control_mapper_bmc_enum loose(&parameter, control_mapper_bmc_enum::kModeValue, "3");
    loose.OnWidgetValue(1.0f);
    EXPECT_EQ(parameter.GetValueText(), "2");
}

TEST(BmcEnumMapper, ContinuousModeSpansTheChoiceRange) {
    StoringParameter parameter(DT_ENUM, "range 0,10", "5");
    FakeWidget widget;
    control_mapper_bmc_enum mapper(&parameter, control_mapper_bmc_enum::kModeContinuous, "");
    mapper.SetWidget(&widget);
    EXPECT_FLOAT_EQ(mapper.GetWidgetValue(), 0.5f);
    mapper.OnWidgetValue(0.2f);
    EXPECT_EQ(parameter.m_stored, std::vector<std::string>{"2"});
    ASSERT_FALSE(widget.m_shown.empty());
    EXPECT_FLOAT_EQ(widget.m_shown.back(), 0.2f);

    StoringParameter single(DT_ENUM, "range 4,4", "4");
    control_mapper_bmc_enum flat(&single, control_mapper_bmc_enum::kModeContinuous, "");
    EXPECT_EQ(flat.GetWidgetValue(), 0.0f);
}

}  // namespace
}  // namespace kv
