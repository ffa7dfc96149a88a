#include "modules/filters/ug_filter_eq_parametric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tests/modules/filters/filter_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

using Eq = ug_filter_eq_parametric;

std::complex<double> SectionResponse(const Eq::coefficients& c, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    return (static_cast<double>(c.b0) + static_cast<double>(c.b1) * z1 + static_cast<double>(c.b2) * z1 * z1) /
           (1.0 + static_cast<double>(c.a1) * z1 + static_cast<double>(c.a2) * z1 * z1);
}

// 0 V "Boost/Cut" passes the signal unchanged whatever the other settings
// (to the rounding of the section, which its poles amplify as the band
// narrows or the centre nears 0 Hz).
TEST(ParametricEq, ZeroBoostPassesTheSignalUnchanged) {
    struct Case {
        const char* resonance;
        double tolerance;
    };
    for (const char* pitch : {"5", "9"}) {
        for (const Case& c : {Case{"1", 2e-5}, Case{"5", 2e-5}, Case{"0.3", 1e-4}, Case{"0", 1e-3}}) {
            SCOPED_TRACE(std::string(pitch) + " V, resonance " + c.resonance);
            FilterRig<Eq> rig;
            rig.Set(Eq::PN_PITCH, pitch);
            rig.Set(Eq::PN_RESONANCE, c.resonance);
            rig.Drive(Eq::PN_SIGNAL)->Stream(0, NoiseWave());
            const auto& out = rig.RunTo(10000);
            const WaveFn in = NoiseWave();
            double worst = 0.0;
            for (uint32_t t = 0; t < out.size(); ++t) worst = std::max(worst, std::fabs(static_cast<double>(out[t]) - in(t)));
            EXPECT_LT(worst, c.tolerance);
        }
    }
}

// +4 V: +40 dB at the centre; -4 V the mirror cut; both scales, static and
// streaming pitch.
TEST(ParametricEq, BoostAndCutAtTheCentre) {
    struct Case {
        std::string name;
        const char* scale;
        float pitch;
        double centre_hz;
    };
    const std::vector<Case> cases = {
        {"5 V is 440 Hz", "0", 0.5f, 440.0},
        {"8 V", "0", 0.8f, 440.0 * 8.0},
        {"1 V/kHz: 1 V is 1 kHz", "1", 0.1f, 1000.0},
    };
    for (const Case& c : cases) {
        for (const char* boost : {"4", "-4"}) {
            for (const bool streams : {false, true}) {
                SCOPED_TRACE(c.name + ", " + boost + " V" + (streams ? ", streaming" : ""));
                FilterRig<Eq> rig;
                rig.Set(Eq::PN_FREQ_SCALE, c.scale);
                rig.Set(Eq::PN_BOOST_CUT, boost);
                rig.Set(Eq::PN_RESONANCE, "1");
                const WaveFn in = SineWave(c.centre_hz, 0.001);
                rig.Drive(Eq::PN_SIGNAL)->Stream(0, in);
                const float p = c.pitch;
                if (streams)
                    rig.Drive(Eq::PN_PITCH)->Stream(0, [p](uint32_t) { return p; });
                else
                    rig.Drive(Eq::PN_PITCH)->Hold(0, p);
                const auto& out = rig.RunTo(48000 * 2);
                const double db = Db(std::abs(ResponseAt(out, in, 48000, 48000, c.centre_hz)));
                EXPECT_NEAR(db, boost[0] == '-' ? -40.0 : 40.0, 0.1);
            }
        }
    }
}

// Streaming controls, each switching halfway: a streaming "Pitch" moves
// the centre and reads "Boost/Cut" sample by sample; with a static "Pitch"
// a streaming "Boost/Cut" is taken at its state change and a later static
// value at its own.
TEST(ParametricEq, StreamingPitchAndBoostCut) {
    constexpr uint32_t kSwitch = 48000;
    struct Case {
        std::string name;
        float pitch[2];  // before and after the switch
        bool pitch_streams;
        float boost[2];
        bool boost_streams;
        double hz[2];  // where to measure
        double db[2];
    };
    const std::vector<Case> cases = {
        {"streaming pitch moves the centre", {0.5f, 0.6f}, true, {0.4f, 0.4f}, false, {440.0, 880.0}, {40.0, 40.0}},
        {"streaming boost with a streaming pitch", {0.5f, 0.5f}, true, {0.4f, -0.4f}, true, {440.0, 440.0},
         {40.0, -40.0}},
        {"a boost that streams and a pitch that streams both follow", {0.5f, 0.6f}, true, {-0.4f, 0.4f}, true,
         {440.0, 880.0}, {-40.0, 40.0}},
        {"streaming boost with a static pitch: taken at its state change", {0.5f, 0.5f}, false, {0.4f, -0.4f}, true,
         {440.0, 440.0}, {40.0, 40.0}},
        {"a static boost after a static pitch's start", {0.5f, 0.5f}, false, {0.4f, -0.4f}, false, {440.0, 440.0},
         {40.0, -40.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRig<Eq> rig;
        rig.Set(Eq::PN_RESONANCE, "1");
        const WaveFn a = SineWave(440.0, 0.001), b = SineWave(880.0, 0.001);
        const WaveFn in = [a, b](uint32_t t) { return a(t) + b(t); };
        rig.Drive(Eq::PN_SIGNAL)->Stream(0, in);
        auto drive = [&rig](int pin, const float (&v)[2], bool streams) {
            SignalSource* source = rig.Drive(pin);
            if (streams)
                source->Stream(0, [v0 = v[0], v1 = v[1]](uint32_t t) { return t < kSwitch ? v0 : v1; });
            else if (v[0] == v[1])
                source->Hold(0, v[0]);  // one state change only
            else
                source->Hold(0, v[0])->Hold(kSwitch, v[1]);
        };
        drive(Eq::PN_PITCH, c.pitch, c.pitch_streams);
        drive(Eq::PN_BOOST_CUT, c.boost, c.boost_streams);
        const auto& out = rig.RunTo(2 * kSwitch);
        EXPECT_NEAR(Db(std::abs(ResponseAt(out, in, kSwitch / 2, kSwitch / 2, c.hz[0]))), c.db[0], 0.1);
        EXPECT_NEAR(Db(std::abs(ResponseAt(out, in, kSwitch * 3 / 2, kSwitch / 2, c.hz[1]))), c.db[1], 0.1);
    }
}

// "Resonance" is the bandwidth in octaves between the points where the gain
// in dB is half the peak's.
TEST(ParametricEq, ResonanceIsTheBandwidthInOctaves) {
    for (const float octaves : {1.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(octaves);
        FilterRig<Eq> rig;
        rig.Set(Eq::PN_BOOST_CUT, "4");
        const WaveFn in = SineWave(660.0, 0.001);
        rig.Drive(Eq::PN_SIGNAL)->Stream(0, in);
        rig.Set(Eq::PN_RESONANCE, std::to_string(octaves));
        const auto& out = rig.RunTo(48000 * 2);
        const Eq::coefficients c = rig.unit->Coefficients(0.5f, octaves / 10.0f, 0.4f);
        auto db_at = [&](double hz) { return Db(std::abs(SectionResponse(c, 2.0 * std::numbers::pi * hz / kFilterRate))); };
        // The unit runs these coefficients.
        EXPECT_NEAR(Db(std::abs(ResponseAt(out, in, 48000, 48000, 660.0))), db_at(660.0), 0.02);
        auto half_point = [&](double lo, double hi) {
            const bool rising = db_at(lo) < db_at(hi);
            for (int i = 0; i < 60; ++i) {
                const double mid = std::sqrt(lo * hi);
                ((db_at(mid) < 20.0) == rising ? lo : hi) = mid;
            }
            return lo;
        };
        const double below = half_point(20.0, 440.0);
        const double above = half_point(440.0, 20000.0);
        EXPECT_NEAR(std::log2(above / below), octaves, 0.02 * octaves);
    }
}

// Settings the section cannot run with as they stand: a centre at or below
// 0 Hz (alpha NaN), at or above half the rate (unstable), a bandwidth at or
// below 0 (a0 can reach 0 or the poles leave the circle), a gain far beyond
// +-10 V. The centre is kept within (0, 0.49 x rate), the bandwidth above 0
// and the gain within +-10 V: the output stays finite and bounded.
TEST(ParametricEq, OutOfRangeSettingsGiveAStableSection) {
    struct Case {
        std::string name;
        const char* scale;
        const char* pitch;
        const char* resonance;
        const char* boost;
    };
    const std::vector<Case> cases = {
        {"1 V/kHz at 0 V", "1", "0", "1", "2"},
        {"1 V/kHz below 0 V", "1", "-3", "1", "2"},
        {"1 V/kHz beyond half the rate", "1", "30", "1", "2"},
        {"1 V/oct far above the rate", "0", "14", "1", "2"},
        {"negative resonance", "0", "5", "-5", "4"},
        {"zero resonance", "0", "5", "0", "4"},
        {"boost far beyond 10 V", "0", "5", "1", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRig<Eq> rig;
        rig.Set(Eq::PN_FREQ_SCALE, c.scale);
        rig.Set(Eq::PN_PITCH, c.pitch);
        rig.Set(Eq::PN_RESONANCE, c.resonance);
        rig.Set(Eq::PN_BOOST_CUT, c.boost);
        rig.Drive(Eq::PN_SIGNAL)->Stream(0, NoiseWave(0.01));
        const auto& out = rig.RunTo(48000 + 4800);
        float worst = 0.0f;
        for (const float y : out) worst = std::isfinite(y) ? std::max(worst, std::fabs(y)) : kInf;
        EXPECT_LT(worst, 100.0f);
    }
}

// Beyond +-10 V "Boost/Cut" is held at +-10 V (+-100 dB at the centre).
TEST(ParametricEq, BoostIsHeldWithinTenVolts) {
    FilterRig<Eq> rig;
    rig.RunTo(96);
    for (const float g : {1.0f, -1.0f}) {
        const Eq::coefficients at_limit = rig.unit->Coefficients(0.5f, 0.1f, g);
        const Eq::coefficients beyond = rig.unit->Coefficients(0.5f, 0.1f, 4.0f * g);
        EXPECT_EQ(beyond.b0, at_limit.b0);
        EXPECT_EQ(beyond.a2, at_limit.a2);
    }
}

// With a static input the equaliser settles at the first check (one second
// after the last "Signal" change), holding the input value.
TEST(ParametricEq, SettlesAtTheFirstCheckWithAStaticInput) {
    FilterRig<Eq> rig;
    rig.Set(Eq::PN_BOOST_CUT, "3");
    rig.Drive(Eq::PN_SIGNAL)->Stream(0, SineWave(300.0, 0.3))->Hold(30000, 0.2f);
    const auto& out = rig.RunTo(78000 + 20000);
    EXPECT_NE(out[77999], 0.2f);
    for (uint32_t t = 78000; t < out.size(); ++t) ASSERT_EQ(out[t], 0.2f) << t;
    EXPECT_FALSE(rig.Listed());
    EXPECT_EQ(rig.States().back().state, ST_STOP);
}

// An input sample that is not finite reaches every state; the check clears
// them all (not only the held value and x1), so a streaming input is heard
// again from the next check on.
TEST(ParametricEq, CheckClearsEveryNonFiniteState) {
    for (const float bad : {kNaN, kInf}) {
        SCOPED_TRACE(bad);
        FilterRig<Eq> rig;
        rig.Set(Eq::PN_BOOST_CUT, "3");
        const WaveFn noise = NoiseWave();
        rig.Drive(Eq::PN_SIGNAL)->Stream(0, [=](uint32_t t) { return t == 1000 ? bad : noise(t); });
        const auto& out = rig.RunTo(3 * 48000);
        EXPECT_FALSE(std::isfinite(out[47000]));
        for (uint32_t t = 48000 + 2; t < out.size(); ++t) ASSERT_TRUE(std::isfinite(out[t])) << t;
    }
}

TEST(ParametricEq, ListsItsPins) {
    std::unique_ptr<ug_base> unit(Eq::CreateInstance());
    std::vector<InterfaceObject> pins;
    unit->ListInterface(pins);
    ASSERT_EQ(pins.size(), 7u);
    const char* names[] = {"Signal", "Pitch", "Resonance", "Output", "Mode", "Boost/Cut", "Freq Scale"};
    const int32_t flags[] = {IOF_NO_POLY, 0x1, 0x1, 0, 0, 0x1, 0};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(pins[i].GetName(), names[i]);
        EXPECT_EQ(pins[i].GetFlags(), flags[i]);
    }
}

}  // namespace

namespace {

}  // namespace

// The per-sample routine's coefficients (lane functions for exp2, sin,
// cos, sinh and the power) agree with the library formula's to within 1e-6
// on a table of controls that takes in the ends of every pin, at both
// frequency scales and every lane width.
TEST(ParametricEq, StreamingCoefficientsMatchTheFormulaAtEveryPinsEnds) {
    const float big = 1e30f, inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    for (const char* scale : {"0", "1"})
    for (const filters::lane_width lanes : EachLaneWidth()) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", lanes " << static_cast<int>(lanes));
        FilterRig<Eq> rig;
        rig.unit->SetLanes(lanes);
        ASSERT_EQ(rig.unit->Lanes(), lanes);
        rig.Set(Eq::PN_FREQ_SCALE, scale);
        rig.RunTo(64);
        int checked = 0;
        for (float pitch : {-big, -1.0f, -0.5f, -0.0001f, 0.0f, 0.0001f, 0.1f, 0.37f, 0.5f, 0.8f, 0.95f, 1.0f, 2.0f, big,
                            inf, nan}) {
            for (float bandwidth : {-big, 0.0f, 0.001f, 0.05f, 0.1f, 0.5f, 1.0f, 10.0f, big}) {
                for (float gain : {-big, -1.0f, -0.4f, 0.0f, 0.0001f, 0.4f, 1.0f, big}) {
                    const Eq::coefficients want = rig.unit->Coefficients(pitch, bandwidth, gain);
                    const Eq::coefficients got = rig.unit->StreamingCoefficients(pitch, bandwidth, gain);
                    const float w[] = {want.b0, want.b1, want.b2, want.a1, want.a2};
                    const float g[] = {got.b0, got.b1, got.b2, got.a1, got.a2};
                    for (int k = 0; k < 5; ++k) {
                        if (std::isnan(w[k])) {
                            ASSERT_TRUE(std::isnan(g[k])) << pitch << " " << bandwidth << " " << gain << " #" << k;
                            continue;
                        }
                        ASSERT_NEAR(g[k], w[k], 1e-6 * std::max(1.0f, std::fabs(w[k])))
                            << pitch << " " << bandwidth << " " << gain << " #" << k;
                    }
                    ++checked;
                }
            }
        }
        EXPECT_EQ(checked, 16 * 9 * 8);
    }
}

// Every lane width computes the same coefficients for runs of any length
// (the last group of a run is padded) and with a gain that changes from one
// sample to the next or stays: bit for bit between the widths whose
// polynomial steps round once (AVX2 and AVX-512), within a unit in the last
// place of a float between those and SSE2's.
TEST(ParametricEq, EveryLaneWidthGivesTheSameCoefficients) {
    constexpr int kLength = 203;
    std::vector<float> pitch(kLength), bandwidth(kLength), gain(kLength);
    for (int i = 0; i < kLength; ++i) {
        pitch[i] = static_cast<float>(-0.2 + 1.4 * NoiseWave(0.5)(static_cast<uint32_t>(i)) + 0.7);
        bandwidth[i] = i % 17 == 0 ? 0.0f : static_cast<float>(0.3 + NoiseWave(0.3)(static_cast<uint32_t>(i + 999)));
        gain[i] = i < 100 ? 0.3f : static_cast<float>(NoiseWave(1.2)(static_cast<uint32_t>(i + 77)));
    }
    auto ulps = [](float a, float b) {
        int32_t ia, ib;
        std::memcpy(&ia, &a, sizeof ia);
        std::memcpy(&ib, &b, sizeof ib);
        return std::abs(static_cast<int64_t>(ia) - ib);
    };
    for (const char* scale : {"0", "1"}) {
        std::vector<std::vector<Eq::coefficients>> results;
        for (const filters::lane_width lanes : EachLaneWidth()) {
            FilterRig<Eq> rig;
            rig.unit->SetLanes(lanes);
            rig.Set(Eq::PN_FREQ_SCALE, scale);
            rig.RunTo(64);
            for (const int n : {kLength, 1, 7, 9, 64}) {
                std::vector<Eq::coefficients> c(static_cast<size_t>(n));
                rig.unit->StreamingCoefficients(pitch.data(), bandwidth.data(), gain.data(), n, c.data());
                results.push_back(c);
            }
        }
        for (size_t r = 5; r < results.size(); ++r) {
            // Results 5.. are AVX2's then AVX-512's: each against the first
            // fused (bits) or against SSE2's (a unit in the last place).
            const bool fused_pair = r >= 10;
            const auto& want = results[(fused_pair ? 5 : 0) + r % 5];
            for (size_t i = 0; i < want.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << ", result " << r << ", sample " << i);
                const Eq::coefficients& got = results[r][i];
                if (fused_pair) {
                    EXPECT_EQ(std::memcmp(&got, &want[i], sizeof got), 0);
                } else {
                    EXPECT_LE(ulps(got.b0, want[i].b0), 1);
                    EXPECT_LE(ulps(got.b1, want[i].b1), 1);
                    EXPECT_LE(ulps(got.b2, want[i].b2), 1);
                    EXPECT_LE(ulps(got.a2, want[i].a2), 1);
                }
            }
        }
        // A run's first samples are those of a shorter run.
        for (size_t i = 0; i < 64; ++i) EXPECT_EQ(std::memcmp(&results[0][i], &results[4][i], sizeof results[0][i]), 0);
    }
}

// The streamed output is, bit for bit, the section run sample by sample in
// single precision (b0 x0 + b1 x1 + b2 x2 - a1 y1 - a2 y2, left to right) on
// the per-sample coefficients, whatever the lengths of the stretches the
// engine hands the unit (the input history carried across them).
TEST(ParametricEq, StreamedOutputIsTheSectionOnTheStreamingCoefficients) {
    constexpr uint32_t kLength = 1500;
    const WaveFn in = NoiseWave(0.5);
    auto pitch = [](uint32_t t) { return static_cast<float>(0.5 + 0.45 * std::sin(0.013 * t)); };
    auto bandwidth = [](uint32_t t) { return static_cast<float>(0.2 + 0.15 * std::sin(0.007 * t)); };
    auto gain = [](uint32_t t) { return t < 700 ? 0.6f : static_cast<float>(-0.8 * std::sin(0.002 * t)); };
    std::vector<float> p(kLength), b(kLength), g(kLength);
    for (uint32_t t = 0; t < kLength; ++t) {
        p[t] = pitch(t);
        b[t] = bandwidth(t);
        g[t] = gain(t);
    }
    for (const filters::lane_width lanes : EachLaneWidth()) {
        for (const int host_block : {96, 37, 5, 1}) {
            SCOPED_TRACE(testing::Message() << "lanes " << static_cast<int>(lanes) << ", block " << host_block);
            FilterRig<Eq> rig(kFilterRate, host_block);
            rig.unit->SetLanes(lanes);
            rig.Drive(Eq::PN_SIGNAL)->Stream(0, in);
            rig.Drive(Eq::PN_PITCH)->Stream(0, pitch);
            rig.Drive(Eq::PN_RESONANCE)->Stream(0, bandwidth);
            rig.Drive(Eq::PN_BOOST_CUT)->Stream(0, gain);
            const auto& out = rig.RunTo(kLength);
            std::vector<Eq::coefficients> c(kLength);
            rig.unit->StreamingCoefficients(p.data(), b.data(), g.data(), static_cast<int>(kLength), c.data());
            float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (uint32_t t = 0; t < kLength; ++t) {
                const float x = in(t);
                const float y = c[t].b0 * x + c[t].b1 * x1 + c[t].b2 * x2 - c[t].a1 * y1 - c[t].a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                ASSERT_EQ(std::memcmp(&out[t], &y, sizeof y), 0) << "sample " << t << ": " << out[t] << " " << y;
            }
        }
    }
}

namespace {

// The coefficients in double precision, as the formula gives them before
// they are stored as floats (with the unit's clamps of the controls).
struct DoubleSection {
    double b0, b1, b2, a1, a2;
};
DoubleSection DoubleCoefficients(bool khz, float pitch, float bandwidth, float gain) {
    auto finite = [](float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; };
    const double sr = kFilterRate;
    double hz = khz ? finite(pitch) * 10000.0 : 440.0 * std::exp2(10.0 * finite(pitch) - 5.0);
    hz = std::clamp(hz, Eq::kMinNormalisedFrequency * sr, Eq::kMaxNormalisedFrequency * sr);
    const double octaves = std::max(10.0 * finite(bandwidth), Eq::kMinBandwidth);
    const double a = std::pow(10.0, std::clamp(finite(gain), -1.0, 1.0) * 2.5);
    const double w0 = 2.0 * 3.1415927 * hz / sr;
    const double sn = std::sin(w0);
    const double alpha = sn * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / sn);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos(w0) / a0,
            (1.0 - alpha / a) / a0};
}

struct StreamCase {
    std::string name;
    bool khz;
    std::function<float(uint32_t)> pitch, bandwidth, gain;
};

}  // namespace

// The streamed section sample by sample against the formula computed in
// double precision throughout (coefficients and section), on pins held at
// their ends and on fast and slow sweeps: within 1e-6 of the peak, or,
// where even the section written as specified (the library's double
// coefficients stored as floats, the section in single precision) cannot
// be that close (poles near z = 1: a centre near 0 Hz, a narrow band, a
// deep cut), no further than 1.5 times that. At every lane width.
TEST(ParametricEq, StreamedOutputFollowsTheDoublePrecisionFormula) {
    constexpr uint32_t kLength = 6000;
    auto held = [](float v) { return [v](uint32_t) { return v; }; };
    auto sweep = [](double lo, double hi, double hz) {
        return [=](uint32_t t) {
            return static_cast<float>(lo + (hi - lo) * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * hz * t / kFilterRate)));
        };
    };
    std::vector<StreamCase> cases;
    for (const float pitch : {-3.0f, 0.0f, 0.5f, 1.0f, 1.5f})
        for (const float bandwidth : {-1.0f, 0.001f, 0.1f, 1.0f})
            for (const float gain : {-1.0f, 0.0f, 0.4f, 1.0f})
                cases.push_back({testing::PrintToString(pitch) + "/" + testing::PrintToString(bandwidth) + "/" +
                                     testing::PrintToString(gain),
                                 false, held(pitch), held(bandwidth), held(gain)});
    cases.push_back({"slow sweep", false, sweep(0.3, 0.7, 0.5), held(0.3f), held(0.3f)});
    cases.push_back({"fast sweep, narrow band", false, sweep(0.0, 1.0, 1500.0), held(0.02f), held(0.8f)});
    cases.push_back({"fast sweep of every control", false, sweep(-0.2, 1.2, 700.0), sweep(0.0, 1.0, 310.0),
                     sweep(-1.0, 1.0, 1100.0)});
    cases.push_back({"1 V/kHz sweep across 0 Hz and beyond half the rate", true, sweep(-0.5, 3.0, 40.0), held(0.1f),
                     held(-0.6f)});
    cases.push_back({"1 V/kHz at its ends", true, held(0.0f), held(0.001f), held(1.0f)});
    const WaveFn in = NoiseWave(0.5);
    for (const filters::lane_width lanes : EachLaneWidth()) {
        for (const StreamCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", lanes " << static_cast<int>(lanes));
            FilterRig<Eq> rig;
            rig.unit->SetLanes(lanes);
            rig.Set(Eq::PN_FREQ_SCALE, c.khz ? "1" : "0");
            rig.Drive(Eq::PN_SIGNAL)->Stream(0, in);
            rig.Drive(Eq::PN_PITCH)->Stream(0, c.pitch);
            rig.Drive(Eq::PN_RESONANCE)->Stream(0, c.bandwidth);
            rig.Drive(Eq::PN_BOOST_CUT)->Stream(0, c.gain);
            const auto& out = rig.RunTo(kLength);
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // the double section
            float fx1 = 0, fx2 = 0, fy1 = 0, fy2 = 0;  // the specified one
            double peak = 0.0, unit_worst = 0.0, steps_worst = 0.0;
            for (uint32_t t = 0; t < kLength; ++t) {
                const float x = in(t);
                const DoubleSection d = DoubleCoefficients(c.khz, c.pitch(t), c.bandwidth(t), c.gain(t));
                const double y = d.b0 * x + d.b1 * x1 + d.b2 * x2 - d.a1 * y1 - d.a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                const Eq::coefficients f = rig.unit->Coefficients(c.pitch(t), c.bandwidth(t), c.gain(t));
                const float fy = f.b0 * x + f.b1 * fx1 + f.b2 * fx2 - f.a1 * fy1 - f.a2 * fy2;
                fx2 = fx1;
                fx1 = x;
                fy2 = fy1;
                fy1 = fy;
                peak = std::max(peak, std::fabs(y));
                unit_worst = std::max(unit_worst, std::fabs(out[t] - y));
                steps_worst = std::max(steps_worst, std::fabs(fy - y));
            }
            ASSERT_TRUE(std::isfinite(peak));
            EXPECT_LE(unit_worst, std::max(1e-6 * peak, 1.5 * steps_worst)) << "peak " << peak << ", steps " << steps_worst;
        }
    }
}
