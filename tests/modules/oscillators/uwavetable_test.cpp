#include "modules/oscillators/uwavetable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/registry/lookup_table.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_units.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The pitch table of an engine at this rate, fetched as an opening unit does.
std::vector<int32_t> PitchTableAt(float rate) {
    TestEngine engine;
    engine.app.m_sample_rate = rate;
    auto* unit = engine.Add<PassThrough>();
    ULookup_Integer* table = FetchOscPitchTable(unit);
    EXPECT_NE(table, nullptr);
    EXPECT_TRUE(table->IsFilled());
    EXPECT_EQ(table->Size(), kOscPitchTableSize);
    return std::vector<int32_t>(table->GetEntries(), table->GetEntries() + table->Size());
}

uint32_t KeepMaxOfHarmonic(int k) {
    return static_cast<uint32_t>(2147483648.0L / k * std::pow(2.0L, -1.0L / 6.0L));
}

// The highest harmonic of each table, richest first, read back from the
// bounds (m_keep_max is 2^31 / K x 2^(-1/6)).
std::vector<int> HighestHarmonics(const WaveSet& set) {
    std::vector<int> k;
    for (int i = 0; i < set.Size(); ++i) {
        int h = 1;
        while (KeepMaxOfHarmonic(h) > set.Table(i)->m_keep_max) ++h;
        k.push_back(h);
    }
    return k;
}

// Peak amplitude and phase of harmonic k of a table's 512 samples.
std::complex<double> Harmonic(const Uwavetable& table, int k) {
    std::complex<double> sum = 0.0;
    for (int v = 0; v < Uwavetable::kSamples; ++v)
        sum += static_cast<double>(table.GetValue(v)) *
               std::polar(1.0, -2.0 * std::numbers::pi * k * v / Uwavetable::kSamples);
    return sum * (2.0 / Uwavetable::kSamples);
}

}  // namespace

TEST(OscPitchTable, HoldsTheIncrementsOfTheOctaveFrom8To9Volts) {
    const std::vector<int32_t> t = PitchTableAt(44100.0f);
    EXPECT_EQ(static_cast<uint32_t>(t[0]), 342818280u);
    EXPECT_EQ(static_cast<uint32_t>(t[512]), 685636566u);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i], t[i - 1]) << i;
    // Entry i is 440 x 2^(3 + i/512) Hz (a little sharp: the constant 0.8
    // is taken in single precision).
    for (int i : {1, 100, 256, 511, 513}) {
        const double hz = static_cast<double>(static_cast<uint32_t>(t[static_cast<size_t>(i)])) * 44100.0 / 4294967296.0;
        EXPECT_NEAR(hz / (440.0 * std::pow(2.0, 3.0 + i / 512.0)), 1.0, 1e-7) << i;
    }
}

TEST(OscPitchTable, IsRefilledForANewSampleRate) {
    TestEngine engine;
    auto* unit = engine.Add<PassThrough>();
    engine.app.m_sample_rate = 44100.0f;
    ULookup_Integer* first = FetchOscPitchTable(unit);
    EXPECT_EQ(static_cast<uint32_t>(first->GetValue(0)), 342818280u);
    engine.app.m_sample_rate = 48000.0f;
    ULookup_Integer* second = FetchOscPitchTable(unit);
    EXPECT_EQ(second, first);  // one pooled table, keyed by the rate
    EXPECT_EQ(engine.app.m_tables.KeyOf(kOscPitchTableName), 48000);
    EXPECT_EQ(static_cast<uint32_t>(second->GetValue(0)), OscPitchTableEntry(0, 48000.0f));
    EXPECT_NEAR(static_cast<uint32_t>(second->GetValue(0)) * 48000.0 / 4294967296.0, 3520.0, 1e-3);
}

TEST(PitchToIncrement, VoltsPerOctaveGivesTheExactIncrements) {
    const std::vector<int32_t> t = PitchTableAt(44100.0f);
    struct Case {
        float pitch;
        uint32_t increment;
    };
    const std::vector<Case> cases = {
        {0.5f, 42852285u},      // 5 V: 440.00004 Hz
        {0.6f, 85704570u},      // 6 V: volts are taken in single precision
        {0.0f, 1339133u},       // 0 V: 13.75 Hz
        {1.0f, 1371273120u},    // 10 V
        {-2.3f, 0u},            // -23 V: shifted out entirely
        {1.6f, 0xFFFFFFFFu},    // 16 V: 8 octaves up overflows 32 bits
        {1.7f, 0xFFFFFFFFu},    // 17 V: saturates
        {1.0e30f, 0xFFFFFFFFu},
        {-1.0e30f, 0u},
        {kInf, 0xFFFFFFFFu},
        {-kInf, 0u},
        {kNaN, 1339133u},       // NaN reads as 0 V
        {-kNaN, 1339133u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        EXPECT_EQ(PitchToIncrementOctave(c.pitch, t.data()), c.increment);
        EXPECT_EQ(PitchToIncrement(c.pitch, FS_VOLTS_PER_OCTAVE, t.data(), 44100.0f), c.increment);
    }
}

TEST(PitchToIncrement, VoltsPerOctaveIsMonotonicAndDoublesPerVolt) {
    const std::vector<int32_t> t = PitchTableAt(44100.0f);
    uint32_t previous = 0;
    for (int mv = -23000; mv <= 15000; mv += 7) {
        const float pitch = static_cast<float>(mv) / 10000.0f;
        const uint32_t inc = PitchToIncrementOctave(pitch, t.data());
        ASSERT_GE(inc, previous) << mv;
        previous = inc;
        const double hz = inc * 44100.0 / 4294967296.0;
        // Above 0 V the increment is large enough to keep the exact ratio.
        if (mv >= 0 && mv <= 11000) {
            EXPECT_NEAR(hz / (440.0 * std::pow(2.0, mv / 1000.0 - 5.0)), 1.0, 5e-6) << mv;
        }
    }
}

TEST(PitchToIncrement, VoltsPerKilohertz) {
    struct Case {
        float pitch;
        uint32_t increment;
    };
    const auto hz = [](double f) { return static_cast<uint32_t>(f * 4294967296.0 / 44100.0 + 0.5); };
    const std::vector<Case> cases = {
        {0.044f, hz(440.0)},
        {0.1f, hz(1000.0)},
        {0.0f, 0u},
        {-0.3f, 0u},
        {2.205f, 2147483648u},  // fs / 20000: the Nyquist frequency
        {5.0f, 2147483648u},
        {kInf, 2147483648u},
        {-kInf, 0u},
        {kNaN, 2147483648u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        EXPECT_EQ(PitchToIncrementKhz(c.pitch, 44100.0f), c.increment);
        EXPECT_EQ(PitchToIncrement(c.pitch, FS_VOLTS_PER_KHZ, nullptr, 44100.0f), c.increment);
    }
}

TEST(WaveSets, HaveTheTablesOfTheirPartialLists) {
    struct Case {
        std::string name;
        const WaveSet* set;
        std::vector<int> highest;  // richest first
    };
    const std::vector<int> saw = {256, 210, 148, 104, 73, 51, 36, 25, 17, 12, 8, 5, 3, 2, 1};
    const std::vector<Case> cases = {
        {"sine", &SineWaveSet(), {1}},
        {"cosine", &CosineWaveSet(), {1}},
        {"smooth saw", &SmoothSawWaveSet(), saw},
        {"plain saw", &PlainSawWaveSet(), saw},
        {"triangle", &TriangleWaveSet(), {255, 231, 163, 115, 81, 57, 39, 27, 19, 13, 9, 5, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HighestHarmonics(*c.set), c.highest);
        for (int i = 0; i < c.set->Size(); ++i) {
            const Uwavetable& t = *c.set->Table(i);
            ASSERT_EQ(t.Size(), Uwavetable::kEntries);
            EXPECT_TRUE(t.IsFilled());
            EXPECT_EQ(t.GetValue(512), t.GetValue(0)) << i;
            EXPECT_EQ(t.GetValue(513), t.GetValue(1)) << i;
            EXPECT_EQ(t.m_keep_max, KeepMaxOfHarmonic(c.highest[static_cast<size_t>(i)])) << i;
            if (i == 0) {
                EXPECT_EQ(t.m_pick_min, 0u);
                EXPECT_EQ(t.m_keep_min, 0u);
            } else {
                // Picked where the richer table would alias, kept a semitone lower.
                EXPECT_EQ(t.m_pick_min, c.set->Table(i - 1)->m_keep_max) << i;
                EXPECT_NEAR(t.m_keep_min, t.m_pick_min * std::pow(2.0, -1.0 / 12.0), 1.0) << i;
            }
        }
    }
}

TEST(WaveSets, SawFundamentalBoundsAreExact) {
    for (const WaveSet* set : {&SmoothSawWaveSet(), &PlainSawWaveSet()}) {
        const Uwavetable& fundamental = *set->Poorest();
        EXPECT_EQ(fundamental.m_keep_max, 1913190429u);
        EXPECT_EQ(fundamental.m_pick_min, 956595214u);
        EXPECT_EQ(fundamental.m_keep_min, 902905650u);
        EXPECT_EQ(set->Table(set->Size() - 2)->m_keep_max, 956595214u);
    }
    EXPECT_EQ(SineWaveSet().Richest()->m_keep_max, 1913190429u);
}

// Each table holds exactly its partials: amplitude A(n) x S x 0.5, times the
// window 0.54 + 0.46 cos(pi (K - 1) / (h + 1)) when it is on, in sine phase
// (cosine phase for the cosine set), and nothing above its highest one.
TEST(WaveSets, TablesHoldTheirPartialsAndNothingElse) {
    struct Case {
        std::string name;
        const WaveSet* set;
        bool window;
        bool cosine;
        std::function<double(int)> amplitude;  // of harmonic k, 0 when absent
        std::function<int(int)> index;         // n of harmonic k
    };
    const auto saw = [](int k) { return -0.32 / k; };
    const auto triangle = [](int k) {
        if (k % 2 == 0) return 0.0;
        return (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) * 0.405 / (static_cast<double>(k) * k);
    };
    const std::vector<Case> cases = {
        {"sine", &SineWaveSet(), true, false, [](int k) { return k == 1 ? 0.5 : 0.0; }, [](int k) { return k - 1; }},
        {"cosine", &CosineWaveSet(), true, true, [](int k) { return k == 1 ? 0.5 : 0.0; }, [](int k) { return k - 1; }},
        {"smooth saw", &SmoothSawWaveSet(), true, false, saw, [](int k) { return k - 1; }},
        {"plain saw", &PlainSawWaveSet(), false, false, saw, [](int k) { return k - 1; }},
        {"triangle", &TriangleWaveSet(), false, false, triangle, [](int k) { return (k - 1) / 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> highest = HighestHarmonics(*c.set);
        for (int i = 0; i < c.set->Size(); ++i) {
            const int top = highest[static_cast<size_t>(i)];
            const int h = c.index(top);
            for (int k = 1; k < 256; ++k) {
                double expected = k <= top ? c.amplitude(k) : 0.0;
                if (c.window && expected != 0.0) expected *= 0.54 + 0.46 * std::cos(std::numbers::pi * (k - 1) / (h + 1));
                const std::complex<double> got = Harmonic(*c.set->Table(i), k);
                // sin has phase -90 degrees in the DFT: its imaginary part is -A.
                const double value = c.cosine ? got.real() : -got.imag();
                ASSERT_NEAR(value, expected, 2e-7) << "table " << i << " harmonic " << k;
                ASSERT_NEAR(c.cosine ? got.imag() : got.real(), 0.0, 2e-7) << "table " << i << " harmonic " << k;
            }
        }
    }
}

TEST(WaveSets, PeakAtAboutHalfFullScale) {
    struct Case {
        const WaveSet* set;
        float low, high;
    };
    // The plain saw overshoots at its jump by about 9% of the jump (Gibbs);
    // the window removes most of it.
    const std::vector<Case> cases = {{&SineWaveSet(), 0.4999f, 0.5001f},
                                     {&SmoothSawWaveSet(), 0.47f, 0.52f},
                                     {&PlainSawWaveSet(), 0.58f, 0.6f},
                                     {&TriangleWaveSet(), 0.49f, 0.51f}};
    for (size_t c = 0; c < cases.size(); ++c) {
        const Uwavetable& richest = *cases[c].set->Richest();
        float peak = 0.0f;
        for (int v = 0; v < Uwavetable::kSamples; ++v) peak = std::max(peak, std::fabs(richest.GetValue(v)));
        EXPECT_GE(peak, cases[c].low) << c;
        EXPECT_LE(peak, cases[c].high) << c;
    }
    // The saw rises through 0 at half a cycle, from about -0.5 to +0.5.
    const Uwavetable& saw = *PlainSawWaveSet().Richest();
    EXPECT_NEAR(saw.GetValue(256), 0.0f, 1e-6f);
    EXPECT_NEAR(saw.GetValue(128), -0.25f, 0.01f);
    EXPECT_NEAR(saw.GetValue(384), 0.25f, 0.01f);
}

TEST(WaveSets, ChooseTheRichestTableThatDoesNotAlias) {
    // 5 V at 44.1 kHz plays the table with harmonics up to 36.
    const WaveSet& saw = SmoothSawWaveSet();
    const std::vector<int> highest = HighestHarmonics(saw);
    int chosen = -1;
    for (int i = 0; i < saw.Size(); ++i)
        if (saw.Table(i) == saw.Choose(42852285u)) chosen = i;
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(highest[static_cast<size_t>(chosen)], 36);
    for (const WaveSet* set : {&SineWaveSet(), &SmoothSawWaveSet(), &PlainSawWaveSet(), &TriangleWaveSet(),
                               &CosineWaveSet()}) {
        EXPECT_EQ(set->Choose(0u), set->Richest());
        EXPECT_EQ(set->Choose(1913190429u), set->Poorest());
        EXPECT_EQ(set->Choose(1913190430u), &SilentWavetable());
        EXPECT_EQ(set->Choose(0xFFFFFFFFu), &SilentWavetable());
        for (int i = 1; i < set->Size(); ++i) {
            const uint32_t pick = set->Table(i)->m_pick_min;
            EXPECT_EQ(set->Choose(pick), set->Table(i));
            EXPECT_EQ(set->Choose(pick - 1), set->Table(i - 1));
        }
        // Whatever is chosen, its highest partial stays below 2^(-1/6) of Nyquist.
        for (uint32_t inc = 1000; inc < 1913190429u; inc += 7777777u) {
            const Uwavetable* t = set->Choose(inc);
            EXPECT_LE(inc, t->m_keep_max);
            EXPECT_GE(inc, t->m_pick_min);
        }
    }
    const Uwavetable& silent = SilentWavetable();
    EXPECT_EQ(silent.m_keep_min, 1913190429u);
    EXPECT_EQ(silent.m_pick_min, 1913190429u);
    EXPECT_EQ(silent.m_keep_max, 0xFFFFFFFFu);
    for (int v = 0; v < Uwavetable::kEntries; ++v) ASSERT_EQ(silent.GetValue(v), 0.0f);
}

TEST(WaveSets, AreBuiltOnceAndKeptForTheProcess) {
    const WaveSet& first = SmoothSawWaveSet();
    const Uwavetable* table = first.Table(3);
    const float* entries = table->GetEntries();
    // Engines at other rates open oscillators: nothing is rebuilt or moved.
    for (float rate : {48000.0f, 96000.0f, 22050.0f}) {
        TestEngine engine;
        engine.app.m_sample_rate = rate;
        FetchOscPitchTable(engine.Add<PassThrough>());
        EXPECT_EQ(&SmoothSawWaveSet(), &first);
        EXPECT_EQ(SmoothSawWaveSet().Table(3), table);
        EXPECT_EQ(SmoothSawWaveSet().Table(3)->GetEntries(), entries);
    }
}

TEST(WaveSets, BuildingAnUnknownTypeGivesAnEmptySet) {
    WaveSet set;
    BuildBandLimitedTables(set, WT_SAW, false);
    EXPECT_EQ(set.Size(), 15);
    BuildBandLimitedTables(set, 3, false);
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(set.Choose(1000u), &SilentWavetable());
}

// The span readers (a static pitch, given phases) give ReadWavetable's floats to the bit,
// for spans of every length around the four-sample steps, phases that wrap
// and table indexes up to the last pair.
TEST(WavetableSpan, GivesReadWavetablesSamplesExactly) {
    const WaveSet& saw = SmoothSawWaveSet();
    struct Case {
        uint32_t phase;
        uint32_t increment;
    };
    const Case cases[] = {
        {0u, 0u},                    // a held phase
        {0u, 12345678u},             // a low note
        {0xFFFFFF00u, 0x01000001u},  // wraps on the first steps
        {0xFF800000u, 0x7FFFFFFFu},  // index 511 and half-cycle steps
        {123456789u, 0xFFFFFFFFu},   // a phase running backwards
    };
    for (const Case& c : cases) {
        for (int table = 0; table < saw.Size(); table += 3) {
            const float* entries = saw.Table(table)->GetEntries();
            for (int n = 0; n <= 13; ++n) {
                for (const bool negate : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "phase " << c.phase << " increment " << c.increment
                                                      << " table " << table << " n " << n << " negate " << negate);
                    std::vector<float> out(static_cast<size_t>(n) + 1, 7.0f);
                    const uint32_t end = ReadWavetableSpan(entries, c.phase, c.increment, out.data(), n, negate);
                    uint32_t phase = c.phase;
                    for (int i = 0; i < n; ++i, phase += c.increment) {
                        const float want = negate ? -ReadWavetable(entries, phase) : ReadWavetable(entries, phase);
                        ASSERT_EQ(std::bit_cast<uint32_t>(out[static_cast<size_t>(i)]), std::bit_cast<uint32_t>(want))
                            << i;
                    }
                    EXPECT_EQ(end, phase);
                    EXPECT_EQ(out[static_cast<size_t>(n)], 7.0f);  // nothing written past the span
                    // The reader of given phases (a streaming pitch), on the same phases.
                    std::vector<uint32_t> phases;
                    for (int i = 0; i < n; ++i) phases.push_back(c.phase + static_cast<uint32_t>(i) * c.increment);
                    std::vector<float> again(static_cast<size_t>(n) + 1, 7.0f);
                    ReadWavetablePhases(entries, phases.data(), again.data(), n, negate);
                    for (int i = 0; i <= n; ++i)
                        ASSERT_EQ(std::bit_cast<uint32_t>(again[static_cast<size_t>(i)]),
                                  std::bit_cast<uint32_t>(out[static_cast<size_t>(i)]))
                            << i;
                }
            }
        }
    }
}
