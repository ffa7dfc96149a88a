#include "modules/oscillators/ug_oscillator_pd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "modules/oscillators/uwavetable.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

using Pd = ug_oscillator_pd;
constexpr double kRate = 44100.0;

struct PdRig : UnitRig<Pd> {
    explicit PdRig(int host_block_size = 96, float rate = 44100.0f)
        : UnitRig<Pd>(host_block_size, rate, Pd::PN_AUDIO_OUT) {}
};

// The oscillator worked out in double precision from the shapes' phase
// maps, with an exact cosine: a reference for the unit's samples.
class PdModel {
public:
    // Breakpoints {x0, y, dx} of each shape, as the shapes are defined.
    struct Point {
        double x0, y, dx;
    };
    static std::vector<Point> Shape(int wave) {
        switch (wave) {
            case 0: return {{0, 0, 0}, {0.5, 0.5, -0.5}, {1, 1, 0}};
            case 1: return {{0, 0, 0}, {0, 0, 0.25}, {0.5, 0.5, -0.25}, {0.5, 0.5, 0.25}, {1, 1, -0.25}, {1, 1, 0}};
            case 2: return {{0, 0, 0}, {0, 0, 0.5}, {1, 1, -0.5}, {1, 1, 0}};
            case 3: return {{0, 0, 0}, {0.5, 1, -0.5}, {1, 2, 0}};
            case 4: return {{0, 0, 0}, {0.5, 0.5, 0}, {1, 1, -0.5}, {1, 1, 0}};
            case 5: return {{0, 0, 1}, {1, 1, 0}};
            case 6: return {{0, 0, 0}, {0.5, 0.5, 1}, {1, 1, 0}};
            default: return {{0, 0, 1}, {0.5, 0.5, 1}, {1, 1, 0}};
        }
    }
    PdModel(std::vector<int> waves, double rate) : m_waves(std::move(waves)), m_h(2.0 * std::sin(std::numbers::pi * 7.0 / rate)) {}

    // Before the DC blocker: the shaped cosine at phase t (0..1) and depth u.
    static double Shaped(int wave, double t, float depth) {
        double u = depth > 0.0f ? depth : 0.0;
        u = std::min(u, 0.97);
        const std::vector<Point> p = Shape(wave);
        const bool resonant = wave >= 5;
        auto x = [&](const Point& q) { return resonant ? q.x0 : q.x0 + static_cast<double>(static_cast<float>(u)) * q.dx; };
        size_t j = 0;
        while (j + 2 < p.size() && x(p[j + 1]) <= t) ++j;
        const double f = (t - x(p[j])) / (x(p[j + 1]) - x(p[j]));
        if (!resonant) {
            const double y0 = wave == 3 ? p[j].y : p[j].x0;
            const double y1 = wave == 3 ? p[j + 1].y : p[j + 1].x0;
            return 0.5 * std::cos(2.0 * std::numbers::pi * (y0 + (y1 - y0) * f));
        }
        const double m = p[j].dx + (p[j + 1].dx - p[j].dx) * f;
        return 0.5 - 0.5 * m + m * 0.5 * std::cos(2.0 * std::numbers::pi * (10.0 * u + 1.0) * t);
    }
    double Next(uint32_t increment, float depth) {
        const double t = static_cast<double>(m_phase >> 9) / 8388608.0;
        const double w = Shaped(m_waves[m_wave], t, depth);
        const double out = w - m_d;
        m_d -= (m_d - w) * m_h;
        const uint32_t next = m_phase + increment;
        if (next < m_phase) m_wave = (m_wave + 1) % static_cast<int>(m_waves.size());
        m_phase = next;
        return out;
    }

private:
    std::vector<int> m_waves;
    double m_h;
    double m_d = 0.0;
    uint32_t m_phase = 0;
    int m_wave = 0;
};

double MaxDifference(const std::vector<float>& x, const std::vector<double>& y) {
    double worst = 0.0;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) worst = std::max(worst, std::fabs(x[i] - y[i]));
    return worst;
}

std::vector<float> RenderPd(const std::string& pitch, const std::string& depth, const std::string& wave1,
                            const std::string& wave2, size_t frames, int block = 96, uint32_t* increment = nullptr) {
    PdRig rig(block);
    rig.Set(Pd::PN_PITCH, pitch);
    rig.Set(Pd::PN_DEPTH, depth);
    rig.Set(Pd::PN_WAVE1, wave1);
    rig.Set(Pd::PN_WAVE2, wave2);
    std::vector<float> x = rig.Render(frames);
    x.resize(frames);
    if (increment) *increment = rig.unit->Increment();
    return x;
}

}  // namespace

TEST(PhaseDistOsc, PinsAreListedInDocumentOrder) {
    Pd osc;
    std::vector<InterfaceObject> pins;
    osc.ListInterface(pins);
    struct Pin {
        const char* name;
        int32_t direction;
        int32_t type;
        const char* def;
        const char* choices;
        int32_t flags;
        const char* notes;
    };
    const std::vector<Pin> expected = {
        {"Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave, 5V = Middle A"},
        {"Modulation Depth", DR_IN, DT_AUDIO, "5", "", 1, "Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%"},
        {"Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, ""},
        {"Wave1", DR_IN, DT_ENUM, "0", "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1,
         "Selects different wave shapes"},
        {"Wave2", DR_IN, DT_ENUM, "0", "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1,
         "Selects different wave shapes"},
        {"Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
         "Switches between 1 Volt per Octave or 1 Volt per kHz response."},
    };
    ASSERT_EQ(pins.size(), expected.size());
    for (size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(pins[i].GetName(), expected[i].name);
        EXPECT_EQ(pins[i].GetDirection(), expected[i].direction);
        EXPECT_EQ(pins[i].GetDatatype(), expected[i].type);
        EXPECT_EQ(pins[i].GetDefault(), expected[i].def);
        EXPECT_EQ(pins[i].GetEnumList(), expected[i].choices);
        EXPECT_EQ(pins[i].GetFlags(), expected[i].flags);
        EXPECT_EQ(pins[i].GetNotes(), expected[i].notes);
    }
}

// Every shape at depths from 0 to beyond the limit (and below 0), alone and
// alternating with another, plays the phase map of its breakpoints through
// the DC blocker, cycle after cycle.
TEST(PhaseDistOsc, EveryShapeFollowsItsPhaseMapAtEveryDepth) {
    struct Case {
        const char* wave1;
        const char* wave2;
        std::vector<int> waves;
    };
    const std::vector<Case> cases = {
        {"0", "-1", {0}}, {"1", "-1", {1}}, {"2", "-1", {2}}, {"3", "-1", {3}}, {"4", "-1", {4}},
        {"5", "-1", {5}}, {"6", "-1", {6}}, {"7", "-1", {7}}, {"0", "1", {0, 1}}, {"5", "3", {5, 3}},
        {"7", "7", {7, 7}}, {"2", "6", {2, 6}},
    };
    for (const Case& c : cases) {
        for (const char* depth : {"0", "3", "9.7", "10", "-2"}) {
            SCOPED_TRACE(std::string("waves ") + c.wave1 + "/" + c.wave2 + ", depth " + depth + " V");
            uint32_t increment = 0;
            const size_t n = 3000;
            const std::vector<float> x = RenderPd("3.3", depth, c.wave1, c.wave2, n, 96, &increment);
            PdModel model(c.waves, kRate);
            std::vector<double> y;
            const float u = std::stof(depth) * 0.1f;
            for (size_t i = 0; i < n; ++i) y.push_back(model.Next(increment, u));
            EXPECT_LT(MaxDifference(x, y), 2e-4);
        }
    }
}

// A depth that streams (an LFO) moves the breakpoints sample by sample; the
// segment search follows them back and forth.
TEST(PhaseDistOsc, AStreamingDepthMovesTheBreakpointsEverySample) {
    for (const char* wave : {"1", "4", "6"}) {
        SCOPED_TRACE(std::string("wave ") + wave);
        auto depth_at = [](uint32_t t) { return 0.5f + 0.6f * std::sin(static_cast<float>(t) * 0.01f); };
        PdRig rig;
        rig.Set(Pd::PN_PITCH, "4");
        rig.Set(Pd::PN_WAVE1, wave);
        rig.Set(Pd::PN_WAVE2, "-1");
        rig.Drive(Pd::PN_DEPTH)->Stream(0, depth_at);
        const size_t n = 4000;
        std::vector<float> x = rig.Render(n);
        x.resize(n);
        PdModel model({std::stoi(wave)}, kRate);
        std::vector<double> y;
        for (size_t i = 0; i < n; ++i) y.push_back(model.Next(rig.unit->Increment(), depth_at(static_cast<uint32_t>(i))));
        EXPECT_LT(MaxDifference(x, y), 2e-4);
    }
}

// The saw at depth 0 is a plain cosine of peak 0.5 once the blocker has
// settled; at 9.7 V its first half-cycle (from the top to the bottom of the
// cosine) takes 1.5 % of the period.
TEST(PhaseDistOsc, SawBendsFromACosineToASaw) {
    uint32_t increment = 0;
    const std::vector<float> plain = RenderPd("5", "0", "0", "-1", 44100 + 8192, 96, &increment);
    const std::vector<float> settled = Slice(plain, 44100, 8192);
    const double hz = increment * kRate / 4294967296.0;
    EXPECT_NEAR(hz, 440.0, 0.01);
    EXPECT_NEAR(AmplitudeAt(settled, hz, kRate), 0.5, 0.01);
    EXPECT_LT(AmplitudeAt(settled, 2 * hz, kRate), 1e-4);
    for (size_t i = 0; i < settled.size(); ++i) {
        const uint32_t phase = static_cast<uint32_t>(increment * static_cast<uint32_t>(44100 + i));
        ASSERT_NEAR(settled[i], 0.5 * std::cos(2.0 * std::numbers::pi * (phase >> 9) / 8388608.0), 0.01) << i;
    }

    // 13.75 Hz, a period of 3207.3 samples: the cosine falls through 0
    // (the middle of its first half-cycle) after 0.75 % of the period.
    uint32_t low_increment = 0;
    const std::vector<float> bent = RenderPd("0", "9.7", "0", "-1", 200, 96, &low_increment);
    const double period = 4294967296.0 / low_increment;
    double crossing = 0.0;
    for (size_t i = 1; i < bent.size(); ++i) {
        if (bent[i - 1] > 0.0f && bent[i] <= 0.0f) {
            crossing = static_cast<double>(i - 1) + bent[i - 1] / (static_cast<double>(bent[i - 1]) - bent[i]);
            break;
        }
    }
    EXPECT_NEAR(2.0 * crossing / period, 0.015, 0.0003);
    EXPECT_LT(*std::min_element(bent.begin(), bent.begin() + 100), -0.49f);
}

// "Freq Scale": 5 V on the octave scale and 0.44 V on the kHz scale are
// both 440 Hz.
TEST(PhaseDistOsc, BothFreqScalesPlayTheirPitch) {
    for (const char* scale : {"0", "1"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        PdRig rig;
        rig.Set(Pd::PN_FREQ_SCALE, scale);
        rig.Set(Pd::PN_PITCH, scale[0] == '0' ? "5" : "0.44");
        rig.Set(Pd::PN_DEPTH, "0");
        const std::vector<float> x = Slice(rig.Render(44100), 4410, 39690);
        EXPECT_NEAR(rig.unit->Increment() * kRate / 4294967296.0, 440.0, 0.01);
        EXPECT_NEAR(FrequencyByCrossings(x, kRate), 440.0, 0.01);
    }
}

// The double sine at depth 0 plays two cycles a period; Reso1 at 9.7 V runs
// its cosine 10.7 times a period under a falling window.
TEST(PhaseDistOsc, DoubleSineAndResonantCycles) {
    uint32_t increment = 0;
    const std::vector<float> dbl = Slice(RenderPd("3", "0", "3", "-1", 44100 * 2, 96, &increment), 44100, 44100);
    const double hz = increment * kRate / 4294967296.0;
    EXPECT_NEAR(FrequencyByCrossings(dbl, kRate) / (2 * hz), 1.0, 1e-4);

    // 110 Hz (a period of 400.9 samples): the peaks of the first period.
    const std::vector<float> reso = RenderPd("3", "9.7", "5", "-1", 400);
    int peaks = 0;
    for (size_t i = 1; i + 1 < reso.size(); ++i)
        if (reso[i] > reso[i - 1] && reso[i] >= reso[i + 1] && reso[i] > 0.05f) ++peaks;
    // Peaks at 0 (the start), 1/10.7, ..., 10/10.7 of the period: 10 after the start.
    EXPECT_EQ(peaks, 10);
}

// Wave1 and Wave2 take turns cycle by cycle; "None" keeps Wave1 and gives
// the same samples as a lone Wave1.
TEST(PhaseDistOsc, TwoWavesAlternateAndNoneKeepsWave1) {
    const size_t n = 2000;
    const std::vector<float> saw = RenderPd("4", "6", "0", "-1", n);
    const std::vector<float> square = RenderPd("4", "6", "1", "-1", n);
    const std::vector<float> both = RenderPd("4", "6", "0", "1", n);
    // 220 Hz: a cycle lasts 200.45 samples; sample 300 lies in the second.
    EXPECT_EQ(both[50], saw[50]);
    EXPECT_GT(std::fabs(both[300] - saw[300]), 0.05f);
    EXPECT_NEAR(both[300], square[300], 0.02);  // the blockers' states differ a little
    EXPECT_NE(saw, square);
}

// A stored or wired shape outside the lists: Wave1 plays the saw, Wave2
// plays nothing (never a shape read from outside the table).
TEST(PhaseDistOsc, WavesOutsideTheirListsReadAsSawAndNone) {
    const size_t n = 1500;
    const std::vector<float> expected = RenderPd("4", "6", "0", "-1", n);
    struct Case {
        const char* wave1;
        const char* wave2;
    };
    for (const Case& c : {Case{"8", "-1"}, Case{"-1", "-1"}, Case{"-32768", "-1"}, Case{"0", "8"}, Case{"0", "-2"},
                          Case{"300", "32767"}}) {
        SCOPED_TRACE(std::string(c.wave1) + "/" + c.wave2);
        EXPECT_EQ(RenderPd("4", "6", c.wave1, c.wave2, n), expected);
    }
}

// Depth below 0 is depth 0; from 9.7 V up every depth is 9.7 V.
TEST(PhaseDistOsc, DepthIsHeldTo0To97Percent) {
    const size_t n = 1500;
    EXPECT_EQ(RenderPd("4", "-3", "1", "-1", n), RenderPd("4", "0", "1", "-1", n));
    EXPECT_EQ(RenderPd("4", "50", "1", "-1", n), RenderPd("4", "9.8", "1", "-1", n));
    EXPECT_NE(RenderPd("4", "9.6", "1", "-1", n), RenderPd("4", "9.8", "1", "-1", n));
}

// A pitch whose increment lies above the cosine table's limit (1913190429)
// plays silence until it falls; a static pitch, then a streaming one.
TEST(PhaseDistOsc, TooHighIsSilentUntilThePitchFalls) {
    const uint32_t limit = CosineWaveSet().Richest()->m_keep_max;
    ASSERT_EQ(limit, 1913190429u);
    {
        PdRig rig;
        rig.Set(Pd::PN_FREQ_SCALE, "1");
        // The limit lies at about 19.64 kHz: 20 kHz is silent, 10 kHz sounds.
        rig.Drive(Pd::PN_PITCH)->Hold(0, 2.0f)->Hold(1000, 1.0f);
        const std::vector<float> x = rig.Render(2000);
        EXPECT_TRUE(std::all_of(x.begin(), x.begin() + 1000, [](float s) { return s == 0.0f; }));
        EXPECT_GT(*std::max_element(x.begin() + 1000, x.end()), 0.1f);
        EXPECT_FALSE(rig.unit->TooHigh());
    }
    {
        // 1 V/octave streaming from 5 V up to 16 V and back: silent from
        // the first sample above the limit to the call after it falls.
        PdRig rig(64);
        auto volts = [](uint32_t t) { return t < 3000 ? 0.5f + t * (1.1f / 3000.0f) : 1.6f - (t - 3000) * (1.1f / 3000.0f); };
        rig.Drive(Pd::PN_PITCH)->Stream(0, volts);
        const std::vector<float> x = rig.Render(6000);
        const int32_t* table = FetchOscPitchTable(rig.unit) ? FetchOscPitchTable(rig.unit)->GetEntries() : nullptr;
        ASSERT_NE(table, nullptr);
        size_t first_high = 0, last_high = 0;
        for (uint32_t t = 0; t < 6000; ++t) {
            if (PitchToIncrementOctave(volts(t), table) > limit) {
                if (!first_high) first_high = t;
                last_high = t;
            }
        }
        ASSERT_GT(first_high, 0u);
        EXPECT_NE(x[first_high - 1], 0.0f);
        for (size_t t = first_high; t <= last_high; ++t) ASSERT_EQ(x[t], 0.0f) << t;
        // Sound returns at the next 64-sample call.
        const size_t back = (last_high / 64 + 1) * 64;
        EXPECT_TRUE(std::any_of(x.begin() + static_cast<std::ptrdiff_t>(back),
                                x.begin() + static_cast<std::ptrdiff_t>(back + 64), [](float s) { return s != 0.0f; }));
        EXPECT_FALSE(rig.unit->TooHigh());
    }
}

// The same pitch gives the same samples whether it is static or streams,
// and whatever the block size, on both scales.
TEST(PhaseDistOsc, StaticAndStreamingPitchAndBlockSizesAgree) {
    for (const char* scale : {"0", "1"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        const float pitch = scale[0] == '0' ? 0.43f : 0.044f;
        std::vector<std::vector<float>> renders;
        for (int block : {96, 7}) {
            for (bool streaming : {false, true}) {
                PdRig rig(block);
                rig.Set(Pd::PN_FREQ_SCALE, scale);
                rig.Set(Pd::PN_WAVE1, "4");
                rig.Set(Pd::PN_WAVE2, "6");
                if (streaming)
                    rig.Drive(Pd::PN_PITCH)->Stream(0, [pitch](uint32_t) { return pitch; });
                else
                    rig.Drive(Pd::PN_PITCH)->Hold(0, pitch);
                std::vector<float> x = rig.Render(3000);
                x.resize(3000);
                renders.push_back(x);
            }
        }
        for (size_t i = 1; i < renders.size(); ++i) EXPECT_EQ(renders[i], renders[0]) << i;
    }
}

// A held depth keeps the segment and its ends from sample to sample; a
// streaming one looks at them anew every sample. Both give the same
// samples, bit for bit, for every shape, alone and alternating, at depths
// from below 0 to beyond the limit, and when the held depth changes within
// a block (the segment is found again from the new breakpoints).
TEST(PhaseDistOsc, HeldAndStreamingDepthGiveTheSameSamples) {
    struct Case {
        const char* wave1;
        const char* wave2;
    };
    const Case cases[] = {{"0", "-1"}, {"1", "-1"}, {"2", "-1"}, {"3", "-1"}, {"4", "-1"}, {"5", "-1"},
                          {"6", "-1"}, {"7", "-1"}, {"0", "1"},  {"5", "3"},  {"2", "6"}};
    // Depth steps (0.1 x volts) at these samples, some inside a block.
    const std::vector<std::pair<uint32_t, float>> steps = {{0, 0.6f},    {700, 0.0f},  {1333, 0.97f}, {2000, 5.0f},
                                                           {2411, -0.3f}, {3100, 0.25f}, {3900, 0.5f}};
    auto depth_at = [&](uint32_t t) {
        float value = steps[0].second;
        for (const auto& [at, depth] : steps)
            if (t >= at) value = depth;
        return value;
    };
    for (const Case& c : cases) {
        for (const char* pitch : {"3.3", "6.1"}) {
            SCOPED_TRACE(std::string("waves ") + c.wave1 + "/" + c.wave2 + ", pitch " + pitch);
            std::vector<std::vector<float>> renders;
            for (const bool streams : {false, true}) {
                PdRig rig(64);
                rig.Set(Pd::PN_PITCH, pitch);
                rig.Set(Pd::PN_WAVE1, c.wave1);
                rig.Set(Pd::PN_WAVE2, c.wave2);
                SignalSource* depth = rig.Drive(Pd::PN_DEPTH);
                if (streams) {
                    depth->Stream(0, depth_at);
                } else {
                    for (const auto& [at, value] : steps) depth->Hold(at, value);
                }
                std::vector<float> x = rig.Render(5000);
                x.resize(5000);
                renders.push_back(x);
            }
            EXPECT_EQ(renders[0], renders[1]);
        }
    }
}

// Each unit's blocker corner follows its own engine's rate: a unit opened
// at 96 kHz leaves a 44.1 kHz unit's corner alone.
TEST(PhaseDistOsc, EachUnitKeepsTheBlockerCornerOfItsOwnRate) {
    PdRig low(96, 44100.0f);
    low.Set(Pd::PN_WAVE2, "-1");
    low.Render(96);
    PdRig high(96, 96000.0f);
    high.Render(96);
    EXPECT_FLOAT_EQ(low.unit->BlockerCoefficient(), static_cast<float>(2.0 * std::sin(std::numbers::pi * 7.0 / 44100.0)));
    EXPECT_FLOAT_EQ(high.unit->BlockerCoefficient(), static_cast<float>(2.0 * std::sin(std::numbers::pi * 7.0 / 96000.0)));
    // The 44.1 kHz unit still plays what it played alone.
    const std::vector<float> x = low.Render(3000);
    PdModel model({0}, kRate);
    std::vector<double> y;
    for (size_t i = 0; i < x.size(); ++i) y.push_back(model.Next(low.unit->Increment(), 0.5f));
    EXPECT_LT(MaxDifference(x, y), 2e-4);
}

TEST(PhaseDistOsc, SeedsTheEngineRandomGeneratorOnlyWhenUnseeded) {
    PdRig seeded;
    seeded.engine.master.m_random.Seed(1234);
    seeded.Render(96);
    EngineRandom reference;
    reference.Seed(1234);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seeded.engine.master.m_random.Next(), reference.Next());

    PdRig unseeded;
    EXPECT_FALSE(unseeded.engine.master.m_random.IsSeeded());
    unseeded.Render(96);
    EXPECT_TRUE(unseeded.engine.master.m_random.IsSeeded());
}

// Nothing the inputs can carry makes the output other than finite.
TEST(PhaseDistOsc, NoInputValueMakesTheOutputNonFinite) {
    for (const char* scale : {"0", "1"}) {
        PdRig rig(64);
        rig.Set(Pd::PN_FREQ_SCALE, scale);
        rig.Set(Pd::PN_WAVE2, "7");
        const float values[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, 0.5f};
        rig.Drive(Pd::PN_PITCH)->Stream(0, [&](uint32_t t) { return values[(t / 50) % 7]; });
        rig.Drive(Pd::PN_DEPTH)->Stream(0, [&](uint32_t t) { return values[(t / 70) % 7]; });
        const std::vector<float> x = rig.Render(4000);
        for (size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(std::isfinite(x[i])) << scale << " at " << i;
    }
}
