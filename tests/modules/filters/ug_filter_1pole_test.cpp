#include "modules/filters/ug_filter_1pole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/registry/lookup_table.h"
#include "tests/modules/filters/filter_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

using LowPass = ug_filter_1pole;
using HighPass = ug_filter_1pole_hp;

const double kTwoPi = 2.0 * static_cast<double>(3.1415927f);

// The coefficient a of y := x + a (y - x) for a cutoff.
double CoefficientFor(double hz, double rate) { return std::exp(-kTwoPi * hz / rate); }

// An impulse into a filter at rest shows its coefficient: the low pass's
// first sample is 1 - a, the high pass's a.
TEST(OnePoleFilter, CutoffFollowsPitchInBothScales) {
    struct Case {
        std::string name;
        const char* scale;
        float pitch;  // signal units
        double hz;
        float rate = kFilterRate;
    };
    const std::vector<Case> cases = {
        {"5 V is 440 Hz", "0", 0.5f, 440.0},
        {"7.5 V interpolates the table", "0", 0.75f, 440.0 * std::exp2(2.5)},
        {"10 V reads entry 512: 14080 Hz", "0", 1.0f, 14080.0},
        {"12 V reads entry 512 too", "0", 1.2f, 14080.0},
        {"10 V at 22.05 kHz is held at 0.495 x rate", "0", 1.0f, 0.495 * 22050.0, 22050.0f},
        {"0 V is 13.75 Hz", "0", 0.0f, 13.75},
        {"-1 V follows the exponential", "0", -0.1f, 440.0 * std::exp2(-6.0)},
        {"NaN reads 0 V", "0", kNaN, 13.75},
        {"infinity reads 0 V", "0", kInf, 13.75},
        {"1 V/kHz: 1 V is 1 kHz", "1", 0.1f, 1000.0},
        {"1 V/kHz: 5 V is 5 kHz", "1", 0.5f, 5000.0},
        {"1 V/kHz: 50 V is held at 0.495 x rate", "1", 5.0f, 0.495 * kFilterRate},
        {"1 V/kHz: a negative pitch is 0 Hz", "1", -0.1f, 0.0},
        {"1 V/kHz: NaN reads 0 V", "1", kNaN, 0.0},
    };
    for (const Case& c : cases) {
        for (const bool streams : {false, true}) {
            SCOPED_TRACE(c.name + (streams ? ", streaming pitch" : ", static pitch"));
            const double a = CoefficientFor(c.hz, c.rate);
            FilterRig<LowPass> low(c.rate);
            FilterRig<HighPass> high(c.rate);
            low.Set(LowPass::PN_FREQ_SCALE, c.scale);
            high.Set(HighPass::PN_FREQ_SCALE, c.scale);
            low.Drive(LowPass::PN_SIGNAL)->Stream(0, ImpulseWave(500));
            high.Drive(HighPass::PN_SIGNAL)->Stream(0, ImpulseWave(500));
            const float p = c.pitch;
            if (streams) {
                low.Drive(LowPass::PN_PITCH)->Stream(0, [p](uint32_t) { return p; });
                high.Drive(HighPass::PN_PITCH)->Stream(0, [p](uint32_t) { return p; });
            } else {
                low.Drive(LowPass::PN_PITCH)->Hold(0, p);
                high.Drive(HighPass::PN_PITCH)->Hold(0, p);
            }
            const auto& lo = low.RunTo(1000);
            const auto& hi = high.RunTo(1000);
            EXPECT_EQ(lo[499], 0.0f);
            EXPECT_NEAR(lo[500], 1.0 - a, 2e-6);
            EXPECT_NEAR(hi[500], a, 2e-6);
            // The impulse response decays by a per sample.
            EXPECT_NEAR(lo[501], (1.0 - a) * a, 2e-6);
            for (uint32_t t = 0; t < 1000; ++t) ASSERT_TRUE(std::isfinite(lo[t]) && std::isfinite(hi[t])) << t;
        }
    }
}

// The high pass is the input minus the low pass, sample by sample.
TEST(OnePoleFilter, HighPassIsInputMinusLowPass) {
    for (const bool streams : {false, true}) {
        SCOPED_TRACE(streams ? "streaming pitch" : "static pitch");
        FilterRig<LowPass> low;
        FilterRig<HighPass> high;
        const WaveFn pitch = [streams](uint32_t t) { return streams ? 0.3f + 0.4f * std::sin(t * 0.001f) : 0.55f; };
        low.Drive(LowPass::PN_SIGNAL)->Stream(0, NoiseWave());
        high.Drive(HighPass::PN_SIGNAL)->Stream(0, NoiseWave());
        low.Drive(LowPass::PN_PITCH)->Stream(0, pitch);
        high.Drive(HighPass::PN_PITCH)->Stream(0, pitch);
        const auto& lo = low.RunTo(5000);
        const auto& hi = high.RunTo(5000);
        const WaveFn in = NoiseWave();
        for (uint32_t t = 0; t < 5000; ++t) ASSERT_NEAR(hi[t], in(t) - lo[t], 1e-7) << t;
        EXPECT_GT(std::fabs(hi[4000]), 1e-3);
    }
}

// Below 0 Hz the coefficient would be above 1 and the filter would grow
// until the check a second later cleared it: a negative 1 V/kHz pitch is
// 0 Hz, so the output stays where it was.
TEST(OnePoleFilter, NegativeKilohertzPitchDoesNotGrow) {
    for (const bool streams : {false, true}) {
        SCOPED_TRACE(streams ? "streaming pitch" : "static pitch");
        FilterRig<LowPass> rig;
        rig.Set(LowPass::PN_FREQ_SCALE, "1");
        rig.Drive(LowPass::PN_SIGNAL)->Stream(0, NoiseWave(0.5));
        if (streams)
            rig.Drive(LowPass::PN_PITCH)->Hold(0, 0.1f)->Stream(4800, [](uint32_t t) { return -0.05f - 1e-6f * t; });
        else
            rig.Drive(LowPass::PN_PITCH)->Hold(0, 0.1f)->Hold(4800, -0.3f);
        const auto& out = rig.RunTo(40000);
        for (uint32_t t = 0; t < 40000; ++t) ASSERT_LE(std::fabs(out[t]), 1.0f) << t;
        // Held (to rounding) at the value it had when the pitch went below 0.
        EXPECT_NEAR(out[39999], out[4801], 1e-4);
    }
}

// A static input: one second after the last "Signal" change the filter
// compares its state with the input, holds the low pass at the input (the
// high pass at 0) for a sub-block, sends ST_STOP and sleeps.
TEST(OnePoleFilter, SettlesOneSecondAfterTheLastSignalChange) {
    struct Case {
        std::string name;
        bool high_pass;
        std::vector<std::pair<uint32_t, float>> holds;  // "Signal" held values from times
        bool stream_first;                               // streams from 0 until the first hold after 0
        uint32_t settles;
        float rest;
    };
    const std::vector<Case> cases = {
        {"low pass, constant input", false, {{0, 0.3f}}, false, 48000, 0.3f},
        {"high pass, constant input", true, {{0, 0.3f}}, false, 48000, 0.0f},
        {"a later change moves the check on", false, {{0, 0.3f}, {30000, -0.2f}}, false, 78000, -0.2f},
        {"a streaming input is checked every second", true, {{0, 0.0f}, {60000, 0.25f}}, true, 108000, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](auto& rig) {
            SignalSource* signal = rig.Drive(0);
            if (c.stream_first) {
                signal->Stream(0, SineWave(300.0, 0.4));
                for (size_t i = 1; i < c.holds.size(); ++i) signal->Hold(c.holds[i].first, c.holds[i].second);
            } else {
                for (const auto& [time, value] : c.holds) signal->Hold(time, value);
            }
            rig.Set(LowPass::PN_PITCH, "6");
            rig.RunTo(c.settles);
            EXPECT_TRUE(rig.Listed());
            EXPECT_FALSE(rig.unit->IsSettled());
            const auto& out = rig.RunTo(c.settles + 20000);
            EXPECT_TRUE(rig.unit->IsSettled());
            EXPECT_FALSE(rig.Listed());
            for (uint32_t t = c.settles; t < c.settles + 20000; ++t) ASSERT_EQ(out[t], c.rest) << t;
            const StateSeen stop = rig.States().back();
            EXPECT_EQ(stop.state, ST_STOP);
            EXPECT_GE(stop.time, c.settles);
            EXPECT_LT(stop.time, c.settles + 2 * 96);
        };
        if (c.high_pass) {
            FilterRig<HighPass> rig;
            run(rig);
        } else {
            FilterRig<LowPass> rig;
            run(rig);
        }
    }
}

// The check settles the filter only once its state is within 1.5e-6 of
// the input. A 1 Hz low pass after a step is still a known fraction r of
// the step short at the one-second check: steps whose shortfall there is
// just inside the threshold settle at that check, steps just outside run
// on to the next check a second later. (Larger steps would not do: in
// single precision a 1 Hz filter stops short of the input by a few
// rounding steps / (1 - a), more than the threshold for inputs far from 0.)
TEST(OnePoleFilter, SettlesOnlyWithinItsThresholdOfTheInput) {
    auto rig_for_step = [](float step) {
        auto rig = std::make_unique<FilterRig<LowPass>>();
        rig->Set(LowPass::PN_FREQ_SCALE, "1");
        rig->Drive(LowPass::PN_PITCH)->Hold(0, 1e-4f);  // 1 Hz
        rig->Drive(LowPass::PN_SIGNAL)->Hold(0, step);
        return rig;
    };
    const double r = 1.0 - static_cast<double>(rig_for_step(1.0f)->RunTo(48000)[47999]);
    ASSERT_GT(r, 1e-3);
    ASSERT_LT(r, 3e-3);
    const struct {
        double shortfall;
        bool settles_at_first_check;
    } cases[] = {{1.40e-6, true}, {1.45e-6, true}, {1.56e-6, false}, {1.7e-6, false}, {2e-6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortfall);
        const auto step = static_cast<float>(c.shortfall / r);
        auto rig = rig_for_step(step);
        const auto& out = rig->RunTo(48000 + 2 * 96);
        EXPECT_EQ(!rig->Listed(), c.settles_at_first_check);
        EXPECT_EQ(out.back() == step, c.settles_at_first_check);
        rig->RunTo(96000 + 2 * 96);
        EXPECT_FALSE(rig->Listed());
        EXPECT_EQ(rig->Samples().back(), step);
    }
}

// A "Signal" change wakes a sleeping filter; a "Pitch" change while settled
// makes it run again but schedules no check, so it runs on (at rest) until
// the next "Signal" change.
TEST(OnePoleFilter, SignalWakesItAndPitchAloneKeepsItRunning) {
    FilterRig<LowPass> rig;
    SignalSource* signal = rig.Drive(LowPass::PN_SIGNAL);
    signal->Hold(0, 0.3f)->Hold(60000, 0.1f)->Hold(400000, 0.0f);
    rig.Drive(LowPass::PN_PITCH)->Hold(0, 0.5f)->Hold(150000, 0.6f);
    rig.RunTo(50000);
    ASSERT_FALSE(rig.Listed());
    const auto& out = rig.RunTo(60200);
    EXPECT_TRUE(rig.Listed());
    EXPECT_EQ(rig.States().back(), (StateSeen{60000, ST_RUN}));
    EXPECT_EQ(out[59999], 0.3f);
    EXPECT_LT(out[60100], 0.3f);
    EXPECT_GT(out[60100], 0.1f);
    rig.RunTo(108000 + 200);
    EXPECT_FALSE(rig.Listed());
    EXPECT_EQ(rig.Samples()[108000], 0.1f);

    rig.RunTo(150000 + 4 * 48000);
    EXPECT_TRUE(rig.Listed());
    EXPECT_EQ(rig.Samples().back(), 0.1f);
    // Until the next "Signal" change.
    rig.RunTo(400000 + 48000 + 200);
    EXPECT_FALSE(rig.Listed());
    EXPECT_EQ(rig.Samples().back(), 0.0f);
}

TEST(OnePoleFilter, TableIsKeyedByTheSampleRate) {
    for (const float rate : {48000.0f, 44100.0f}) {
        FilterRig<LowPass> rig(rate);
        rig.Drive(LowPass::PN_SIGNAL)->Stream(0, ImpulseWave(100));
        const auto& out = rig.RunTo(200);
        EXPECT_NEAR(out[100], 1.0 - CoefficientFor(440.0, rate), 2e-6);
        EXPECT_EQ(rig.engine.app.m_tables.KeyOf("1 pole l"), static_cast<int32_t>(rate));
        EXPECT_NEAR(ug_filter_1pole::TableEntry(256, rate), CoefficientFor(440.0, rate), 1e-7);
    }
}

TEST(OnePoleFilter, ListsItsPins) {
    for (const bool high : {false, true}) {
        std::unique_ptr<ug_base> unit(high ? HighPass::CreateInstance() : LowPass::CreateInstance());
        std::vector<InterfaceObject> pins;
        unit->ListInterface(pins);
        ASSERT_EQ(pins.size(), 4u);
        const char* names[] = {"Signal", "Pitch", "Output", "Freq Scale"};
        const int32_t flags[] = {IOF_NO_POLY, 0x1, 0, 0x1};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(pins[i].GetName(), names[i]);
            EXPECT_EQ(pins[i].GetFlags(), flags[i]);
        }
        EXPECT_EQ(pins[1].GetDefault(), "5");
        EXPECT_EQ(pins[1].GetNotes(), "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable");
        EXPECT_EQ(pins[3].GetEnumList(), "1 Volt/Octave, 1 Volt/kHz ");
    }
}

}  // namespace
