#include "modules/delays/ug_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr uint32_t kImpulseAt = 10;

float DelayNoise(uint32_t t) {
    uint32_t x = t * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<float>(0.4 * (static_cast<double>(x) / 4294967296.0 * 2.0 - 1.0));
}

float Impulse(uint32_t t) { return t == kImpulseAt ? 1.0f : 0.0f; }

// The samples after the impulse that are not 0, as (delay, value).
std::vector<std::pair<uint32_t, float>> Echoes(const std::vector<float>& out) {
    std::vector<std::pair<uint32_t, float>> echoes;
    for (uint32_t t = kImpulseAt; t < out.size(); ++t)
        if (out[t] != 0.0f) echoes.push_back({t - kImpulseAt, out[t]});
    return echoes;
}

template <class T>
struct DelayRig {
    // Input impulse (or noise), the rest as value texts.
    DelayRig(const std::string& secs, const std::string& modulation_v, bool interpolate, bool noise = false)
        : rig(96, 44100.0f, ug_delay::PN_SIGNAL_OUT) {
        if (noise)
            rig.Drive(ug_delay::PN_SIGNAL_IN)->Stream(0, &DelayNoise);
        else
            rig.Drive(ug_delay::PN_SIGNAL_IN)->Stream(0, &Impulse);
        rig.Set(ug_delay::PN_DELAY_TIME, secs);
        if (!modulation_v.empty()) rig.Set(ug_delay::PN_MODULATION, modulation_v);
        rig.Set(ug_delay::PN_INTERPOLATE, interpolate ? "1" : "0");
    }
    UnitRig<T> rig;
};

}  // namespace

// "Delay" at +5 V: a buffer and a delay of 11025 samples.
TEST(Delay, QuarterSecondAtFiveVoltsDelaysTheWholeBuffer) {
    DelayRig<ug_delay> d("0.25", "5", false);
    const std::vector<float>& out = d.rig.Render(11200);
    EXPECT_EQ(d.rig.unit->Length(), 11025);
    EXPECT_EQ(d.rig.unit->DelaySamples(), 11025.0f);
    EXPECT_EQ(Echoes(out), (std::vector<std::pair<uint32_t, float>>{{11025, 1.0f}}));
}

// An impulse comes out after length - offset - fraction samples, on a
// sample or, with interpolation, split between two.
TEST(Delay, ImpulseComesOutAfterTheReadPositionsDelay) {
    struct Case {
        bool delay2;
        const char* modulation_v;
        bool interpolate;
        std::vector<std::pair<uint32_t, float>> echoes;  // length 441
    };
    const std::vector<Case> cases = {
        {false, "5", false, {{441, 1.0f}}},
        {false, "-5", false, {{1, 1.0f}}},
        {false, "0", false, {{221, 1.0f}}},            // a = 220.5: offset 220
        {false, "0", true, {{220, 0.5f}, {221, 0.5f}}},  // halfway between samples
        {false, "5", true, {{441, 1.0f}}},
        {false, "-5", true, {{1, 1.0f}}},
        {true, "10", false, {{441, 1.0f}}},
        {true, "0", false, {{1, 1.0f}}},
        {true, "0", true, {{1, 1.0f}}},
        {true, "5", true, {{220, 0.5f}, {221, 0.5f}}},
        {false, "7", false, {{441, 1.0f}}},  // beyond the range: clamped
        {false, "-9", true, {{1, 1.0f}}},
        {true, "-3", false, {{1, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.delay2 ? "Delay2 " : "Delay ") + c.modulation_v + " V" +
                     (c.interpolate ? " interpolated" : ""));
        std::vector<float> out;
        if (c.delay2) {
            DelayRig<ug_delay2> d("0.01", c.modulation_v, c.interpolate);
            out = d.rig.Render(1000);
        } else {
            DelayRig<ug_delay> d("0.01", c.modulation_v, c.interpolate);
            out = d.rig.Render(1000);
        }
        EXPECT_EQ(Echoes(out), c.echoes);
    }
}

// Interpolating just inside the ends: the newest sample is not mixed with
// the oldest one near -5 V, and a position just past +5 V does not jump
// almost a sample short.
TEST(Delay, InterpolationAtTheEndsStaysOnTheLine) {
    struct Case {
        float modulation;  // signal units, streamed
        std::vector<std::pair<uint32_t, float>> echoes;
    };
    const std::vector<Case> cases = {
        {-0.4999f, {{1, 1.0f}}},
        {0.50001f, {{441, 1.0f}}},
        {std::numeric_limits<float>::quiet_NaN(), {{220, 0.5f}, {221, 0.5f}}},  // read as 0 V
        {std::numeric_limits<float>::infinity(), {{220, 0.5f}, {221, 0.5f}}},
    };
    for (const Case& c : cases) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE(std::to_string(c.modulation) + (streaming ? " streaming" : " static"));
            DelayRig<ug_delay> d("0.01", "", true);
            if (streaming)
                d.rig.Drive(ug_delay::PN_MODULATION)->Stream(0, [m = c.modulation](uint32_t) { return m; });
            else
                d.rig.Drive(ug_delay::PN_MODULATION)->Hold(0, c.modulation);
            const std::vector<float> out = d.rig.Render(1000);
            const auto echoes = Echoes(out);
            ASSERT_EQ(echoes.size(), c.echoes.size());
            for (size_t i = 0; i < echoes.size(); ++i) {
                EXPECT_EQ(echoes[i].first, c.echoes[i].first);
                EXPECT_NEAR(echoes[i].second, c.echoes[i].second, 1e-6f);
            }
        }
    }
}

TEST(Delay, FeedbackAtTenVoltsRecirculatesAtUnity) {
    DelayRig<ug_delay> d("0.01", "5", false);
    d.rig.Set(ug_delay::PN_FEEDBACK, "10");
    const std::vector<float>& out = d.rig.Render(1400);
    EXPECT_EQ(Echoes(out), (std::vector<std::pair<uint32_t, float>>{{441, 1.0f}, {882, 1.0f}, {1323, 1.0f}}));
}

TEST(Delay, ADelayTimeChangeClearsTheLine) {
    for (const char* next : {"0.01", "0.005"}) {
        SCOPED_TRACE(next);
        DelayRig<ug_delay> d("0.01", "5", false);
        d.rig.Set(ug_delay::PN_FEEDBACK, "10");
        d.rig.Render(600);  // the impulse has passed once and is back in the line
        d.rig.unit->GetPlug(ug_delay::PN_DELAY_TIME)->SetValueFromText(next);
        const std::vector<float>& out = d.rig.Render(2000);
        EXPECT_EQ(Echoes(out), (std::vector<std::pair<uint32_t, float>>{{441, 1.0f}}));
        EXPECT_EQ(d.rig.unit->Length(), next == std::string("0.01") ? 441 : 220);
    }
}

TEST(Delay, LineLengthIsOneSampleToTenSeconds) {
    struct Case {
        const char* secs;
        int32_t length;
    };
    for (const Case& c : {Case{"0", 1}, Case{"-2", 1}, Case{"0.00001", 1}, Case{"0.5", 22050}, Case{"10", 441000},
                          Case{"25", 441000}, Case{"1e30", 441000}}) {
        SCOPED_TRACE(c.secs);
        DelayRig<ug_delay> d(c.secs, "5", false);
        const std::vector<float>& out = d.rig.Render(200);
        EXPECT_EQ(d.rig.unit->Length(), c.length);
        if (c.length == 1) {
            EXPECT_EQ(Echoes(out), (std::vector<std::pair<uint32_t, float>>{{1, 1.0f}}));
        }
    }
    EXPECT_EQ(ug_delay::LineLength(44100.0f, std::numeric_limits<float>::quiet_NaN()), 1);
}

// The eight routines: streaming a constant modulation or feedback gives the
// samples of the static routine.
TEST(Delay, EveryRoutineGivesTheSameSamplesForTheSameSettings) {
    constexpr float kModulation = 0.137f;
    constexpr float kFeedback = 0.6f;
    for (const bool interpolate : {false, true}) {
        std::vector<float> reference;
        for (const int streams : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::to_string(interpolate) + " " + std::to_string(streams));
            DelayRig<ug_delay> d("0.003", "", interpolate, true);
            auto* modulation = d.rig.Drive(ug_delay::PN_MODULATION);
            auto* feedback = d.rig.Drive(ug_delay::PN_FEEDBACK);
            if (streams & 1)
                modulation->Stream(0, [](uint32_t) { return kModulation; });
            else
                modulation->Hold(0, kModulation);
            if (streams & 2)
                feedback->Stream(0, [](uint32_t) { return kFeedback; });
            else
                feedback->Hold(0, kFeedback);
            const std::vector<float> out = d.rig.Render(1500);
            if (streams == 0) {
                reference = out;
                EXPECT_NE(out[1000], 0.0f);
            } else {
                ASSERT_EQ(out, reference);
            }
        }
    }
}
