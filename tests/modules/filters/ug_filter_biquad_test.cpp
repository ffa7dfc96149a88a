#include "modules/filters/ug_filter_biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/registry/lookup_table.h"
#include "tests/modules/filters/filter_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

using Ladder = ug_filter_biquad;

struct Model {
    double k, p, feedback;
};
// The stage and feedback coefficients for a cutoff and a resonance value.
Model ModelFor(double hz, double resonance, double rate = kFilterRate) {
    const double fn = 2.0 * std::min(hz, 0.5 * rate) / rate;
    const double k = 3.6 * fn - 1.6 * fn * fn - 1.0;
    const double p = (k + 1.0) * 0.5;
    return {k, p, resonance * std::exp((1.0 - p) * 1.386249)};
}
// The ladder's small-signal response: four stages p (1 + z^-1) / (1 + k
// z^-1), the last one's previous output fed back to the input.
std::complex<double> LadderResponse(const Model& m, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> g = m.p * (1.0 + z1) / (1.0 + m.k * z1);
    const std::complex<double> g4 = g * g * g * g;
    return g4 / (1.0 + m.feedback * z1 * g4);
}

// Small sines (the clip is then linear to 1e-5) against the model, at the
// cutoff and an octave either side, for both scales and three resonances.
TEST(LadderFilter, ResponseFollowsCutoffAndResonance) {
    struct Case {
        std::string name;
        const char* scale;
        float pitch;
        double cutoff_hz;
    };
    const std::vector<Case> cases = {
        {"5 V is 440 Hz", "0", 0.5f, 440.0},
        {"7.5 V reads table entry 384", "0", 0.75f, 440.0 * std::exp2(2.5)},
        {"-1 V takes the formulas", "0", -0.1f, 440.0 * std::exp2(-6.0)},
        {"1 V/kHz: 1 V is 1 kHz", "1", 0.1f, 1000.0},
    };
    for (const Case& c : cases) {
        for (const float resonance : {0.0f, 0.5f, 0.9f}) {
            for (const bool streams : {false, true}) {
                const Model m = ModelFor(c.cutoff_hz, resonance);
                for (const double ratio : {0.5, 1.0, 2.0}) {
                    const double hz = c.cutoff_hz * ratio;
                    SCOPED_TRACE(c.name + ", resonance " + std::to_string(resonance) + (streams ? ", streaming" : "") +
                                 " at " + std::to_string(hz) + " Hz");
                    FilterRig<Ladder> rig;
                    rig.Set(Ladder::PN_FREQ_SCALE, c.scale);
                    rig.Set(Ladder::PN_RESONANCE, std::to_string(resonance * 10.0f));
                    const WaveFn in = SineWave(hz, 0.01);
                    rig.Drive(Ladder::PN_SIGNAL)->Stream(0, in);
                    const float p = c.pitch;
                    if (streams)
                        rig.Drive(Ladder::PN_PITCH)->Stream(0, [p](uint32_t) { return p; });
                    else
                        rig.Drive(Ladder::PN_PITCH)->Hold(0, p);
                    const size_t n = std::max<size_t>(48000, static_cast<size_t>(20.0 * kFilterRate / hz));
                    const auto& out = rig.RunTo(3 * n);
                    const double gain = std::abs(ResponseAt(out, in, 2 * n, n, hz));
                    const double expected = std::abs(LadderResponse(m, 2.0 * std::numbers::pi * hz / kFilterRate));
                    // Single precision moves a cutoff near 0 Hz a little.
                    EXPECT_NEAR(gain, expected, (c.cutoff_hz < 20.0 ? 0.03 : 0.01) * expected + 1e-5);
                }
            }
        }
    }
}

// The peak near the cutoff grows with "Resonance".
TEST(LadderFilter, ResonanceRaisesThePeak) {
    double last = 0.0;
    for (const float volts : {0.0f, 2.5f, 5.0f, 7.5f}) {
        SCOPED_TRACE(volts);
        FilterRig<Ladder> rig;
        rig.Set(Ladder::PN_RESONANCE, std::to_string(volts));
        const WaveFn in = SineWave(440.0, 0.01);
        rig.Drive(Ladder::PN_SIGNAL)->Stream(0, in);
        const auto& out = rig.RunTo(48000 * 3);
        const double gain = std::abs(ResponseAt(out, in, 96000, 48000, 440.0));
        EXPECT_GT(gain, last * 1.3);
        last = gain;
    }
    EXPECT_GT(last, 1.2);  // 7.5 V
}

// An impulse of height h into a filter at rest reaches the clip as v = p^4 h
// (no feedback yet): the output is v - v^3 / 6, or 0 beyond sqrt 6.
TEST(LadderFilter, ClipInputBeyondRootSixGivesZero) {
    const Model m = ModelFor(14080.0, 0.0);
    const double p4 = std::pow(m.p, 4.0);
    const double root6 = std::sqrt(6.0);
    for (const double v : {1.0, 2.0, 2.4, 2.5, 4.0, -2.0, -2.5, -8.0}) {
        SCOPED_TRACE(v);
        FilterRig<Ladder> rig;
        rig.Set(Ladder::PN_PITCH, "10");
        rig.Set(Ladder::PN_RESONANCE, "0");
        rig.Drive(Ladder::PN_SIGNAL)->Stream(0, ImpulseWave(500, static_cast<float>(v / p4)));
        const auto& out = rig.RunTo(1000);
        EXPECT_EQ(out[499], 0.0f);
        if (std::fabs(v) > root6)
            EXPECT_EQ(out[500], 0.0f);
        else
            EXPECT_NEAR(out[500], v - v * v * v / 6.0, 1e-4);
    }
}

// "Mode" and "Boost/Cut" are listed but not read.
TEST(LadderFilter, ModeAndBoostCutChangeNothing) {
    auto render = [](const char* mode, bool drive_boost) {
        FilterRig<Ladder> rig;
        rig.Set(Ladder::PN_MODE, mode);
        if (drive_boost)
            rig.Drive(Ladder::PN_BOOST_CUT)->Stream(0, SineWave(3.0, 0.8));
        else
            rig.Set(Ladder::PN_BOOST_CUT, "7");
        rig.Drive(Ladder::PN_SIGNAL)->Stream(0, NoiseWave());
        return rig.RunTo(6000);
    };
    const std::vector<float> plain = render("0", false);
    EXPECT_EQ(render("3", true), plain);
    EXPECT_EQ(render("-1", false), plain);
    EXPECT_GT(std::fabs(plain[5000]), 1e-4);
}

// At rest the first three stages agree; the output then steps from the
// ladder's resting value (below the input: the feedback, and the clip's
// bend fed back by the last stage) to the input value itself.
TEST(LadderFilter, SettlesToTheInputValue) {
    for (const float volts : {0.0f, 5.0f}) {
        SCOPED_TRACE(volts);
        FilterRig<Ladder> rig;
        rig.Set(Ladder::PN_RESONANCE, std::to_string(volts));
        rig.Drive(Ladder::PN_SIGNAL)->Stream(0, SineWave(200.0, 0.3))->Hold(20000, 0.3f);
        const auto& out = rig.RunTo(68000 + 20000);
        // At DC stages 1 to 3 pass x = 0.3 - r' y4 unchanged; the last stage
        // feeds back its clipped output: v = (1 + k) x - k y4, y4 = v - v^3 / 6.
        const Model m = ModelFor(440.0, volts / 10.0);
        double lo = 0.0, hi = 0.3;
        for (int i = 0; i < 60; ++i) {
            const double y = 0.5 * (lo + hi);
            const double v = (1.0 + m.k) * (0.3 - m.feedback * y) - m.k * y;
            (v - v * v * v / 6.0 > y ? lo : hi) = y;
        }
        const double resting = lo;
        EXPECT_NEAR(out[67999], resting, 1e-4);
        for (uint32_t t = 68000; t < out.size(); ++t) ASSERT_EQ(out[t], 0.3f) << t;
        EXPECT_TRUE(rig.unit->IsSettled());
        EXPECT_FALSE(rig.Listed());
        EXPECT_EQ(rig.States().back().state, ST_STOP);
    }
}

// A negative 1 V/kHz cutoff would give k < -1 and stages that grow without
// bound: it is 0 Hz, where the stages hold.
TEST(LadderFilter, NegativeKilohertzPitchDoesNotGrow) {
    for (const bool streams : {false, true}) {
        SCOPED_TRACE(streams ? "streaming" : "static");
        FilterRig<Ladder> rig;
        rig.Set(Ladder::PN_FREQ_SCALE, "1");
        rig.Set(Ladder::PN_RESONANCE, "0");
        rig.Drive(Ladder::PN_SIGNAL)->Stream(0, NoiseWave(0.5));
        if (streams)
            rig.Drive(Ladder::PN_PITCH)->Hold(0, 0.1f)->Stream(4800, [](uint32_t t) { return -0.05f - 1e-6f * t; });
        else
            rig.Drive(Ladder::PN_PITCH)->Hold(0, 0.1f)->Hold(4800, -0.3f);
        const auto& out = rig.RunTo(40000);
        for (uint32_t t = 0; t < out.size(); ++t) ASSERT_LE(std::fabs(out[t]), 1.0f) << t;
    }
}

TEST(LadderFilter, TablesAreKeyedByTheSampleRate) {
    for (const float rate : {48000.0f, 44100.0f}) {
        SCOPED_TRACE(rate);
        FilterRig<Ladder> rig(rate);
        rig.RunTo(96);
        EXPECT_EQ(rig.engine.app.m_tables.KeyOf("Moog LP kp"), static_cast<int32_t>(rate));
        EXPECT_EQ(rig.engine.app.m_tables.KeyOf("Moog LP Scale"), static_cast<int32_t>(rate));
        const Model m = ModelFor(440.0, 1.0, rate);
        const auto c = rig.unit->Coefficients(0.5f, 1.0f);
        EXPECT_NEAR(c.k, m.k, 1e-6);
        EXPECT_NEAR(c.p, m.p, 1e-6);
        EXPECT_NEAR(c.feedback, m.feedback, 1e-5);
    }
}

TEST(LadderFilter, ListsItsPins) {
    std::unique_ptr<ug_base> unit(Ladder::CreateInstance());
    std::vector<InterfaceObject> pins;
    unit->ListInterface(pins);
    ASSERT_EQ(pins.size(), 7u);
    const char* names[] = {"Signal", "Pitch", "Resonance", "Output", "Mode", "Boost/Cut", "Freq Scale"};
    const int32_t flags[] = {IOF_NO_POLY, 0x1, 0x1, 0, IOF_HIDE_UNCONNECTED, 0x1 | IOF_HIDE_UNCONNECTED, 0};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(pins[i].GetName(), names[i]);
        EXPECT_EQ(pins[i].GetFlags(), flags[i]);
    }
    EXPECT_EQ(pins[4].GetEnumList(), "4 Pole LP");
    EXPECT_EQ(pins[5].GetEnumList(), "10,-10,10,-10");
    EXPECT_EQ(pins[5].GetNotes(), "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT");
}

}  // namespace
