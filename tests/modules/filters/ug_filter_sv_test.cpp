#include "modules/filters/ug_filter_sv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"
#include "tests/engine/support/test_engine.h"
#include "tests/modules/support/probe_units.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kSubBlock = 96;
constexpr int kHostBlock = 250;  // not a multiple of the sub-block: spans of several lengths
constexpr float kRate = 48000.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kTwoPi = 2.0 * static_cast<double>(3.1415927f);

enum Output { LOW, HIGH, BAND, REJECT };
const char* const kOutputNames[] = {"low", "high", "band", "reject"};

struct SvfSetup {
    // Static values in signal units (1.0 = 10 V), or streams when set.
    float signal = 0.0f;
    Wave signal_wave;
    float pitch = 0.5f;
    Wave pitch_wave;
    float resonance = 0.0f;
    Wave resonance_wave;
    int16_t freq_scale = ug_filter_sv::FS_VOLT_PER_OCTAVE;
    std::array<bool, 4> connected = {true, true, true, true};
    float sample_rate = kRate;
};

// Feeds -> filter -> one recorder per connected output, in one engine.
struct SvfRig {
    explicit SvfRig(const SvfSetup& s, TestEngine* shared = nullptr) : engine(shared ? *shared : own) {
        if (shared) engine.root = std::make_unique<TestRoot>(&engine.master);
        engine.app.m_sample_rate = s.sample_rate;
        signal = s.signal_wave ? engine.Add<Feed>(s.signal_wave) : engine.Add<Feed>(s.signal);
        pitch = s.pitch_wave ? engine.Add<Feed>(s.pitch_wave) : engine.Add<Feed>(s.pitch);
        resonance = s.resonance_wave ? engine.Add<Feed>(s.resonance_wave) : engine.Add<Feed>(s.resonance);
        svf = engine.Add<ug_filter_sv>();
        svf->m_sort_order = kUnitOrder;
        // What the document does for a parameter: the value goes into the variable.
        *static_cast<int16_t*>(svf->GetPlug(ug_filter_sv::PN_FREQ_SCALE)->m_variable) = s.freq_scale;
        ug_base::Connect(signal->GetPlug(Feed::PN_OUT), svf->GetPlug(ug_filter_sv::PN_SIGNAL));
        ug_base::Connect(pitch->GetPlug(Feed::PN_OUT), svf->GetPlug(ug_filter_sv::PN_PITCH));
        ug_base::Connect(resonance->GetPlug(Feed::PN_OUT), svf->GetPlug(ug_filter_sv::PN_RESONANCE));
        for (int k = 0; k < 4; ++k) {
            if (!s.connected[static_cast<size_t>(k)]) continue;
            recorders[static_cast<size_t>(k)] = engine.Add<Recorder>();
            ug_base::Connect(svf->GetPlug(ug_filter_sv::PN_LOW_PASS + k),
                             recorders[static_cast<size_t>(k)]->GetPlug(Recorder::PN_IN));
        }
        engine.Start();
    }
    // Runs host blocks until exactly `samples` have been processed.
    void RunTo(uint32_t samples) {
        while (engine.master.SampleClock() < samples)
            engine.Run(static_cast<int>(std::min<uint32_t>(kHostBlock, samples - engine.master.SampleClock())));
    }
    const std::vector<float>& Out(Output k) const { return recorders[static_cast<size_t>(k)]->m_samples; }
    bool Listed() const { return engine.master.IsListed(svf); }

    TestEngine own{kSubBlock};
    TestEngine& engine;
    Feed* signal;
    Feed* pitch;
    Feed* resonance;
    ug_filter_sv* svf;
    std::array<Recorder*, 4> recorders{};
};

Wave Sine(double freq_hz, double amplitude = 0.5) {
    return [=](uint32_t t) { return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * t / kRate)); };
}
Wave ImpulseAt(uint32_t at) {
    return [=](uint32_t t) { return t == at ? 1.0f : 0.0f; };
}
// A reproducible wide-band signal.
Wave Noise(double amplitude = 0.4) {
    return [=](uint32_t t) {
        uint32_t x = t * 2654435761u;
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        return static_cast<float>(amplitude * (static_cast<double>(x) / 4294967296.0 * 2.0 - 1.0));
    };
}

// Amplitude of the component at freq_hz over n samples from `from` (n covers
// a whole number of periods, so other components do not leak in).
double Amplitude(const std::vector<float>& x, size_t from, size_t n, double freq_hz) {
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < from + n; ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / kRate);
    return 2.0 * std::abs(sum) / static_cast<double>(n);
}

// The exact response of the two-integrator loop at angular frequency w
// (radians per sample): low = z^-1 low + f z^-1 band, high = x - q z^-1 band
// - low, band = z^-1 band + f high.
std::array<double, 4> LoopResponse(double f, double q, double w) {
    const std::complex<double> u = std::polar(1.0, -w);
    const std::complex<double> band = 1.0 / ((1.0 - u) / f + q * u + f * u / (1.0 - u));
    const std::complex<double> low = f * u * band / (1.0 - u);
    const std::complex<double> high = band * (1.0 - u) / f;
    return {std::abs(low), std::abs(high), std::abs(band), std::abs(high + low)};
}

bool IsSubnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

}  // namespace

// Gains of the four outputs at the cutoff (440 Hz at 5 V) and an octave
// either side: against the loop's exact response, and against what each
// kind of filter must do.
TEST(SvFilter, FourOutputsRespondAsLowHighBandAndNotch) {
    struct Bound {
        Output out;
        double freq_hz;
        double min, max;
    };
    // Resonance 0 V: damping 2, so every output is at 0.5 at the cutoff.
    const std::vector<Bound> bounds = {
        {LOW, 220, 0.75, 1.0},  {LOW, 440, 0.45, 0.55},    {LOW, 880, 0.0, 0.25},
        {HIGH, 220, 0.0, 0.25}, {HIGH, 440, 0.45, 0.55},   {HIGH, 880, 0.75, 1.0},
        {BAND, 220, 0.3, 0.45}, {BAND, 440, 0.49, 0.51},   {BAND, 880, 0.3, 0.45},
        {REJECT, 220, 0.55, 0.65}, {REJECT, 440, 0.0, 0.01}, {REJECT, 880, 0.55, 0.65},
    };
    const double f = kTwoPi * 440.0 / kRate;
    for (const double freq_hz : {220.0, 440.0, 880.0}) {
        for (const float resonance : {0.0f, 0.5f}) {
            SvfSetup setup;
            setup.signal_wave = Sine(freq_hz);
            setup.resonance = resonance;
            SvfRig rig(setup);
            rig.RunTo(4800 + 24000);
            const double q = 2.0 - 2.0 * resonance;
            const auto exact = LoopResponse(f, q, 2.0 * std::numbers::pi * freq_hz / kRate);
            for (int k = 0; k < 4; ++k) {
                const double gain = Amplitude(rig.Out(static_cast<Output>(k)), 4800, 24000, freq_hz) / 0.5;
                SCOPED_TRACE(std::string(kOutputNames[k]) + " at " + std::to_string(freq_hz) + " Hz, resonance " +
                             std::to_string(resonance * 10) + " V");
                EXPECT_NEAR(gain, exact[static_cast<size_t>(k)], 1e-3 + 2e-3 * exact[static_cast<size_t>(k)]);
                if (resonance != 0.0f) continue;
                for (const Bound& b : bounds)
                    if (b.out == k && b.freq_hz == freq_hz) {
                        EXPECT_GE(gain, b.min);
                        EXPECT_LE(gain, b.max);
                    }
            }
        }
    }
}

TEST(SvFilter, ResonanceRaisesThePeakAtTheCutoff) {
    double last_low = 0.0, last_band = 0.0;
    for (const float resonance : {0.0f, 0.25f, 0.5f, 0.75f, 0.9f}) {
        SvfSetup setup;
        setup.signal_wave = Sine(440.0);
        setup.resonance = resonance;
        SvfRig rig(setup);
        rig.RunTo(9600 + 24000);
        const double low = Amplitude(rig.Out(LOW), 9600, 24000, 440.0) / 0.5;
        const double band = Amplitude(rig.Out(BAND), 9600, 24000, 440.0) / 0.5;
        SCOPED_TRACE("resonance " + std::to_string(resonance * 10) + " V");
        EXPECT_GT(low, last_low * 1.2);
        EXPECT_GT(band, last_band * 1.2);
        // About 1 / damping at the cutoff.
        EXPECT_NEAR(band, 1.0 / (2.0 - 2.0 * resonance), 0.02 / (2.0 - 2.0 * resonance));
        last_low = low;
        last_band = band;
    }
    EXPECT_GT(last_band, 4.8);  // 9 V: about +14 dB
}

// An impulse into a filter at rest shows its coefficients: the band output's
// first sample is f, and the high-pass output's second is -(q f + f^2).
TEST(SvFilter, CoefficientsFollowPitchResonanceAndTheCeiling) {
    struct Case {
        std::string name;
        int16_t scale;
        float pitch;
        float resonance;
        double f;
        double q;  // NaN: not measurable (f = 0)
    };
    const double khz = kTwoPi / kRate;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"5 V is 440 Hz", 0, 0.5f, 0.0f, khz * 440.0, 2.0},
        {"2.5 V reads table entry 128", 0, 0.25f, 0.5f, khz * 440.0 * std::exp2(-2.5), 1.0},
        {"between two entries is interpolated", 0, 0.5f + 0.5f / 512.0f, 0.5f,
         khz * 440.0 * 0.5 * (1.0 + std::exp2(0.01953125)), 1.0},
        {"10 V at 0 V resonance is held at the ceiling 0.78", 0, 1.0f, 0.0f, 0.78, 2.0},
        {"10 V at 5 V resonance: ceiling entry 256", 0, 1.0f, 0.5f, 0.1 * (7.8 + 0.009 * 256 + 0.000025 * 256 * 256),
         1.0},
        {"10 V at 10 V resonance: 14080 Hz, under the ceiling", 0, 1.0f, 1.0f, khz * 14080.0, 2.0 - 2.0 * 0.9992},
        {"12 V reads entry 512; 12 V resonance is 9.992 V", 0, 1.2f, 1.2f, khz * 14080.0, 2.0 - 2.0 * 0.9992},
        {"9 V resonance", 0, 0.5f, 0.9f, khz * 440.0, 0.2},
        {"negative pitch follows the exponential", 0, -0.1f, 0.0f, khz * 440.0 * std::exp2(-6.0), 2.0},
        {"NaN pitch reads 0 V", 0, kNaN, 0.0f, khz * 13.75, 2.0},
        {"negative resonance damps by 2", 0, 0.5f, -0.3f, khz * 440.0, 2.0},
        {"NaN resonance damps by 2 under ceiling 0.78", 0, 1.0f, kNaN, 0.78, 2.0},
        {"1 V/kHz: 1 V is 1 kHz", 1, 0.1f, 0.0f, khz * 1000.0, 2.0},
        {"1 V/kHz: 30 V is held at the ceiling", 1, 3.0f, 0.5f, 0.1 * (7.8 + 0.009 * 256 + 0.000025 * 256 * 256),
         1.0},
        {"1 V/kHz: a negative pitch stops the loop instead of driving it unstable", 1, -0.1f, 0.5f, 0.0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvfSetup setup;
        setup.signal_wave = ImpulseAt(960);
        setup.pitch = c.pitch;
        setup.resonance = c.resonance;
        setup.freq_scale = c.scale;
        SvfRig rig(setup);
        rig.RunTo(2000);
        const double f = rig.Out(BAND)[960];
        EXPECT_NEAR(f, c.f, 2e-6 * c.f + 1e-9);
        if (!std::isnan(c.q)) {
            const double q = (-static_cast<double>(rig.Out(HIGH)[961]) - f * f) / f;
            EXPECT_NEAR(q, c.q, 1e-4 * (c.q + 1.0 / f));
        }
        EXPECT_EQ(rig.Out(BAND)[959], 0.0f);
        for (int k = 0; k < 4; ++k)
            for (uint32_t t = 0; t < 2000; ++t) ASSERT_TRUE(std::isfinite(rig.Out(static_cast<Output>(k))[t])) << t;
    }
}

// The low-pass-only routine keeps its coefficients from the state changes:
// its second sample after an impulse is f^2.
TEST(SvFilter, StaticCoefficientsOfTheLowPassRoutine) {
    struct Case {
        std::string name;
        int16_t scale;
        float pitch;
        float resonance;
        std::vector<std::pair<uint32_t, float>> resonance_changes;
        double f;
    };
    const double khz = kTwoPi / kRate;
    const std::vector<Case> cases = {
        {"5 V", 0, 0.5f, 0.5f, {}, khz * 440.0},
        {"10 V under the 0 V ceiling", 0, 1.0f, 0.0f, {}, 0.78},
        {"a static negative 1 V/kHz pitch takes the floor 1e-5", 1, -0.1f, 0.5f, {}, 1e-5},
        {"a static very low pitch takes the floor 1e-5", 0, -1.0f, 0.5f, {}, 1e-5},
        {"10 V at 10 V resonance", 0, 1.0f, 1.0f, {}, khz * 14080.0},
        {"lowering the resonance clips f; raising it again does not restore it", 0, 1.0f, 1.0f,
         {{100, 0.0f}, {300, 1.0f}}, 0.78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvfSetup setup;
        setup.signal_wave = ImpulseAt(960);
        setup.pitch = c.pitch;
        setup.resonance = c.resonance;
        setup.freq_scale = c.scale;
        setup.connected = {true, false, false, false};
        SvfRig rig(setup);
        for (const auto& [time, value] : c.resonance_changes) rig.resonance->HoldAt(time, value);
        rig.RunTo(2000);
        EXPECT_EQ(rig.Out(LOW)[960], 0.0f);
        EXPECT_NEAR(std::sqrt(static_cast<double>(rig.Out(LOW)[961])), c.f, 2e-6 * c.f);
    }
}

// Each specialised routine gives the samples the general routine gives for
// the same settings (within the rounding the general routine's mode adds).
TEST(SvFilter, SpecialisedRoutinesMatchTheGeneralRoutine) {
    SvfSetup general;
    general.signal_wave = Noise();
    general.pitch = 0.62f;
    general.resonance = 0.7f;
    SvfRig all(general);
    all.RunTo(6000);

    struct Case {
        std::string name;
        std::array<bool, 4> connected;
        bool pitch_streams;
        Output out;
    };
    const std::vector<Case> cases = {
        {"low pass, static coefficients", {true, false, false, false}, false, LOW},
        {"low pass, streaming pitch", {true, false, false, false}, true, LOW},
        {"high pass, static coefficients", {false, true, false, false}, false, HIGH},
        {"high pass with a streaming pitch takes the general routine", {false, true, false, false}, true, HIGH},
        {"low and high pass take the general routine", {true, true, false, false}, false, LOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvfSetup setup = general;
        setup.connected = c.connected;
        if (c.pitch_streams) setup.pitch_wave = [](uint32_t) { return 0.62f; };
        SvfRig rig(setup);
        rig.RunTo(6000);
        double worst = 0.0;
        for (uint32_t t = 0; t < 6000; ++t)
            worst = std::max(worst, std::fabs(static_cast<double>(rig.Out(c.out)[t]) - all.Out(c.out)[t]));
        EXPECT_LT(worst, 2e-5);
        EXPECT_GT(std::fabs(rig.Out(c.out)[5000]), 1e-4);  // it did filter
    }
}

TEST(SvFilter, LowPassOnlyTakesAStreamingResonanceOnceAtItsChange) {
    // The stream starts at 9 V and then sweeps down; the low-pass routine
    // keeps the damping of 9 V.
    SvfSetup streaming;
    streaming.signal_wave = Noise();
    streaming.resonance_wave = [](uint32_t t) { return 0.9f - 0.0002f * static_cast<float>(t % 4000); };
    streaming.connected = {true, false, false, false};
    SvfRig swept(streaming);
    swept.RunTo(8000);

    SvfSetup fixed = streaming;
    fixed.resonance_wave = nullptr;
    fixed.resonance = 0.9f;
    SvfRig held(fixed);
    held.RunTo(8000);
    for (uint32_t t = 0; t < 8000; ++t) ASSERT_EQ(swept.Out(LOW)[t], held.Out(LOW)[t]) << t;

    // The general routine does follow it.
    streaming.connected = {true, false, true, false};
    SvfRig general(streaming);
    general.RunTo(8000);
    double diff = 0.0;
    for (uint32_t t = 0; t < 8000; ++t) diff = std::max(diff, std::fabs(static_cast<double>(general.Out(LOW)[t]) - held.Out(LOW)[t]));
    EXPECT_GT(diff, 1e-2);
}

// A static input: one second after the last "Signal" change, and every
// second after that, the filter compares its states with the input. Once at
// rest it holds low pass = band reject = input and high pass = band pass = 0
// for one sub-block, sends ST_STOP and sleeps.
TEST(SvFilter, SettlesOneSecondAfterTheLastSignalChangeThenSleeps) {
    struct SignalChange {
        uint32_t time;
        bool streams;  // else holds value
        float value;
    };
    struct Case {
        std::string name;
        float start;       // static value held from the start
        std::vector<SignalChange> changes;
        uint32_t settles;  // the check that finds the filter at rest
        float rest;        // the input value then
    };
    const std::vector<Case> cases = {
        {"a constant input settles at the first check", 0.3f, {}, 48000, 0.3f},
        {"silence settles at the first check", 0.0f, {}, 48000, 0.0f},
        {"a later change moves the first check on", 0.3f, {{30000, false, -0.2f}}, 78000, -0.2f},
        {"a streaming input is checked again every second", 0.3f, {{100, true, 0.0f}, {60000, false, 0.25f}}, 108000,
         0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvfSetup setup;
        setup.signal = c.start;
        setup.resonance = 0.5f;
        SvfRig rig(setup);
        for (const SignalChange& ch : c.changes) {
            if (ch.streams)
                rig.signal->StreamAt(ch.time, Sine(300.0));
            else
                rig.signal->HoldAt(ch.time, ch.value);
        }
        rig.RunTo(c.settles);
        EXPECT_TRUE(rig.Listed());
        EXPECT_FALSE(rig.svf->IsSettled());
        rig.RunTo(c.settles + 3 * kSubBlock);
        EXPECT_TRUE(rig.svf->IsSettled());
        EXPECT_FALSE(rig.Listed());

        // Still filtering just before the check, the resting values exactly from it on.
        const uint32_t t0 = c.settles;
        for (uint32_t t = t0; t < t0 + 3 * kSubBlock; ++t) {
            ASSERT_EQ(rig.Out(LOW)[t], c.rest) << t;
            ASSERT_EQ(rig.Out(REJECT)[t], c.rest) << t;
            ASSERT_EQ(rig.Out(HIGH)[t], 0.0f) << t;
            ASSERT_EQ(rig.Out(BAND)[t], 0.0f) << t;
        }
        // ST_STOP at the end of the call in which a sub-block's worth of
        // resting samples is complete.
        const StateSeen stop = rig.recorders[LOW]->m_states.back();
        EXPECT_EQ(stop.state, ST_STOP);
        EXPECT_GE(stop.time, t0 + kSubBlock);
        EXPECT_LT(stop.time, t0 + 2 * kSubBlock);
        for (int k = 0; k < 4; ++k) {
            const std::vector<StateSeen> states = rig.recorders[static_cast<size_t>(k)]->StatesAfterOpen();
            ASSERT_GE(states.size(), 2u);
            EXPECT_EQ(states.back(), stop) << kOutputNames[k];
            EXPECT_EQ(states[states.size() - 2].state, ST_RUN);
        }
        // Asleep, the blocks keep the resting values for their readers.
        rig.RunTo(t0 + 20000);
        EXPECT_EQ(rig.Out(LOW)[t0 + 19999], c.rest);
        EXPECT_EQ(rig.Out(HIGH)[t0 + 19999], 0.0f);
    }
}

TEST(SvFilter, ASignalChangeWakesASleepingFilter) {
    SvfSetup setup;
    setup.signal = 0.3f;
    setup.resonance = 0.5f;
    SvfRig rig(setup);
    rig.RunTo(50000);
    ASSERT_FALSE(rig.Listed());
    rig.signal->HoldAt(60000, 0.1f);
    rig.RunTo(60000 + 200);
    EXPECT_TRUE(rig.Listed());
    EXPECT_FALSE(rig.svf->IsSettled());
    EXPECT_EQ(rig.recorders[LOW]->m_states.back(), (StateSeen{60000, ST_RUN}));
    // It starts from its resting state and moves toward the new input.
    EXPECT_EQ(rig.Out(LOW)[59999], 0.3f);
    EXPECT_LT(rig.Out(LOW)[60150], 0.3f);
    EXPECT_GT(rig.Out(LOW)[60150], 0.1f);
    rig.RunTo(108000 + 2 * kSubBlock);
    EXPECT_TRUE(rig.svf->IsSettled());
    EXPECT_EQ(rig.Out(LOW)[108000], 0.1f);
    EXPECT_EQ(rig.recorders[LOW]->m_states.back(), (StateSeen{108000 + kSubBlock, ST_STOP}));
}

// An input sample that is not finite makes the states NaN or infinite; the
// next check clears them, so the outputs recover at most a second later.
TEST(SvFilter, NonFiniteStatesAreClearedAtTheNextCheck) {
    for (const float bad : {kNaN, std::numeric_limits<float>::infinity(), 3e38f}) {
        SCOPED_TRACE(bad);
        SvfSetup setup;
        setup.signal_wave = [bad](uint32_t t) { return t == 1000 ? bad : 0.0f; };
        setup.resonance = 0.99f;
        setup.pitch = 1.0f;
        SvfRig rig(setup);
        rig.RunTo(48000 + 1000);
        EXPECT_FALSE(std::isfinite(rig.Out(LOW)[47999]));
        for (int k = 0; k < 4; ++k)
            for (uint32_t t = 48000; t < 49000; ++t) ASSERT_EQ(rig.Out(static_cast<Output>(k))[t], 0.0f) << t;
    }
}

// After a sound dies away the states flush to zero instead of decaying
// through denormal numbers (which cost many cycles per sample on x86).
TEST(SvFilter, DecayNeverProducesDenormalNumbers) {
    for (const bool low_pass_only : {false, true}) {
        SCOPED_TRACE(low_pass_only ? "low-pass routine" : "general routine");
        SvfSetup setup;
        setup.signal_wave = [](uint32_t t) { return t < 2000 ? Noise()(t) : 0.0f; };
        setup.pitch = 0.2f;
        setup.resonance = 0.3f;
        if (low_pass_only) setup.connected = {true, false, false, false};
        SvfRig rig(setup);
        rig.RunTo(40000);
        for (int k = 0; k < 4; ++k) {
            if (!rig.recorders[static_cast<size_t>(k)]) continue;
            for (uint32_t t = 0; t < 40000; ++t) ASSERT_FALSE(IsSubnormal(rig.Out(static_cast<Output>(k))[t])) << t;
        }
        if (!low_pass_only) {
            EXPECT_EQ(rig.Out(BAND)[39999], 0.0f);
        }
    }
}

// The cutoff table depends on the sample rate: a new rate refills it.
TEST(SvFilter, CutoffTableFollowsTheSampleRate) {
    TestEngine engine(kSubBlock);
    for (const float rate : {48000.0f, 44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        SvfSetup setup;
        setup.signal_wave = ImpulseAt(960);
        setup.sample_rate = rate;
        SvfRig rig(setup, &engine);
        rig.RunTo(2000);
        const double f = kTwoPi * 440.0 / rate;
        EXPECT_NEAR(rig.Out(BAND)[960], f, 2e-6 * f);
        EXPECT_EQ(engine.app.m_tables.KeyOf("ug_filter_sv Cutoff"), static_cast<int32_t>(rate));
        EXPECT_EQ(engine.app.m_tables.KeyOf("ug_filter_sv Resonance Limit"), kTableKeyNone);
    }
}

TEST(SvFilter, GivesTheCallersRoundingModeBack) {
    for (const int mode : {FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        SvfSetup setup;
        setup.signal_wave = Noise();
        setup.pitch_wave = [](uint32_t t) { return 0.3f + 0.0001f * static_cast<float>(t % 1000); };
        SvfRig rig(setup);
        ASSERT_EQ(std::fesetround(mode), 0);
        rig.RunTo(2000);
        EXPECT_EQ(std::fegetround(), mode);
        std::fesetround(FE_TONEAREST);
    }
}

TEST(SvFilter, ListsItsPinsInDocumentOrder) {
    ug_filter_sv svf;
    std::vector<InterfaceObject> pins;
    svf.ListInterface(pins);
    struct Pin {
        const char* name;
        int32_t direction;
        int32_t type;
        const char* def;
        int32_t flags;
    };
    const std::vector<Pin> expected = {
        {"Signal", DR_IN, DT_AUDIO, "0", IOF_NO_POLY},    {"Pitch", DR_IN, DT_AUDIO, "5", 0x1},
        {"Resonance", DR_IN, DT_AUDIO, "5", 0x1},         {"Low Pass", DR_OUT, DT_AUDIO, "0", 0},
        {"Hi Pass", DR_OUT, DT_AUDIO, "0", 0},            {"Band Pass", DR_OUT, DT_AUDIO, "0", 0},
        {"Band Reject", DR_OUT, DT_AUDIO, "0", 0},        {"Freq Scale", DR_PARAMETER, DT_ENUM, "0", 0},
    };
    ASSERT_EQ(pins.size(), expected.size());
    for (size_t i = 0; i < pins.size(); ++i) {
        EXPECT_EQ(pins[i].GetName(), expected[i].name);
        EXPECT_EQ(pins[i].GetDirection(), expected[i].direction);
        EXPECT_EQ(pins[i].GetDatatype(), expected[i].type);
        EXPECT_EQ(pins[i].GetDefault(), expected[i].def);
        EXPECT_EQ(pins[i].GetFlags(), expected[i].flags);
    }
    EXPECT_EQ(pins[7].GetEnumList(), "1 Volt/Octave, 1 Volt/kHz ");
    EXPECT_EQ(pins[1].GetNotes(), "Controls the Filter's 'Cutoff'. 1 Volt per Octave");
}

// A name already taken by an integer table leaves the filter without its
// cutoff table: it reads zeros (f = 0) instead of reading through null.
TEST(SvFilter, WithoutItsCutoffTableItStillRuns) {
    TestEngine engine(kSubBlock);
    engine.app.m_tables.GetIntegerTable("ug_filter_sv Cutoff", static_cast<int32_t>(kRate));
    SvfSetup setup;
    setup.signal_wave = Noise();
    SvfRig rig(setup, &engine);
    rig.RunTo(1000);
    for (uint32_t t = 0; t < 1000; ++t) {
        ASSERT_EQ(rig.Out(LOW)[t], 0.0f) << t;
        ASSERT_EQ(rig.Out(HIGH)[t], Noise()(t)) << t;
    }
}
