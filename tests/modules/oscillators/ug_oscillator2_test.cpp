#include "modules/oscillators/ug_oscillator2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "engine/registry/module_creators.h"
#include "engine/registry/module_type_table.h"
#include "modules/oscillators/uwavetable.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

using Osc = ug_oscillator2;
constexpr double kRate = 44100.0;

struct OscRig : UnitRig<Osc> {
    explicit OscRig(int host_block_size = 96, float rate = 44100.0f)
        : UnitRig<Osc>(host_block_size, rate, Osc::PN_AUDIO_OUT) {}
};

// The oscillator's phase advanced by n static increments from 0.
uint32_t PhaseAt(uint32_t increment, size_t n) { return static_cast<uint32_t>(increment * n); }

int HighestHarmonic(const Uwavetable* t) {
    int k = 1;
    while (static_cast<uint32_t>(2147483648.0L / k * std::pow(2.0L, -1.0L / 6.0L)) > t->m_keep_max) ++k;
    return k;
}

double Mean(const std::vector<float>& x) {
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

// The smallest pitch (1 V/octave) whose increment is at least `increment`.
float PitchForIncrement(uint32_t increment, const int32_t* table) {
    uint32_t lo = std::bit_cast<uint32_t>(0.0f), hi = std::bit_cast<uint32_t>(1.5f);
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (PitchToIncrementOctave(std::bit_cast<float>(mid), table) >= increment)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::bit_cast<float>(lo);
}

}  // namespace

TEST(Oscillator2, PinsAreListedInDocumentOrder) {
    Osc osc;
    std::vector<InterfaceObject> pins;
    osc.ListInterface(pins);
    struct Pin {
        const char* name;
        int32_t direction;
        int32_t type;
        const char* def;
        const char* choices;
    };
    const std::vector<Pin> expected = {
        {"Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0"},
        {"Pulse Width", DR_IN, DT_AUDIO, "5", ""},
        {"Waveform", DR_IN, DT_ENUM, "1", "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise"},
        {"Audio Out", DR_OUT, DT_AUDIO, "0", ""},
        {"Sync", DR_IN, DT_AUDIO, "0", "100, 0, 5, -5"},
        {"Phase Mod", DR_IN, DT_AUDIO, "0", "100, 0, 10, 0"},
        {"Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz "},
        {"PM Depth", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0"},
        {"Smooth Peaks (Gibbs Effect)", DR_PARAMETER, DT_BOOL, "1", ""},
        {"Sync X-Fade (Anti Alias)", DR_PARAMETER, DT_BOOL, "1", ""},
    };
    ASSERT_EQ(pins.size(), expected.size());
    for (size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(pins[i].GetName(), expected[i].name);
        EXPECT_EQ(pins[i].GetDirection(), expected[i].direction);
        EXPECT_EQ(pins[i].GetDatatype(), expected[i].type);
        EXPECT_EQ(pins[i].GetDefault(), expected[i].def);
        EXPECT_EQ(pins[i].GetEnumList(), expected[i].choices);
        EXPECT_EQ(pins[i].GetFlags() & ~IOF_AUDIO_INPUT_DEFAULT, 0);
    }
    EXPECT_EQ(pins[Osc::PN_PHASE_MOD].GetNotes(),
              "Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on Pulse "
              "waveform.");
}

// Every pitched waveform, at pitches on both scales, plays the frequency of
// its increment (the nominal one within its rounding) at the level of its
// partial list, peaking at about +-0.5.
TEST(Oscillator2, EachWaveformPlaysItsPitchAtHalfFullScale) {
    struct Wave {
        const char* waveform;
        double fundamental;  // peak amplitude of the first harmonic
    };
    const std::vector<Wave> waves = {{"0", 0.5}, {"1", 0.32}, {"2", 0.32}, {"3", 0.405}, {"4", 0.64}};
    struct Pitch {
        const char* scale;
        const char* volts;
        double hz;
    };
    const std::vector<Pitch> pitches = {
        {"0", "2", 55.0}, {"0", "5", 440.0}, {"0", "7.5", 440.0 * std::pow(2.0, 2.5)},
        {"1", "1", 1000.0}, {"1", "3.5", 3500.0},
    };
    for (const Wave& w : waves) {
        for (const Pitch& p : pitches) {
            SCOPED_TRACE(std::string("waveform ") + w.waveform + ", scale " + p.scale + ", " + p.volts + " V");
            OscRig rig;
            rig.Set(Osc::PN_WAVEFORM, w.waveform);
            rig.Set(Osc::PN_FREQ_SCALE, p.scale);
            rig.Set(Osc::PN_PITCH, p.volts);
            rig.Set(Osc::PN_PULSE_WIDTH, "0");
            const std::vector<float> x = Slice(rig.Render(44100 + 256), 256, 44100);
            const double hz = rig.unit->Increment() * kRate / 4294967296.0;
            EXPECT_NEAR(hz / p.hz, 1.0, 1e-6);
            EXPECT_NEAR(FrequencyByCrossings(x, kRate) / hz, 1.0, 1e-5);
            EXPECT_NEAR(AmplitudeAt(x, hz, kRate), w.fundamental, 0.01 * w.fundamental);
            // With most of its partials (low pitches) a wave peaks at about
            // +-0.5; high up, where few partials remain, a little lower.
            const float peak = p.hz < 500.0 ? 0.45f : 0.38f;
            const auto [low, high] = std::minmax_element(x.begin(), x.end());
            EXPECT_GT(*high, peak);
            EXPECT_LT(*high, 0.6f);
            EXPECT_LT(*low, -peak);
            EXPECT_GT(*low, -0.6f);
            EXPECT_NEAR(Mean(x), 0.0, 2e-3);
        }
    }
}

// A 5 kHz saw at 44.1 kHz: every component that is not a harmonic of 5 kHz
// below the Nyquist frequency lies below -95 dB of the fundamental (about
// the window's own floor). What remains at other pitches comes from reading
// 512-sample tables with linear interpolation: its images fold back at up
// to about -75 dB for a plain saw around 600 Hz, whose table holds the most
// partials for its size.
TEST(Oscillator2, BandLimitedWavesDoNotAlias) {
    struct Case {
        const char* waveform;
        const char* smooth;
        const char* khz;
        double floor_db;
    };
    const std::vector<Case> cases = {{"1", "0", "5", -95},    {"1", "1", "5", -95},     {"4", "1", "5", -95},
                                     {"3", "0", "5", -95},    {"1", "0", "1.234", -82}, {"1", "0", "0.1", -90},
                                     {"1", "1", "0.1", -90},  {"1", "0", "0.6", -72},   {"1", "0", "15", -90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("waveform ") + c.waveform + " smooth " + c.smooth + " at " + c.khz + " kHz");
        OscRig rig;
        rig.Set(Osc::PN_WAVEFORM, c.waveform);
        rig.Set(Osc::PN_SMOOTH_PEAKS, c.smooth);
        rig.Set(Osc::PN_FREQ_SCALE, "1");
        rig.Set(Osc::PN_PITCH, c.khz);
        rig.Set(Osc::PN_PULSE_WIDTH, "0");
        constexpr size_t kN = 32768;
        const std::vector<double> spectrum = Spectrum(Slice(rig.Render(kN + 1000), 1000, kN));
        const double f0 = rig.unit->Increment() * kRate / 4294967296.0;
        const double bin_hz = kRate / kN;
        const double fundamental = spectrum[static_cast<size_t>(std::lround(f0 / bin_hz))];
        double worst = 0.0, worst_hz = 0.0;
        for (size_t k = 8; k < spectrum.size(); ++k) {
            const double hz = static_cast<double>(k) * bin_hz;
            const double harmonic = std::round(hz / f0) * f0;
            if (harmonic > 0.0 && std::fabs(hz - harmonic) < 8 * bin_hz) continue;
            if (spectrum[k] > worst) {
                worst = spectrum[k];
                worst_hz = hz;
            }
        }
        EXPECT_LT(Db(worst / fundamental), c.floor_db) << "at " << worst_hz << " Hz";
    }
}

// 5 V saw at 44.1 kHz: 440 Hz from the table with harmonics up to 36; the
// first 20 samples fade to it from the richest table, weighing the old table
// 20/21, 19/21 .. 1/21. Splitting the fade over sub-blocks changes nothing.
TEST(Oscillator2, OpensWithAFadeFromTheRichestTable) {
    std::vector<float> renders[2];
    const int blocks[2] = {96, 7};
    for (int b = 0; b < 2; ++b) {
        OscRig rig(blocks[b]);
        rig.Set(Osc::PN_PITCH, "5");
        const std::vector<float> x = rig.Render(64);
        const uint32_t inc = rig.unit->Increment();
        ASSERT_EQ(inc, 42852285u);
        const Uwavetable* chosen = rig.unit->CurrentTable();
        EXPECT_EQ(chosen, rig.unit->TargetTable());
        EXPECT_EQ(HighestHarmonic(chosen), 36);
        const float* richest = SmoothSawWaveSet().Richest()->GetEntries();
        for (size_t k = 0; k < 64; ++k) {
            const uint32_t p = PhaseAt(inc, k);
            const float now = ReadWavetable(chosen->GetEntries(), p);
            if (k < 20) {
                const float old_weight = static_cast<float>(20 - k) / 21.0f;
                EXPECT_NEAR(x[k], (1 - old_weight) * now + old_weight * ReadWavetable(richest, p), 1e-6f) << k;
            } else {
                EXPECT_EQ(x[k], now) << k;
            }
        }
        renders[b] = x;
    }
    for (size_t k = 0; k < 64; ++k) EXPECT_EQ(renders[0][k], renders[1][k]) << k;
}

// Upwards the table changes once the increment passes the richer table's
// m_keep_max (the poorer one's m_pick_min); downwards only a semitone below
// that. Above 2^(-1/6) of Nyquist the oscillator fades to silence, and
// fades in again below.
TEST(Oscillator2, TableChoiceHasASemitoneOfHysteresis) {
    OscRig rig;
    SignalSource* pitch = rig.Drive(Osc::PN_PITCH);
    // Fetch the pitch table as the oscillator will.
    ULookup_Integer* table = FetchOscPitchTable(rig.unit);
    const WaveSet& saw = SmoothSawWaveSet();
    const int richer = 6, poorer = 7;  // harmonics up to 36 and 25
    const Uwavetable* a = saw.Table(richer);
    const Uwavetable* b = saw.Table(poorer);
    ASSERT_EQ(b->m_pick_min, a->m_keep_max);
    const auto at = [&](uint32_t inc) { return PitchForIncrement(inc, table->GetEntries()); };
    struct Step {
        uint32_t time;
        float pitch;
        const Uwavetable* expected;
    };
    const uint32_t mid_a = a->m_keep_max / 2 + a->m_keep_min / 2;
    const uint32_t between = b->m_keep_min / 2 + b->m_pick_min / 2;
    const std::vector<Step> steps = {
        {0, at(mid_a), a},
        {1000, at(a->m_keep_max - 50), a},  // just below the limit: kept
        {2000, at(a->m_keep_max + 200), b}, // above it: the poorer table
        {3000, at(between), b},             // down into the hysteresis: kept
        {4000, at(b->m_keep_min - 200), a}, // a semitone below: back
        {5000, 2.0f, &SilentWavetable()},   // far above Nyquist
        {6000, at(mid_a), a},
    };
    for (const Step& s : steps) pitch->Hold(s.time, s.pitch);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        rig.Render(steps[i].time + 500 - rig.Samples().size());
        EXPECT_EQ(rig.unit->TargetTable(), steps[i].expected);
        EXPECT_EQ(rig.unit->CurrentTable(), steps[i].expected);
        EXPECT_EQ(rig.unit->TableFadeLeft(), 0);
    }
    EXPECT_GT(rig.unit->Increment(), 0u);
    const std::vector<float>& x = rig.Samples();
    // Silent from 20 samples after the step to 5000 on.
    for (size_t k = 5020; k < 6000; ++k) ASSERT_EQ(x[k], 0.0f) << k;
    EXPECT_NE(x[5005], 0.0f);  // fading out
    EXPECT_GT(AmplitudeAt(Slice(x, 6100, 400), rig.unit->Increment() * kRate / 4294967296.0, kRate), 0.25);
}

// A sync input that stays at or below 0 never resets the phase.
TEST(Oscillator2, SyncAtOrBelowZeroNeverResets) {
    OscRig free_running;
    free_running.Set(Osc::PN_PITCH, "5");
    OscRig synced;
    synced.Set(Osc::PN_PITCH, "5");
    synced.Drive(Osc::PN_SYNC)->Stream(0, [](uint32_t t) { return t % 50 < 25 ? 0.0f : -0.3f; });
    EXPECT_EQ(synced.Render(5000), free_running.Render(5000));
}

// A rising edge restarts the phase at minus the phase-modulation offset at
// that sample; with Sync X-Fade on, the old wave fades out over 4 samples
// weighted 0.8, 0.6, 0.4, 0.2, however the sub-blocks split the fade.
TEST(Oscillator2, SyncResetsThePhaseAtTheRisingEdge) {
    struct Case {
        const char* xfade;
        const char* phase_mod;  // volts, at full depth
        int host_block;
    };
    const std::vector<Case> cases = {{"0", "0", 96}, {"0", "2.5", 96}, {"1", "0", 96}, {"1", "0", 3},
                                     {"1", "2.5", 5}};
    constexpr size_t kEdge = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("x-fade ") + c.xfade + ", phase mod " + c.phase_mod + ", block " +
                     std::to_string(c.host_block));
        OscRig rig(c.host_block);
        rig.Set(Osc::PN_WAVEFORM, "0");
        rig.Set(Osc::PN_PITCH, "5");
        rig.Set(Osc::PN_SYNC_XFADE, c.xfade);
        rig.Set(Osc::PN_PHASE_MOD, c.phase_mod);
        rig.Set(Osc::PN_PM_DEPTH, "10");
        rig.Drive(Osc::PN_SYNC)->Stream(0, [](uint32_t t) { return t < kEdge ? -0.1f : 0.1f; });
        const std::vector<float> x = rig.Render(kEdge + 100);
        const uint32_t inc = rig.unit->Increment();
        const uint32_t offset = std::string(c.phase_mod) == "2.5" ? 0x40000000u : 0u;
        const float* e = rig.unit->CurrentTable()->GetEntries();
        const bool fade = std::string(c.xfade) == "1";
        if (!fade) {
            // T(-offset): the start of the sine's cycle, or a quarter before it.
            EXPECT_EQ(x[kEdge], offset == 0 ? 0.0f : -0.5f);
        }
        for (size_t j = 0; j < 100; ++j) {
            const float synced = ReadWavetable(e, PhaseAt(inc, j) - offset);
            const float unsynced = ReadWavetable(e, PhaseAt(inc, kEdge + j) - offset);
            float expected = synced;
            if (fade && j < 4) {
                const float old_weight = 0.8f - 0.2f * static_cast<float>(j);
                expected = (1 - old_weight) * synced + old_weight * unsynced;
            }
            EXPECT_NEAR(x[kEdge + j], expected, 1e-6f) << j;
        }
        // Before the edge the wave ran freely.
        for (size_t j = 900; j < kEdge; ++j)
            EXPECT_NEAR(x[j], ReadWavetable(e, PhaseAt(inc, j) - offset), 1e-6f) << j;
        EXPECT_EQ(rig.unit->SyncFadeLeft(), 0);
    }
}

// A sync fade that falls inside a table fade advances the table fade once
// per sample.
TEST(Oscillator2, SyncFadeInsideATableFadeKeepsTheTableFadeLength) {
    OscRig rig(5);
    rig.Set(Osc::PN_PITCH, "5");
    rig.Drive(Osc::PN_SYNC)->Stream(0, [](uint32_t t) { return t < 3 ? -0.1f : 0.1f; });
    rig.Render(15);
    EXPECT_EQ(rig.unit->TableFadeLeft(), 5);
    rig.Render(5);
    EXPECT_EQ(rig.unit->TableFadeLeft(), 0);
    EXPECT_EQ(rig.unit->CurrentTable(), rig.unit->TargetTable());
}

// The output trails the unmodulated phase by phase mod x depth cycles: at
// full depth (10 V) 2.5 V moves a sine by a quarter cycle.
TEST(Oscillator2, PhaseModulationShiftsThePhase) {
    constexpr size_t kN = 2000;
    const auto sine_at = [](const std::vector<float>& x, const float* e, uint32_t inc, auto offset_of) {
        float worst = 0.0f;
        for (size_t n = 1; n < x.size(); ++n)
            worst = std::max(worst, std::fabs(x[n] - ReadWavetable(e, PhaseAt(inc, n) - offset_of(n))));
        return worst;
    };
    const float* sine = SineWaveSet().Richest()->GetEntries();
    {
        SCOPED_TRACE("static");
        OscRig rig;
        rig.Set(Osc::PN_WAVEFORM, "0");
        rig.Set(Osc::PN_PHASE_MOD, "2.5");
        rig.Set(Osc::PN_PM_DEPTH, "10");
        const std::vector<float> x = rig.Render(kN);
        EXPECT_LT(sine_at(x, sine, rig.unit->Increment(), [](size_t) { return 0x40000000u; }), 1e-6f);
        EXPECT_EQ(x[0], -0.5f);
    }
    {
        SCOPED_TRACE("streaming, one sample behind");
        OscRig rig;
        rig.Set(Osc::PN_WAVEFORM, "0");
        rig.Set(Osc::PN_PM_DEPTH, "10");
        const auto pm = [](uint32_t t) { return 0.25f * std::sin(static_cast<float>(t) * 0.01f); };
        rig.Drive(Osc::PN_PHASE_MOD)->Stream(0, pm);
        const std::vector<float> x = rig.Render(kN);
        EXPECT_LT(sine_at(x, sine, rig.unit->Increment(),
                          [&](size_t n) {
                              return static_cast<uint32_t>(std::llrint(pm(static_cast<uint32_t>(n - 1)) * 4294967296.0f));
                          }),
                  1e-6f);
    }
    for (int pin : {Osc::PN_PHASE_MOD, Osc::PN_PM_DEPTH}) {
        // A static change of either input moves the phase at its time.
        SCOPED_TRACE(pin == Osc::PN_PHASE_MOD ? "phase mod steps" : "depth steps");
        OscRig rig;
        rig.Set(Osc::PN_WAVEFORM, "0");
        rig.Set(pin == Osc::PN_PHASE_MOD ? Osc::PN_PM_DEPTH : Osc::PN_PHASE_MOD, pin == Osc::PN_PHASE_MOD ? "10" : "2.5");
        rig.Drive(pin)->Hold(0, 0.0f)->Hold(500, pin == Osc::PN_PHASE_MOD ? 0.25f : 1.0f);
        const std::vector<float> x = rig.Render(kN);
        EXPECT_LT(sine_at(x, sine, rig.unit->Increment(), [](size_t n) { return n < 500 ? 0u : 0x40000000u; }), 1e-6f);
    }
}

// For a constant input, the static and the streaming routines give the
// same samples.
TEST(Oscillator2, StaticAndStreamingInputsAgree) {
    struct Case {
        const char* name;
        int pin;
        const char* volts;
        const char* waveform;
        const char* scale;
    };
    const std::vector<Case> cases = {
        {"pitch, 1 V/octave", Osc::PN_PITCH, "6.3", "1", "0"},
        {"pitch, 1 V/kHz", Osc::PN_PITCH, "0.7", "3", "1"},
        {"pulse width", Osc::PN_PULSE_WIDTH, "3", "4", "0"},
        {"phase mod", Osc::PN_PHASE_MOD, "2.5", "0", "0"},
        {"depth", Osc::PN_PM_DEPTH, "7.5", "2", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out[2];
        for (int streaming = 0; streaming < 2; ++streaming) {
            OscRig rig(64);
            rig.Set(Osc::PN_WAVEFORM, c.waveform);
            rig.Set(Osc::PN_FREQ_SCALE, c.scale);
            if (c.pin != Osc::PN_PHASE_MOD) rig.Set(Osc::PN_PHASE_MOD, "2");
            if (streaming) {
                const float v = std::stof(c.volts) * 0.1f;
                rig.Drive(c.pin)->Stream(0, [v](uint32_t) { return v; });
            } else {
                rig.Set(c.pin, c.volts);
            }
            out[streaming] = rig.Render(3000);
        }
        for (size_t n = 1; n < out[0].size(); ++n) ASSERT_NEAR(out[0][n], out[1][n], 1e-6f) << n;
    }
}

// Pulse Width -10..10 V sets the part of the cycle at the upper level
// (99.5% .. 0.5%, limited there); the mean stays 0.
TEST(Oscillator2, PulseWidthSetsTheDutyCycle) {
    struct Case {
        const char* volts;
        double high;  // part of the cycle at the upper level
    };
    const std::vector<Case> cases = {{"0", 0.5}, {"-5", 0.75}, {"5", 0.25}, {"-9.9", 0.995}, {"9.9", 0.005},
                                     {"20", 0.005}, {"-20", 0.995}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        OscRig rig;
        rig.Set(Osc::PN_WAVEFORM, "4");
        rig.Set(Osc::PN_PITCH, "2");  // 55 Hz: about 802 samples a cycle
        rig.Set(Osc::PN_PULSE_WIDTH, c.volts);
        const std::vector<float> x = Slice(rig.Render(44100 + 100), 100, 44100);
        const float upper = static_cast<float>(1.0 - c.high), lower = static_cast<float>(-c.high);
        const float middle = (upper + lower) / 2;
        const double high = static_cast<double>(std::count_if(x.begin(), x.end(), [&](float v) { return v > middle; })) /
                            static_cast<double>(x.size());
        EXPECT_NEAR(high, c.high, 0.003);
        EXPECT_NEAR(Mean(x), 0.0, 2e-3);
        // Mostly at the two levels.
        const auto near_level = std::count_if(x.begin(), x.end(), [&](float v) {
            return std::fabs(v - upper) < 0.05f || std::fabs(v - lower) < 0.05f;
        });
        EXPECT_GT(static_cast<double>(near_level) / static_cast<double>(x.size()), 0.95);
    }
}

TEST(Oscillator2, WhiteNoiseSequenceBelongsToTheEngine) {
    const auto white = [](int host_block) {
        auto rig = std::make_unique<OscRig>(host_block);
        rig->Set(Osc::PN_WAVEFORM, "5");
        return rig;
    };
    auto a = white(96);
    const std::vector<float> first = a->Render(4096);
    EXPECT_NEAR(first[0], 0.3668021f, 1e-7f);
    EXPECT_NEAR(first[1], 0.1262572f, 1e-7f);
    EXPECT_NEAR(first[2], 0.1012851f, 1e-7f);
    EXPECT_NEAR(Mean(first), 0.0, 0.01);
    for (float v : first) ASSERT_TRUE(v >= -0.5f && v < 0.5f) << v;
    double power = 0.0;
    for (float v : first) power += static_cast<double>(v) * v;
    EXPECT_NEAR(power / static_cast<double>(first.size()), 1.0 / 12.0, 0.005);

    // Each engine starts from 0 and keeps its own sequence, however engines
    // take turns.
    auto b = white(64);
    auto c = white(32);
    for (int i = 0; i < 40; ++i) {
        b->Render(64);
        c->Render(100);
    }
    EXPECT_EQ(Slice(b->Samples(), 0, 2560), Slice(first, 0, 2560));
    EXPECT_EQ(Slice(c->Samples(), 0, 4000), Slice(first, 0, 4000));
}

TEST(Oscillator2, NoiseOscillatorsOfOneEngineDrawInTurn) {
    OscRig rig(16);
    rig.Set(Osc::PN_WAVEFORM, "5");
    auto* second = rig.AddUnit<Osc>();
    second->m_sort_order = kUnitOrder - 1;  // runs right after the first
    auto* recorder = rig.engine.Add<Recorder>();
    ug_base::Connect(second->GetPlug(Osc::PN_AUDIO_OUT), recorder->GetPlug(Recorder::PN_IN));
    second->GetPlug(Osc::PN_WAVEFORM)->SetValueFromText("5");
    rig.Render(256);
    OscRig alone(16);
    alone.Set(Osc::PN_WAVEFORM, "5");
    const std::vector<float> sequence = alone.Render(512);
    // Per 16-sample span the first takes 16 values, then the second.
    for (size_t n = 0; n < 256; ++n) {
        const size_t span = n / 16, i = n % 16;
        ASSERT_EQ(rig.Samples()[n], sequence[span * 32 + i]) << n;
        ASSERT_EQ(recorder->m_samples[n], sequence[span * 32 + 16 + i]) << n;
    }
}

// Pink noise has equal power per octave.
TEST(Oscillator2, PinkNoiseFallsThreeDecibelsPerOctave) {
    OscRig rig;
    rig.Set(Osc::PN_WAVEFORM, "6");
    constexpr size_t kN = 1 << 16;
    const std::vector<float> x = Slice(rig.Render(kN + 4096), 4096, kN);
    // Averaged periodograms of 4096 samples.
    std::vector<double> power(2048, 0.0);
    for (size_t start = 0; start + 4096 <= kN; start += 2048) {
        const std::vector<double> s = Spectrum(Slice(x, start, 4096));
        for (size_t k = 0; k < s.size(); ++k) power[k] += s[k] * s[k];
    }
    std::vector<double> octaves;
    for (double lo = 100.0; lo < 10000.0; lo *= 2) {
        double sum = 0.0;
        for (size_t k = 0; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * kRate / 4096.0;
            if (hz >= lo && hz < 2 * lo) sum += power[k];
        }
        octaves.push_back(10.0 * std::log10(sum));
    }
    for (size_t i = 1; i < octaves.size(); ++i) EXPECT_NEAR(octaves[i], octaves[0], 1.0) << i;
}

// Sync, Phase Mod, PM Depth and Pulse Width do nothing to the noises.
TEST(Oscillator2, NoiseIgnoresTheWaveInputs) {
    OscRig plain;
    plain.Set(Osc::PN_WAVEFORM, "6");
    OscRig driven;
    driven.Set(Osc::PN_WAVEFORM, "6");
    driven.Drive(Osc::PN_SYNC)->Stream(0, [](uint32_t t) { return t % 40 < 20 ? -0.5f : 0.5f; });
    driven.Drive(Osc::PN_PHASE_MOD)->Stream(0, [](uint32_t t) { return 0.001f * static_cast<float>(t % 300); });
    driven.Drive(Osc::PN_PULSE_WIDTH)->Hold(0, 0.2f)->Hold(700, -0.4f);
    driven.Drive(Osc::PN_PM_DEPTH)->Hold(0, 0.5f)->Hold(900, 1.0f);
    EXPECT_EQ(driven.Render(3000), plain.Render(3000));
}

// Non-finite inputs never reach a table index or an undefined conversion:
// a NaN pitch plays 0 V, a NaN width or phase modulation reads as 0.
TEST(Oscillator2, NonFiniteInputsStaySafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int pin;
        const char* waveform;
        float bad;
        float same_as;
    };
    const std::vector<Case> cases = {
        {"pitch NaN", Osc::PN_PITCH, "1", nan, 0.0f},
        {"pitch -inf", Osc::PN_PITCH, "1", -inf, -10.0f},
        {"width NaN", Osc::PN_PULSE_WIDTH, "4", nan, 0.0f},
        {"width inf", Osc::PN_PULSE_WIDTH, "4", inf, 0.99f},
        {"phase mod NaN", Osc::PN_PHASE_MOD, "0", nan, 0.0f},
        {"depth NaN", Osc::PN_PM_DEPTH, "3", nan, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out[2];
        for (int i = 0; i < 2; ++i) {
            OscRig rig;
            rig.Set(Osc::PN_WAVEFORM, c.waveform);
            if (c.pin != Osc::PN_PHASE_MOD) rig.Set(Osc::PN_PHASE_MOD, "1");
            const float v = i == 0 ? c.bad : c.same_as;
            // Streaming, then held, then streaming again.
            rig.Drive(c.pin)->Stream(0, [v](uint32_t) { return v; })->Hold(500, v)->Stream(1000, [v](uint32_t) { return v; });
            out[i] = rig.Render(1500);
        }
        for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(out[0], out[1]);
    }
    OscRig sync;
    sync.Drive(Osc::PN_SYNC)->Stream(0, [nan](uint32_t t) { return t % 100 < 50 ? nan : -1.0f; });
    for (float v : sync.Render(1000)) ASSERT_TRUE(std::isfinite(v));
}

// A new waveform set while playing fades at once from its richest table to
// the table for the pitch, even when the opening fade has not ended: the
// rest of that fade is dropped rather than played from the richest table.
TEST(Oscillator2, WaveformChangeFadesFromTheNewSetsRichestTable) {
    OscRig rig(10);
    rig.Set(Osc::PN_WAVEFORM, "0");
    rig.Set(Osc::PN_PITCH, "5");
    rig.Render(10);  // halfway through the opening fade of the sine
    ASSERT_EQ(rig.unit->TableFadeLeft(), 10);
    rig.unit->GetPlug(Osc::PN_WAVEFORM)->SetValueFromText("1");
    const std::vector<float> x = rig.Render(200);
    EXPECT_EQ(rig.unit->CurrentWaveSet(), &SmoothSawWaveSet());
    const Uwavetable* chosen = rig.unit->CurrentTable();
    EXPECT_EQ(HighestHarmonic(chosen), 36);
    const float* richest = SmoothSawWaveSet().Richest()->GetEntries();
    for (size_t n = 10; n < 210; ++n) {
        const uint32_t p = PhaseAt(42852285u, n);
        const float now = ReadWavetable(chosen->GetEntries(), p);
        const float old_weight = n < 30 ? static_cast<float>(30 - n) / 21.0f : 0.0f;
        EXPECT_NEAR(x[n], (1 - old_weight) * now + old_weight * ReadWavetable(richest, p), 1e-6f) << n;
    }
}

// The first oscillator that opens seeds the engine's random generator from
// the clock, unless something (a test) seeded it before.
TEST(Oscillator2, SeedsTheEngineRandomGeneratorOnlyWhenUnseeded) {
    OscRig seeded;
    seeded.engine.master.m_random.Seed(1234);
    seeded.Render(10);
    EngineRandom reference;
    reference.Seed(1234);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seeded.engine.master.m_random.Next(), reference.Next());

    OscRig unseeded;
    EXPECT_FALSE(unseeded.engine.master.m_random.IsSeeded());
    unseeded.Render(10);
    EXPECT_TRUE(unseeded.engine.master.m_random.IsSeeded());
    for (int i = 0; i < 100; ++i) {
        const int32_t r = unseeded.engine.master.m_random.Next();
        ASSERT_TRUE(r >= 0 && r <= 32767);
    }
}

// Inputs that no wire feeds read as 0 V rather than a missing buffer.
TEST(Oscillator2, RunsWithNothingConnected) {
    TestEngine engine(96);
    engine.app.m_sample_rate = 44100.0f;
    auto* osc = engine.Add<Osc>();
    engine.Start();
    for (int i = 0; i < 10; ++i) engine.Run(96);
    // 0 V: 13.75 Hz saw.
    EXPECT_EQ(osc->Increment(), 1339133u);
    EXPECT_EQ(osc->GetPlug(Osc::PN_AUDIO_OUT)->m_state, ST_RUN);
}

// The module types "Oscillator" and "New Osc" make this unit.
TEST(Oscillator2, BuiltInTypesCreateIt) {
    for (const char* name : {"Oscillator", "New Osc"}) {
        SCOPED_TRACE(name);
        const module_type_entry* row = BuiltInTypeTable();
        while (std::string(row->name) != name && std::string(row->name) != kTypeTableEnd) ++row;
        ASSERT_EQ(std::string(row->name), name);
        ASSERT_NE(row->unit_class, nullptr);
        unit_creator create = BuiltInCreators().UnitCreator(row->unit_class);
        std::unique_ptr<ug_base> unit(create());
        EXPECT_NE(dynamic_cast<Osc*>(unit.get()), nullptr);
        std::unique_ptr<ug_base> another(unit->Create());
        EXPECT_NE(dynamic_cast<Osc*>(another.get()), nullptr);
    }
}
