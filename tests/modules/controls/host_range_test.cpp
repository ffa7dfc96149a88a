// Positions outside 0..1: a host may send any float, and a slider unit may
// be handed one. The record refuses what is not finite and takes a finite
// value beyond an end as that end; the running unit does the same, so the
// signal never leaves the range between "Lo Value" and "Hi Value".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

class HostRange : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-host-range-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    static test::ControlTypes s_types;
};

test::ControlTypes HostRange::s_types;

struct HostCase {
    float given;
    bool taken;     // SetFromHost's answer
    float cached;   // what getParameter answers afterwards
};

// From a cached 0.5.
const HostCase kHostCases[] = {
    {0.25f, true, 0.25f},  {1.0f, true, 1.0f},  {0.0f, true, 0.0f},   {2.0f, true, 1.0f},
    {-1.0f, true, 0.0f},   {1e30f, true, 1.0f}, {kInf, false, 0.5f},  {-kInf, false, 0.5f},
    {kNaN, false, 0.5f},
};

TEST_F(HostRange, TheRecordRefusesWhatIsNotFiniteAndClampsTheRest) {
    for (const HostCase& c : kHostCases) {
        SCOPED_TRACE(c.given);
        test::ControlDocument d(s_types);
        Ctl_Slider* slider = d.AddSlider();
        test::FakeHost host;
        param_info record;
        record.Attach(&host, slider, 0);
        ASSERT_TRUE(record.SetFromHost(0.5f));
        record.ApplyNow();

        EXPECT_EQ(record.SetFromHost(c.given), c.taken);
        EXPECT_EQ(record.GetValue(), c.cached);
        EXPECT_EQ(record.IsDirty(), c.taken);
        // The display reads the cache: never beyond Lo or Hi.
        EXPECT_EQ(slider->NormalisedToText(record.GetValue()), FormatDecimals(10.0 * c.cached, 3));
        record.ApplyNow();
        EXPECT_EQ(slider->GetPatchDouble(-1), 10.0 * c.cached);
        EXPECT_EQ(record.GetValue(), c.cached);
        EXPECT_TRUE(host.reports.empty());
    }
}

// The unit's side, between the ends (Lo, Hi) of its pins.
struct UnitCase {
    const char* lo;
    const char* hi;
    float given;
    bool changed;  // SetNormalisedValue's answer, from an output of 0.2 (2 V)
    float output;  // signal units (volts x 0.1)
};

const UnitCase kUnitCases[] = {
    {"0", "10", 0.5f, true, 0.5f},    {"0", "10", 2.0f, true, 1.0f},    {"0", "10", -1.0f, true, 0.0f},
    {"0", "10", kInf, true, 1.0f},    {"0", "10", -kInf, true, 0.0f},   {"0", "10", kNaN, false, 0.2f},
    {"-5", "5", 2.0f, true, 0.5f},    {"-5", "5", -3.0f, true, -0.5f},  {"10", "0", 2.0f, true, 0.0f},
    {"10", "0", -1.0f, true, 1.0f},
};

TEST_F(HostRange, TheSliderUnitNeverLeavesItsRange) {
    for (const UnitCase& c : kUnitCases) {
        SCOPED_TRACE(std::string(c.lo) + ".." + c.hi + " given " + std::to_string(c.given));
        test::EngineControlDocument d(s_types);
        Ctl_Slider* slider = d.AddSlider();
        slider->FindPlugByName("Lo Value")->SetDefaultValue(c.lo);
        slider->FindPlugByName("Hi Value")->SetDefaultValue(c.hi);
        slider->SetAllPatchesText("2");
        d.Start();
        auto* unit = dynamic_cast<ug_slider*>(slider->GetUnit());
        ASSERT_NE(unit, nullptr);
        d.RunTo(64);
        ASSERT_EQ(unit->GetOutputValue(), 0.2f);

        EXPECT_EQ(unit->SetNormalisedValue(c.given), c.changed);
        EXPECT_FLOAT_EQ(unit->GetOutputValue(), c.output);
        EXPECT_TRUE(std::isfinite(unit->GetNormalisedValue()));
        EXPECT_GE(unit->GetNormalisedValue(), 0.0f);
        EXPECT_LE(unit->GetNormalisedValue(), 1.0f);
        // The refresh brings the clamped value to the document.
        d.Idle();
        EXPECT_EQ(slider->GetPatchDouble(-1), std::stod(unit->GetValueText()));
    }
}

}  // namespace
}  // namespace kv
