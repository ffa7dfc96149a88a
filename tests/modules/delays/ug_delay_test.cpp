#include "modules/delays/ug_delay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {
// A non-throwing array allocation of exactly this many bytes fails (0: none
// does): how a test makes a delay line's allocation fail.
std::atomic<std::size_t> g_refused_array_bytes{0};
}  // namespace

// The replaced non-throwing array form; the default delete[] frees what the
// throwing form gives.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (size != 0 && size == g_refused_array_bytes.load()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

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

TEST(Delay, ListsItsPinsWithTheirDefaults) {
    struct Pin {
        const char* name;
        int32_t direction;
        int32_t datatype;
        const char* default_text;
        const char* range;
        int32_t flags;
        const char* notes;
    };
    const std::vector<Pin> delay = {
        {"Signal In", DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, ""},
        {"Modulation", DR_IN, DT_AUDIO, "5", "5,-5,5,-5", 0x1, "Varies the delay time dynamically ( -5V to +5V )"},
        {"Signal Out", DR_OUT, DT_AUDIO, "", "", 0, ""},
        {"Delay Time (secs)", DR_PARAMETER, DT_FLOAT, "0.25", "", 0, "Max delay time in Seconds. Limited to maximum 10s."},
        {"Interpolate Output", DR_PARAMETER, DT_BOOL, "0", "", 0,
         "Provides smoother modulation of delay time, but increases CPU load"},
        {"Feedback", DR_IN, DT_AUDIO, "0", "10,0,10,0", 0x1, ""},
    };
    std::vector<Pin> delay2 = delay;
    delay2[1] = {"Modulation", DR_IN, DT_AUDIO, "10", "10,0,10,0", 0x1, "Varies the delay time dynamically ( 0 to 10V )"};
    delay2[3].default_text = "1.0";
    const struct {
        const char* type;
        std::unique_ptr<ug_base> unit;
        const std::vector<Pin>& pins;
    } cases[] = {{"Delay", std::unique_ptr<ug_base>(ug_delay::CreateInstance()), delay},
                 {"Delay2", std::unique_ptr<ug_base>(ug_delay2::CreateInstance()), delay2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<InterfaceObject> pins;
        c.unit->ListInterface(pins);
        ASSERT_EQ(pins.size(), c.pins.size());
        for (size_t i = 0; i < pins.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pins[i].GetName(), c.pins[i].name);
            EXPECT_EQ(pins[i].GetDirection(), c.pins[i].direction);
            EXPECT_EQ(pins[i].GetDatatype(), c.pins[i].datatype);
            EXPECT_EQ(pins[i].GetDefault(), c.pins[i].default_text);
            EXPECT_EQ(pins[i].GetEnumList(), c.pins[i].range);
            EXPECT_EQ(pins[i].GetFlags(), c.pins[i].flags);
            EXPECT_EQ(pins[i].GetNotes(), c.pins[i].notes);
        }
    }
    // The defaults are the units' own starting values too: "Delay" a
    // quarter-second line read at +5 V (the whole line), "Delay2" a second
    // read at 10 V.
    for (const bool two : {false, true}) {
        SCOPED_TRACE(two ? "Delay2" : "Delay");
        UnitRig<ug_delay> one(96, 44100.0f, ug_delay::PN_SIGNAL_OUT);
        UnitRig<ug_delay2> other(96, 44100.0f, ug_delay::PN_SIGNAL_OUT);
        const std::vector<float>& out = two ? other.Render(100) : one.Render(100);
        ASSERT_EQ(out.size(), 100u);
        const ug_delay& unit = two ? static_cast<const ug_delay&>(*other.unit) : *one.unit;
        EXPECT_EQ(unit.Length(), two ? 44100 : 11025);
        EXPECT_EQ(unit.DelaySamples(), two ? 44100.0f : 11025.0f);
    }
}

// A line that cannot be allocated is one sample long: the unit plays on as
// a one-sample delay rather than write through a missing buffer, and a
// later delay time gets its full line.
TEST(Delay, AFailedAllocationLeavesAOneSampleLine) {
    g_refused_array_bytes.store(11025 * sizeof(float));
    DelayRig<ug_delay> d("0.25", "5", false);
    const std::vector<float> out = d.rig.Render(300);
    g_refused_array_bytes.store(0);
    EXPECT_EQ(d.rig.unit->Length(), 1);
    EXPECT_EQ(d.rig.unit->DelaySamples(), 1.0f);
    EXPECT_EQ(Echoes(out), (std::vector<std::pair<uint32_t, float>>{{1, 1.0f}}));

    d.rig.unit->GetPlug(ug_delay::PN_DELAY_TIME)->SetValueFromText("0.01");
    d.rig.Render(100);
    EXPECT_EQ(d.rig.unit->Length(), 441);
}
