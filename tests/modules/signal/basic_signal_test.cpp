// The basic signal units through the engine master: quantiser, rectifier,
// sample and hold, monostable, level adjuster and ring modulator, peak
// follower.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/signal/ug_monostable.h"
#include "modules/signal/ug_multiplier.h"
#include "modules/signal/ug_peak_det.h"
#include "modules/signal/ug_quantiser.h"
#include "modules/signal/ug_sample_hold.h"
#include "tests/modules/support/unit_rig_extras.h"

using namespace kv;
using namespace kv::test;

namespace {

float SignalWave(uint32_t t) { return static_cast<float>(0.4 * std::sin(0.031 * t)); }

}  // namespace

// With a 5 V step: 0.7 -> 0.5, 0.75 -> 1.0, -0.2 -> 0.0, -0.3 -> -0.5; a
// step of 0 or below acts as 1e-9. Every routine (both streaming, a static
// step, a static signal, both static) gives these.
TEST(BasicSignal, QuantiserRoundsToTheNearestStep) {
    struct Case {
        float in, step, out;
        float tolerance;
    };
    const std::vector<Case> cases = {
        {0.7f, 0.5f, 0.5f, 0.0f},      {0.75f, 0.5f, 1.0f, 0.0f},     {-0.2f, 0.5f, 0.0f, 0.0f},
        {-0.3f, 0.5f, -0.5f, 0.0f},
        // A step of 1e-9 (the static-step routine holds 1 / step as a
        // float, a few 1e-9 off at this size of input).
        {0.123456f, 0.0f, 0.123456f, 1e-8f}, {0.123456f, -0.5f, 0.123456f, 1e-8f},
        {0.001234f, 0.0f, 0.001234f, 1e-9f}, {0.04f, 0.1f, 0.0f, 0.0f}, {0.05f, 0.1f, 0.1f, 1e-7f},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < 4; ++mode) {
            const bool stream_in = mode & 1, stream_step = mode & 2;
            SCOPED_TRACE(std::to_string(c.in) + " step " + std::to_string(c.step) + " mode " + std::to_string(mode));
            UnitRig<ug_quantiser> rig(96, 44100.0f, ug_math_base::PN_OUT);
            const float in = c.in, step = c.step;
            if (stream_in)
                rig.Drive(ug_math_base::PN_IN1)->Stream(0, [=](uint32_t) { return in; });
            else
                rig.Drive(ug_math_base::PN_IN1)->Hold(0, in);
            if (stream_step)
                rig.Drive(ug_math_base::PN_IN2)->Stream(0, [=](uint32_t) { return step; });
            else
                rig.Drive(ug_math_base::PN_IN2)->Hold(0, step);
            const std::vector<float>& out = rig.Render(200);
            EXPECT_NEAR(out[0], c.out, c.tolerance);
            EXPECT_NEAR(out[199], c.out, c.tolerance);
            EXPECT_EQ(Listed(rig), mode != 0);
        }
    }
}

TEST(BasicSignal, RectifierGivesTheAbsoluteValue) {
    UnitRig<ug_rectifier> rig(96, 44100.0f, ug_generic_1_1::PN_OUT);
    rig.Drive(ug_generic_1_1::PN_IN)->StreamSamples({-0.3f, 0.3f, 0.0f, -0.0f, -1.5f});
    const std::vector<float>& out = rig.Render(10);
    EXPECT_EQ(out[0], 0.3f);
    EXPECT_EQ(out[1], 0.3f);
    EXPECT_EQ(std::signbit(out[3]), false);
    EXPECT_EQ(out[4], 1.5f);
}

// A capture happens only on the first sample strictly above 0 after "Hold"
// has been at or below 0; a "Hold" that starts above 0 captures nothing.
TEST(BasicSignal, SampleAndHoldCapturesOnArmedRises) {
    UnitRig<ug_sample_hold> rig(96, 44100.0f, ug_sample_hold::PN_OUTPUT);
    rig.Drive(ug_sample_hold::PN_AUDIO)->Stream(0, [](uint32_t t) { return 0.001f * static_cast<float>(t); });
    // High from the start, 0 at 100, exactly 0 again at 150 (no capture),
    // above 0 at 200 (capture), 0 at 300, a tiny rise at 400 (capture).
    rig.Drive(ug_sample_hold::PN_HOLD)->Hold(0, 0.5f)->Hold(100, 0.0f)->Hold(150, 0.0f)->Hold(200, 0.3f)->Hold(300, -0.1f)
        ->Hold(400, 1e-6f);
    const std::vector<float>& out = rig.Render(500);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_EQ(out[199], 0.0f);
    EXPECT_EQ(out[200], 0.2f);
    EXPECT_EQ(out[399], 0.2f);
    EXPECT_EQ(out[400], 0.4f);
    EXPECT_EQ(out[499], 0.4f);
    EXPECT_TRUE(Listed(rig));
}

// A pulse of "Pulse Length" (10 V = 1 s) from each rising edge: a length
// of 0 gives one sample; edges during a pulse are ignored; an input between
// the thresholds changes nothing; a long pulse ends at its exact sample
// also when the unit slept meanwhile.
TEST(BasicSignal, MonostablePulsesOnRisingEdges) {
    struct Case {
        std::string name;
        std::string length;  // volts
        std::function<float(uint32_t)> input;
        std::vector<std::pair<uint32_t, uint32_t>> pulses;  // [start, end)
    };
    auto steps = [](std::vector<std::pair<uint32_t, float>> s) {
        return [s](uint32_t t) {
            float v = 0.0f;
            for (const auto& [time, value] : s)
                if (t >= time) v = value;
            return v;
        };
    };
    const std::vector<Case> cases = {
        {"length 0: one sample", "0", steps({{50, 0.5f}}), {{50, 51}}},
        {"50 samples, ending inside a sub-block", "0.011451", steps({{50, 0.5f}}), {{50, 100}}},
        {"100 samples", "0.022789", steps({{50, 0.5f}, {60, 0.0f}, {70, 0.5f}, {80, 0.0f}, {200, 0.5f}}),
         {{50, 150}, {200, 300}}},
        {"hovering", "0", steps({{50, 0.3f}, {60, 0.2f}, {70, 0.33f}, {80, 0.17f}}), {}},
        {"long pulse, sleeping", "1", steps({{130, 0.5f}}), {{130, 130 + 4410}}},
    };
    for (const Case& c : cases) {
        for (const bool streaming : {true, false}) {
            SCOPED_TRACE(c.name + (streaming ? ", streaming" : ", static"));
            UnitRig<ug_monostable> rig(96, 44100.0f, ug_monostable::PN_OUT);
            rig.Set(ug_monostable::PN_PULSE_LENGTH, c.length);
            SignalSource* source = rig.Drive(ug_monostable::PN_IN);
            if (streaming)
                source->Stream(0, c.input);
            else
                HoldChanges(source, c.input, 5000);
            const std::vector<float>& out = rig.Render(5000);
            for (uint32_t t = 0; t < 5000; ++t) {
                bool in_pulse = false;
                for (const auto& [from, to] : c.pulses) in_pulse |= t >= from && t < to;
                ASSERT_EQ(out[t], in_pulse ? 0.5f : 0.0f) << t;
            }
            std::vector<StateSeen> expected;
            for (const auto& [from, to] : c.pulses) {
                expected.push_back({from, ST_ONE_OFF});
                expected.push_back({to, ST_ONE_OFF});
            }
            EXPECT_EQ(rig.recorder->StatesAfterOpen(), expected);
            if (!streaming) EXPECT_FALSE(Listed(rig));
        }
    }
}

// "Level Adj" and "Ring Modulator": the plain product (5 V x 2 V = 1 V); a
// static 0 V on "Input 2" gives a static 0 and the unit sleeps.
TEST(BasicSignal, MultiplierMultipliesAndAStaticZeroSleeps) {
    UnitRig<ug_multiplier> rig(96, 44100.0f, ug_math_base::PN_OUT);
    rig.Set(ug_math_base::PN_IN1, "5");
    rig.Set(ug_math_base::PN_IN2, "2");
    EXPECT_NEAR(rig.Render(200)[199], 0.1f, 1e-8);

    UnitRig<ug_multiplier> ring(96, 44100.0f, ug_math_base::PN_OUT);
    ring.Drive(ug_math_base::PN_IN1)->Stream(0, SignalWave);
    ring.Set(ug_math_base::PN_IN2, "0");
    const std::vector<float>& out = ring.Render(400);
    for (uint32_t t = 0; t < 400; ++t) ASSERT_EQ(out[t], 0.0f) << t;
    EXPECT_FALSE(Listed(ring));
    EXPECT_EQ(ring.recorder->m_states.back().state, ST_ONE_OFF);

    UnitRig<ug_multiplier> streaming(96, 44100.0f, ug_math_base::PN_OUT);
    streaming.Drive(ug_math_base::PN_IN1)->Stream(0, SignalWave);
    streaming.Drive(ug_math_base::PN_IN2)->Stream(0, [](uint32_t t) { return SignalWave(t + 17); });
    const std::vector<float>& product = streaming.Render(400);
    for (uint32_t t = 0; t < 400; ++t) ASSERT_EQ(product[t], SignalWave(t) * SignalWave(t + 17)) << t;
}

// "Decay" at 7 V falls with a 7 ms time constant (coefficient 0.99676585 at
// 44.1 kHz); "Attack" at 0 V follows a rise at once. Streaming controls
// give the same samples as static ones.
TEST(BasicSignal, PeakFollowerRisesAndFallsAtItsRates) {
    EXPECT_NEAR(ug_peak_det::Coefficient(0.7f, 44100.0f), 0.99676585f, 1e-8);
    // At 0 V (and below) the shortest time, 0.001 (0.01 V).
    EXPECT_NEAR(ug_peak_det::Coefficient(0.0f, 44100.0f), std::exp(-100.0 / (0.001 * 44100.0)), 1e-7);
    EXPECT_NEAR(ug_peak_det::Coefficient(-1.0f, 44100.0f), std::exp(-100.0 / (0.001 * 44100.0)), 1e-7);
    auto input = [](uint32_t t) { return t < 1000 ? (t % 2 ? -0.5f : 0.5f) : 0.0f; };
    std::vector<float> fixed;
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming controls" : "static controls");
        UnitRig<ug_peak_det> rig(96, 44100.0f, ug_peak_det::PN_OUT);
        rig.Drive(ug_peak_det::PN_IN)->Stream(0, input);
        if (streaming) {
            rig.Drive(ug_peak_det::PN_ATTACK)->Stream(0, [](uint32_t) { return 0.0f; });
            rig.Drive(ug_peak_det::PN_DECAY)->Stream(0, [](uint32_t) { return 0.7f; });
        } else {
            rig.Set(ug_peak_det::PN_ATTACK, "0");
        }
        const std::vector<float>& out = rig.Render(3000);
        EXPECT_NEAR(out[5], 0.5f, 1e-4);
        EXPECT_NEAR(out[999], 0.5f, 1e-6);
        // 7 ms after the input stops: 1/e of the level.
        EXPECT_NEAR(out[999 + 309] / 0.5f, std::exp(-1.0), 2e-3);
        EXPECT_EQ(out[2999] > 0.0f, true);
        EXPECT_TRUE(Listed(rig));
        ASSERT_FALSE(rig.recorder->m_states.empty());
        EXPECT_EQ(rig.recorder->m_states.front().state, ST_RUN);
        if (streaming)
            EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3000), fixed);
        else
            fixed.assign(out.begin(), out.begin() + 3000);
    }
}
