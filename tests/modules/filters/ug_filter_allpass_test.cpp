#include "modules/filters/ug_filter_allpass.h"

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
#include <utility>
#include <vector>

#include "engine/registry/lookup_table.h"
#include "tests/modules/filters/filter_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

using AllPass = ug_filter_allpass;
const double kPi = static_cast<double>(3.1415927f);

// The section's response at w radians per sample.
std::complex<double> SectionResponse(double c1, double c2, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    return (c2 - c1 * z1 + z1 * z1) / (1.0 - c1 * z1 + c2 * z1 * z1);
}

// Magnitude 1 at every frequency, and the phase of the pole pair R =
// exp(-pi fn w), angle 2 pi fn that the tables or formulas place. The phase
// passes -180 degrees where cos(w) = c1 / (1 + c2): at the centre for a
// narrow band, above it as the band widens.
TEST(AllPassFilter, FlatMagnitudeAndHalfATurnNearTheCentre) {
    struct Case {
        std::string name;
        const char* scale;
        float pitch;
        float resonance;
        double centre_hz;
        double width;
    };
    const std::vector<Case> cases = {
        {"5 V, 5 V resonance", "0", 0.5f, 0.5f, 440.0, 1.25},
        {"7 V, 0 V resonance (narrowest)", "0", 0.7f, 0.0f, 440.0 * 4.0, 0.5},
        {"5 V, 2 V resonance", "0", 0.5f, 0.2f, 440.0, 0.8},
        {"1 V/kHz: 2 V, 10 V resonance", "1", 0.2f, 1.0f, 2000.0, 2.0},
        {"-0.5 V takes the formulas", "0", -0.05f, 1.0f, 440.0 * std::exp2(-5.5), 2.0},
    };
    for (const Case& c : cases) {
        const double fn = c.centre_hz / kFilterRate;
        const double r = std::exp(-kPi * fn * c.width);
        const double c1 = 2.0 * r * std::cos(2.0 * kPi * fn), c2 = r * r;
        const double half_turn_hz = std::acos(c1 / (1.0 + c2)) / (2.0 * std::numbers::pi) * kFilterRate;
        if (c.width == 0.5) {
            EXPECT_NEAR(half_turn_hz / c.centre_hz, 1.0, 0.05);
        }
        for (const bool streams : {false, true}) {
            SCOPED_TRACE(c.name + (streams ? ", streaming pitch" : ", static pitch"));
            for (const double hz : {0.25 * c.centre_hz, c.centre_hz, half_turn_hz, 3.0 * c.centre_hz}) {
                // At least 20 periods, so the sine's negative-frequency image
                // does not leak into the measurement.
                const size_t n = std::max<size_t>(48000, static_cast<size_t>(20.0 * kFilterRate / hz));
                FilterRig<AllPass> rig;
                rig.Set(AllPass::PN_FREQ_SCALE, c.scale);
                rig.Set(AllPass::PN_RESONANCE, std::to_string(c.resonance * 10.0f));
                const WaveFn in = SineWave(hz, 0.5);
                rig.Drive(AllPass::PN_SIGNAL)->Stream(0, in);
                const float p = c.pitch;
                if (streams)
                    rig.Drive(AllPass::PN_PITCH)->Stream(0, [p](uint32_t) { return p; });
                else
                    rig.Drive(AllPass::PN_PITCH)->Hold(0, p);
                const auto& out = rig.RunTo(2 * n);
                const std::complex<double> h = ResponseAt(out, in, n, n, hz);
                const std::complex<double> expected = SectionResponse(c1, c2, 2.0 * std::numbers::pi * hz / kFilterRate);
                SCOPED_TRACE(hz);
                EXPECT_NEAR(std::abs(h), 1.0, fn < 1e-3 ? 5e-3 : 1e-3);
                // The tables' linear interpolation, and single precision near
                // 0 Hz, move the poles a little.
                EXPECT_NEAR(std::arg(h / expected) * 180.0 / std::numbers::pi, 0.0, fn < 1e-3 ? 4.0 : 2.0);
                if (hz == half_turn_hz) {
                    EXPECT_NEAR(std::abs(std::arg(h)) * 180.0 / std::numbers::pi, 180.0, fn < 1e-3 ? 4.0 : 2.0);
                }
            }
        }
    }
}

// The relative width w = 1.5 r + 0.5 within 0.5..4, r the "Resonance" value
// in signal units (1.0 = 10 V), so 2.33 V gives 0.85 and w reaches 4 only at
// 33 V: R^2 = c2 = exp(-2 pi fn w).
TEST(AllPassFilter, ResonanceSetsTheWidth) {
    struct Case {
        float volts;
        double width;
    };
    const std::vector<Case> cases = {{0.0f, 0.5},  {1.0f, 0.65},  {2.33f, 0.8495}, {5.0f, 1.25},
                                     {10.0f, 2.0}, {23.0f, 3.95}, {30.0f, 4.0},     {-2.0f, 0.5}};
    FilterRig<AllPass> rig;
    rig.RunTo(96);
    const double fn = 440.0 / kFilterRate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        const auto k = rig.unit->Coefficients(0.5f, c.volts / 10.0f);
        EXPECT_NEAR(-std::log(k.c2) / (2.0 * kPi * fn), c.width, 2e-3 * c.width);
        EXPECT_NEAR(k.c1, 2.0 * std::exp(-kPi * fn * c.width) * std::cos(2.0 * kPi * fn), 2e-4);
    }
}

// A centre at 0 Hz (1 V/kHz at or below 0 V) would put a double pole on
// z = 1 (c1 = 2, c2 = 1): the states would grow without bound and the
// output turn to noise, then to NaN. The centre is kept above a floor and
// the poles inside the circle: the output stays the input's size.
TEST(AllPassFilter, CentreAtZeroHertzStaysBounded) {
    for (const float pitch : {0.0f, -0.2f}) {
        for (const bool streams : {false, true}) {
            SCOPED_TRACE(std::to_string(pitch) + (streams ? " streaming" : " static"));
            FilterRig<AllPass> rig;
            rig.Set(AllPass::PN_FREQ_SCALE, "1");
            rig.Drive(AllPass::PN_SIGNAL)->Stream(0, [](uint32_t t) { return 0.5f + NoiseWave(0.2)(t); });
            if (streams)
                rig.Drive(AllPass::PN_PITCH)->Stream(0, [pitch](uint32_t) { return pitch; });
            else
                rig.Drive(AllPass::PN_PITCH)->Hold(0, pitch);
            const auto& out = rig.RunTo(5 * 48000);
            for (uint32_t t = 0; t < out.size(); ++t) ASSERT_LT(std::fabs(out[t]), 2.0f) << t;
            const auto k = rig.unit->Coefficients(pitch, 0.5f);
            EXPECT_LT(k.c2, 1.0f);
            EXPECT_LT(static_cast<double>(k.c1), 1.0 + static_cast<double>(k.c2));
        }
    }
}

// Once a second, from its first input change on, a check clears states that
// are not finite; the all-pass never settles or sleeps.
TEST(AllPassFilter, ClearsNonFiniteStatesOnceASecondAndNeverSleeps) {
    FilterRig<AllPass> rig;
    rig.Drive(AllPass::PN_SIGNAL)->Stream(0, [](uint32_t t) { return t == 1000 ? kNaN : 0.0f; })->Hold(20000, 0.25f);
    const auto& out = rig.RunTo(3 * 48000);
    EXPECT_TRUE(std::isnan(out[47000]));
    for (uint32_t t = 48000; t < out.size(); ++t) ASSERT_TRUE(std::isfinite(out[t])) << t;
    EXPECT_NEAR(out.back(), 0.25f, 1e-6);
    EXPECT_TRUE(rig.Listed());
}

TEST(AllPassFilter, ListsItsPins) {
    std::unique_ptr<ug_base> unit(AllPass::CreateInstance());
    std::vector<InterfaceObject> pins;
    unit->ListInterface(pins);
    ASSERT_EQ(pins.size(), 5u);
    const char* names[] = {"Signal", "Pitch", "Resonance", "Output", "Freq Scale"};
    const int32_t flags[] = {IOF_NO_POLY, 0x1, 0x1, 0, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pins[i].GetName(), names[i]);
        EXPECT_EQ(pins[i].GetFlags(), flags[i]);
    }
    EXPECT_EQ(pins[2].GetNotes(), "Controls the rollover frequency band width");
    EXPECT_EQ(pins[2].GetDefault(), "5");
}

}  // namespace

namespace {

struct RecursionCase {
    std::string name;
    const char* scale;
    std::function<float(uint32_t)> pitch, resonance;
};

}  // namespace

// Sample for sample the section follows its recursion computed in double
// precision from the single-precision coefficients of each sample's
// controls (the library's formula), as closely as the recursion written in
// single precision step by step (p = c1 s1, d = p + x - s2 c2, y = s2 +
// c2 d - p) does: near 0 Hz and with a narrow band the poles sit close to
// z = 1 and amplify any rounding of the states, so that bound is far above
// a unit in the last place there, and below 1e-7 elsewhere. With a held
// pitch, a streaming one at each pin's ends and sweeps fast and slow (the
// per-sample routine's coefficients, computed several samples at once, at
// every lane width).
TEST(AllPassFilter, FollowsTheDoublePrecisionRecursionAsCloselyAsSinglePrecisionSteps) {
    auto held = [](float v) { return [v](uint32_t) { return v; }; };
    auto sweep = [](double lo, double hi, double hz) {
        return [=](uint32_t t) {
            return static_cast<float>(lo + (hi - lo) * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * hz * t / kFilterRate)));
        };
    };
    std::vector<RecursionCase> cases;
    const std::pair<const char*, std::pair<float, float>> ends[] = {
        {"0", {0.5f, 0.5f}}, {"0", {0.0f, 0.0f}},  {"0", {1.0f, 0.0f}},  {"0", {1.0f, 3.4f}},  {"0", {-0.3f, 0.0f}},
        {"1", {0.0f, 0.0f}}, {"1", {1.0f, 1.0f}},  {"0", {0.25f, -1.0f}}, {"0", {2.0f, 0.5f}}, {"0", {-1e30f, 0.5f}},
        {"1", {-0.2f, 0.3f}}, {"0", {1e30f, 1e30f}}};
    for (const auto& [scale, controls] : ends)
        cases.push_back({testing::PrintToString(controls.first) + "/" + testing::PrintToString(controls.second), scale,
                         held(controls.first), held(controls.second)});
    cases.push_back({"slow sweep", "0", sweep(0.3, 0.7, 0.5), held(0.3f)});
    cases.push_back({"fast sweep across 0 V", "0", sweep(-0.3, 1.1, 1200.0), sweep(0.0, 2.5, 300.0)});
    cases.push_back({"1 V/kHz sweep across 0 Hz", "1", sweep(-0.2, 2.6, 900.0), held(0.1f)});
    const WaveFn in = NoiseWave(0.5);
    for (const filters::lane_width lanes : EachLaneWidth()) {
        for (const RecursionCase& c : cases) {
            for (const bool streams : {false, true}) {
                if (!streams && c.name.find("sweep") != std::string::npos) continue;
                SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << c.name << ", lanes "
                                                << static_cast<int>(lanes) << (streams ? ", streaming" : ", held"));
                FilterRig<AllPass> rig;
                rig.unit->SetLanes(lanes);
                rig.Set(AllPass::PN_FREQ_SCALE, c.scale);
                rig.Drive(AllPass::PN_SIGNAL)->Stream(0, in);
                if (streams) {
                    rig.Drive(AllPass::PN_PITCH)->Stream(0, c.pitch);
                    rig.Drive(AllPass::PN_RESONANCE)->Stream(0, c.resonance);
                } else {
                    rig.Drive(AllPass::PN_PITCH)->Hold(0, c.pitch(0));
                    rig.Set(AllPass::PN_RESONANCE, std::to_string(c.resonance(0) * 10.0f));
                }
                const auto& out = rig.RunTo(20000);
                double s1 = 0.0, s2 = 0.0, unit_worst = 0.0, steps_worst = 0.0;
                float f1 = 0.0f, f2 = 0.0f;
                for (uint32_t t = 0; t < out.size(); ++t) {
                    const auto k = rig.unit->Coefficients(c.pitch(t), c.resonance(t));
                    const double c1 = k.c1, c2 = k.c2;
                    const double x = in(t);
                    const double q = c1 * s1;
                    const double d = q + x - s2 * c2;
                    const double y = s2 + c2 * d - q;
                    s2 = s1;
                    s1 = d;
                    const float fq = k.c1 * f1;
                    const float fd = fq + in(t) - f2 * k.c2;
                    const float fy = f2 + k.c2 * fd - fq;
                    f2 = f1;
                    f1 = fd;
                    unit_worst = std::max(unit_worst, std::fabs(out[t] - y));
                    steps_worst = std::max(steps_worst, std::fabs(fy - y));
                }
                EXPECT_LE(unit_worst, 1.5 * steps_worst + 1e-7);
            }
        }
    }
}

// The per-sample routine's coefficients are the library formula's at the
// ends of every pin (its exponential is rounded as the library's), and the
// same bits at every lane width for runs of any length.
TEST(AllPassFilter, StreamingCoefficientsAreTheFormulasAtEveryWidth) {
    const float big = 1e30f, inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    std::vector<float> pitch, resonance;
    for (const float p : {-big, -1.0f, -0.5f, -0.0001f, -0.0f, 0.0f, 0.0001f, 0.1f, 0.37f, 0.5f, 0.8f, 1.0f, 1.3f,
                          2.0f, big, inf, -inf, nan})
        for (const float r : {-big, -1.0f, 0.0f, 0.233f, 0.5f, 1.0f, 2.33f, 10.0f, big, nan}) {
            pitch.push_back(p);
            resonance.push_back(r);
        }
    for (uint32_t t = 0; t < 2000; ++t) {  // a fine sweep of the pitch
        pitch.push_back(static_cast<float>(-0.6 + 1.8 * t / 2000.0));
        resonance.push_back(static_cast<float>(0.05 * (t % 40)));
    }
    for (const char* scale : {"0", "1"}) {
        std::vector<std::vector<AllPass::coefficients>> results;
        for (const filters::lane_width lanes : EachLaneWidth()) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", lanes " << static_cast<int>(lanes));
            FilterRig<AllPass> rig;
            rig.unit->SetLanes(lanes);
            ASSERT_EQ(rig.unit->Lanes(), lanes);
            rig.Set(AllPass::PN_FREQ_SCALE, scale);
            rig.RunTo(64);
            for (const size_t n : {pitch.size(), size_t{1}, size_t{7}, size_t{9}}) {
                std::vector<AllPass::coefficients> c(n);
                rig.unit->StreamingCoefficients(pitch.data(), resonance.data(), static_cast<int>(n), c.data());
                results.push_back(c);
            }
            const auto& all = results[results.size() - 4];
            for (size_t i = 0; i < pitch.size(); ++i) {
                const auto want = rig.unit->Coefficients(pitch[i], resonance[i]);
                ASSERT_EQ(all[i].c1, want.c1) << pitch[i] << " " << resonance[i];
                ASSERT_EQ(all[i].c2, want.c2) << pitch[i] << " " << resonance[i];
            }
        }
        for (size_t r = 4; r < results.size(); ++r)
            for (size_t i = 0; i < results[r].size(); ++i) {
                ASSERT_EQ(std::memcmp(&results[r][i], &results[r % 4][i], sizeof results[r][i]), 0) << r << " " << i;
            }
    }
}
