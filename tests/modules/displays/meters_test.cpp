// The LED, peak-meter and volt-meter modules run through the real master:
// their units' ticks and display values, and what their controls show once
// the idle drained the refresh queue.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "base/conversions.h"
#include "base/leading_number.h"
#include "modules/displays/ctl_led.h"
#include "modules/displays/ctl_peak_meter.h"
#include "modules/displays/ctl_volt_meter.h"
#include "modules/displays/ug_led.h"
#include "modules/displays/ug_peak_meter.h"
#include "modules/displays/ug_volt_meter.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/modules/displays/displays_fixture.h"

namespace kv {
namespace {

using test::DisplayRig;

// Tests drive each display with a scripted signal and read its value at exact sample clocks. Most
// build a DisplayRig, call Start, script the source between runs, advance with RunTo and then read
// the unit. Start has to come before UnitAs and before any use of sources, because the units exist
// and the source list is filled only then. RunTo(n) stops before sample n, so a tick due at n
// shows only after RunTo(n + 1). A control lags behind its unit until Idle has run. The registered
// types are shared by the whole suite, while each test builds its own document or controls.
class Meters : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types = test::AttachControlTypes("/tmp/kv-meters-test/");
        s_source = test::AddUnitType("T Scripted Source", MTF_STRUCTURE, &test::ScriptedSource::CreateInstance);
    }
    // Runs once after the last test, since every rig creates its modules from the registered types
    // until then.
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Filled by SetUpTestSuite and then shared, so a test must not change them for the tests that
    // follow.
    static test::ControlTypes s_types;
    static Module_Info* s_source;
};

test::ControlTypes Meters::s_types;
Module_Info* Meters::s_source = nullptr;

// ---- LED --------------------------------------------------------------------

TEST_F(Meters, TheLedLightsOnlyStrictlyAboveItsThreshold) {
    DisplayRig rig(s_types, s_source, "LED Indicator", {"Signal in"});
    rig.Start();
    auto* unit = rig.UnitAs<ug_led>();
    ASSERT_NE(unit, nullptr);
    // A sixth of a second: 44100 / 6 = 7350 samples.
    EXPECT_EQ(unit->GetPeriod(), 7350);
    rig.d.RunTo(64);
    // The threshold "3.333" made the way the engine makes it from its text.
    const float threshold = ClampToFloat(ReadLeadingDecimal("3.333")) * 0.1f;
    // Feeds exactly the threshold, built with the same rounding, so that equality itself is
    // tested. A separately written 0.3333f could land on a neighbouring float and test something
    // else.
    rig.sources[0]->Stream([threshold](uint32_t) { return threshold; });
    rig.d.RunTo(10000);
    EXPECT_EQ(unit->GetDisplayValue(), 0.0f);
    // 0.3334 lights it within the block it arrives in, not at the next tick.
    rig.sources[0]->Stream([](uint32_t) { return 0.3334f; });
    // The tick before this was at 7350 and the next is due at 14700, so a value of 100 here cannot
    // come from a tick.
    rig.d.RunTo(10064);
    EXPECT_EQ(unit->GetDisplayValue(), 100.0f);
    auto* led = static_cast<Ctl_LED*>(rig.display);
    EXPECT_EQ(led->GetNormalised(), 0.0f);  // before the idle
    // The unit has only queued a refresh so far. Idle lets the control fetch the value, where 100
    // becomes 1.0 normalised.
    rig.d.Idle();
    EXPECT_EQ(led->GetNormalised(), 1.0f);
}

TEST_F(Meters, ASpikeKeepsTheLedOnToTheEndOfTheFollowingPeriod) {
    DisplayRig rig(s_types, s_source, "LED Indicator", {"Signal in"});
    rig.Start();
    auto* unit = rig.UnitAs<ug_led>();
    // One sample only, and it falls between the ticks at 7350 and 14700. The period that contains
    // it counts as lit, so the LED has to outlast the tick at 14700.
    rig.sources[0]->Stream([](uint32_t t) { return t == 8000 ? 1.0f : 0.0f; });
    rig.d.RunTo(8000);
    EXPECT_EQ(unit->GetDisplayValue(), 0.0f);
    rig.d.RunTo(8064);
    EXPECT_EQ(unit->GetDisplayValue(), 100.0f);
    // Ticks at 7350 x k: the one at 14700 keeps it, the one at 22050 ends it.
    rig.d.RunTo(22050);
    EXPECT_EQ(unit->GetDisplayValue(), 100.0f);
    rig.d.RunTo(22051);
    EXPECT_EQ(unit->GetDisplayValue(), 0.0f);
}

TEST_F(Meters, AStaticInputEndsTheTicks) {
    for (const char* type : {"LED Indicator", "Peak Meter"}) {
        SCOPED_TRACE(type);
        DisplayRig rig(s_types, s_source, type, {"Signal in"});
        rig.Start();
        // The same cast serves both types, so it relies on the peak meter's unit deriving from
        // ug_led. Otherwise the pointer would be null for the second type.
        auto* unit = rig.UnitAs<ug_led>();
        rig.sources[0]->Hold(0.5f);
        rig.d.RunTo(7350 * 20);
        // Ending the ticks must not clear the display: the value checked next is the one the held
        // 0.5 left behind.
        EXPECT_FALSE(unit->IsTickArmed());
        const float shown = unit->GetDisplayValue();
        EXPECT_EQ(shown, std::string(type) == "Peak Meter" ? 90.0f : 100.0f);
        // A streaming input starts them again.
        rig.sources[0]->Stream([](uint32_t) { return 0.0f; });
        rig.d.RunTo(7350 * 21);
        EXPECT_TRUE(unit->IsTickArmed());
    }
}

// ---- peak meter -----------------------------------------------------------

TEST_F(Meters, ThePeakMeterRisesAtOnceAndFallsTwentyPerTick) {
    DisplayRig rig(s_types, s_source, "Peak Meter", {"Signal in"});
    rig.Start();
    auto* unit = rig.UnitAs<ug_peak_meter>();
    ASSERT_NE(unit, nullptr);
    // All steps run on one rig, so each row starts from the display the row before it left. The
    // rise to 1.0 is 10 log10(2 x 1.0) = 3.01 dB, and 3.01 x 2.25 = 6.77 above 90. The tick at
    // 7350 x 5 still sees the 1.0 carried over from the tick before; from the next one on, the
    // display drops 96.77, 76.77, 56.77, 36.77.
    struct Step {
        float input;
        uint32_t until;  // run to just after this tick
        float display;
    };
    // Decibel: 90 at 0.5 (0 dB of twice the peak), 2.25 per dB above.
    // Each tick's peak starts from the input at the tick before, so silence
    // shows one tick late.
    for (const Step& s : {Step{0.5f, 7350 * 2, 90.0f}, Step{1.0f, 7350 * 4, 96.77f}, Step{0.0f, 7350 * 5, 96.77f},
                          Step{0.0f, 7350 * 6, 76.77f}, Step{0.0f, 7350 * 7, 56.77f}, Step{0.0f, 7350 * 8, 36.77f}}) {
        SCOPED_TRACE(s.until);
        rig.sources[0]->Stream([v = s.input](uint32_t) { return v; });
        // The extra sample lets the tick due at s.until run.
        rig.d.RunTo(s.until + 1);
        EXPECT_NEAR(unit->GetDisplayValue(), s.display, 0.01f);
    }
    rig.d.Idle();
    EXPECT_NEAR(static_cast<Ctl_PeakMeter*>(rig.display)->GetNormalised(), 0.3677f, 1e-4f);
}

TEST_F(Meters, TheLinearPeakMeterFollowsANewPeakEqualToItsDisplay) {
    DisplayRig rig(s_types, s_source, "Peak Meter", {"Signal in"});
    // Response 1 selects the linear scale, where the display is the peak times 100: 0.005 shows as
    // 0.5 and 0.5 shows as 50. Comparing a raw peak with the displayed value would mistake the
    // second input for no change.
    rig.display->FindPlugByName("Response")->SetDefaultValue("1");
    rig.Start();
    auto* unit = rig.UnitAs<ug_peak_meter>();
    rig.sources[0]->Stream([](uint32_t) { return 0.005f; });
    rig.d.RunTo(7350 * 3 + 1);
    EXPECT_NEAR(unit->GetDisplayValue(), 0.5f, 1e-6f);
    // The new peak 0.5 equals the display 0.5 on the other scale: the
    // display still moves.
    rig.sources[0]->Stream([](uint32_t) { return 0.5f; });
    rig.d.RunTo(7350 * 5 + 1);
    EXPECT_NEAR(unit->GetDisplayValue(), 50.0f, 1e-4f);
}

// ---- volt meter -----------------------------------------------------------

TEST_F(Meters, TheVoltMeterTicksByItsUpdateRate) {
    struct Case {
        const char* rate;
        int32_t period;
    };
    // The period is the sample rate over the update rate: 44100 / 2 = 22050 and 44100 / 5 = 8820.
    // A rate of 0 cannot be divided by and gives the same period as 2.
    for (const Case& c : {Case{"2", 22050}, Case{"5", 8820}, Case{"0", 22050}}) {
        SCOPED_TRACE(c.rate);
        DisplayRig rig(s_types, s_source, "Volt Meter", {"Signal in"});
        rig.display->FindPlugByName("Update Rate")->SetDefaultValue(c.rate);
        rig.Start();
        auto* unit = rig.UnitAs<ug_volt_meter>();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->Period(), c.period);
        rig.sources[0]->Stream([](uint32_t) { return 0.25f; });
        rig.d.RunTo(static_cast<uint32_t>(c.period));
        EXPECT_EQ(unit->GetDisplayValue(), 0.0f);  // the reading at time 0
        rig.d.RunTo(static_cast<uint32_t>(c.period) + 1);
        EXPECT_GT(unit->GetDisplayValue(), 0.2f);
    }
}

TEST_F(Meters, TheVoltMeterReadsDcAndAcRms) {
    struct Case {
        const char* mode;
        bool sine;
        float average;
        float tolerance;
        float volts;
    };
    // Mode 0 averages the input and mode 1 its square; the control turns either into volts at 10
    // per unit, after a square root in mode 1. A constant 0.25 gives 0.0625 in mode 1, and
    // sqrt(0.0625) x 10 = 2.5. A full-scale sine has a mean square of 0.5, and sqrt(0.5) x 10 =
    // 7.071.
    for (const Case& c : {Case{"0", false, 0.25f, 1e-4f, 2.5f}, Case{"1", false, 0.0625f, 1e-4f, 2.5f},
                          Case{"0", true, 0.0f, 0.01f, 0.0f}, Case{"1", true, 0.5f, 0.01f, 7.071f}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.sine ? " sine" : " dc"));
        DisplayRig rig(s_types, s_source, "Volt Meter", {"Signal in"});
        rig.display->FindPlugByName("Mode")->SetDefaultValue(c.mode);
        rig.Start();
        auto* unit = rig.UnitAs<ug_volt_meter>();
        if (c.sine)
            rig.sources[0]->Stream([](uint32_t t) {
                return static_cast<float>(std::sin(2.0 * std::numbers::pi * t / 44.1));  // 1 kHz
            });
        else
            rig.sources[0]->Stream([](uint32_t) { return 0.25f; });
        rig.d.RunTo(22050 * 2 + 1);
        EXPECT_NEAR(unit->GetDisplayValue(), c.average, c.tolerance);
        rig.d.Idle();
        auto* meter = static_cast<Ctl_VoltMeter*>(rig.display);
        // The sine's wider tolerance follows from that of the average: an error of 0.01 is 0.1 V
        // in mode 0 and about 0.07 V in mode 1.
        EXPECT_NEAR(meter->GetDisplayValue(), c.volts, c.sine ? 0.1f : 1e-3f);
    }
}

TEST_F(Meters, AModeChangeKeepsTheAverageAndANegativeMeanSquareShowsZero) {
    DisplayRig rig(s_types, s_source, "Volt Meter", {"Signal in"});
    rig.Start();
    auto* unit = rig.UnitAs<ug_volt_meter>();
    // Negative on purpose: after the switch to mode 1 the carried-over average is a mean square
    // below zero, which has no real root.
    rig.sources[0]->Stream([](uint32_t) { return -0.25f; });
    rig.d.RunTo(22050);
    EXPECT_NEAR(unit->GetAverage(), -0.25f, 1e-4f);
    rig.display->FindPlugByName("Mode")->SetDefaultValue("1");
    rig.d.RunTo(22050 + 1);
    // One sample of the new mode: the average carried over.
    EXPECT_NEAR(unit->GetAverage(), -0.25f, 1e-3f);
    rig.d.RunTo(22050 + 2);
    rig.d.Idle();
    auto* meter = static_cast<Ctl_VoltMeter*>(rig.display);
    EXPECT_EQ(meter->GetDisplayValue(), 0.0f);
    EXPECT_EQ(meter->GetValueText(), "0.000");
}

TEST_F(Meters, ARateAboveTheSampleRateTicksEverySample) {
    DisplayRig rig(s_types, s_source, "Volt Meter", {"Signal in"}, 8000.0f);
    rig.display->FindPlugByName("Update Rate")->SetDefaultValue("20000");
    rig.Start();
    // 8000 / 20000 is 0.4 of a sample, so the period is held at its minimum of 1. With a period of
    // 0 the next tick would fall due at the same clock again.
    EXPECT_EQ(rig.UnitAs<ug_volt_meter>()->Period(), 1);
    rig.sources[0]->Stream([](uint32_t) { return 0.1f; });
    rig.d.RunTo(256);  // ends: no endless tick loop inside a block
    EXPECT_GT(rig.UnitAs<ug_volt_meter>()->GetDisplayValue(), 0.0f);
}

TEST_F(Meters, VoltTextsTakeDecimalsByMagnitude) {
    struct Case {
        float volts;
        const char* text;
    };
    // The signed value picks the decimals, not its size: -2.5 gets three like 0.5, while 2.5 gets
    // two.
    for (const Case& c : {Case{-2.5f, "-2.500"}, Case{0.5f, "0.500"}, Case{2.5f, "2.50"}, Case{12.34f, "12.34"},
                          Case{123.4f, "123.4"}}) {
        Ctl_VoltMeter meter;
        meter.ShowVolts(c.volts);
        EXPECT_EQ(meter.GetValueText(), c.text) << c.volts;
    }
}

TEST_F(Meters, EveryDisplayShowsZeroBeforeTheSoundStarts) {
    // These controls stand alone, outside any document, so they have no unit to read from.
    Ctl_LED led;
    Ctl_PeakMeter peak;
    Ctl_VoltMeter volt;
    EXPECT_EQ(led.GetNormalised(), 0.0f);
    EXPECT_EQ(peak.GetNormalised(), 0.0f);
    EXPECT_EQ(volt.GetValueText(), "0.000");
    // Without a unit a refresh changes nothing.
    led.Refresh();
    peak.Refresh();
    volt.Refresh();
    EXPECT_EQ(led.GetNormalised(), 0.0f);
    EXPECT_EQ(volt.GetValueText(), "0.000");
}

// After the first second, meters ticking and refreshing allocate nothing on
// the audio thread.
TEST_F(Meters, RunningMetersAllocateNothing) {
    test::EngineControlDocument d(s_types, 44100.0f);
    CUG* source = d.Add(s_source);
    for (const char* type : {"LED Indicator", "Peak Meter", "Volt Meter", "Scope"}) {
        auto* display = static_cast<CUG*>(d.root->AddChild(FindBuiltInType(type)->CreateDocObject()));
        // The scope names its first input differently; all four displays hang on the one source.
        const char* input = std::string(type) == "Scope" ? "Signal A" : "Signal in";
        ASSERT_NE(source->FindPlugByName("Signal Out")->ConnectTo(display->FindPlugByName(input)), nullptr);
    }
    d.Start();
    auto* scripted = dynamic_cast<test::ScriptedSource*>(source->GetUnit());
    scripted->Stream([](uint32_t t) { return static_cast<float>(0.8 * std::sin(t * 0.01)); });
    uint32_t t = 0;
    // Warm-up, not measured. It steps in blocks of 512 and leaves t at 44544, the first multiple
    // past one second, where the measured loop carries on.
    for (; t < 44100; t += 512) {
        d.RunTo(t + 512);
        d.Idle();
    }
    long allocations = 0;
    for (; t < 44100 * 3; t += 512) {
        // Only the engine run is counted. Idle does the GUI's share of the work and stays outside
        // the measurement.
        allocations += test::AllocationsDuring([&] { d.RunTo(t + 512); });
        d.Idle();
    }
    EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace kv
