#pragma once
// Band-limited wavetables and pitch conversion for the oscillators.
//
// A waveform is stored as a wave set: several one-cycle tables of the same
// shape, each with fewer partials than the one before, so an oscillator can
// always play the richest table that does not alias at its frequency.
//
// Phases are unsigned 32-bit numbers: 2^32 is one cycle, and a phase
// increment is the fraction of a cycle advanced per sample times 2^32, so
// 2^31 is the Nyquist frequency.
//
// The wave sets do not depend on the sample rate: each is built once per
// process on first use (thread-safely) and never changes afterwards, so any
// number of engines at any rates may read them on their audio threads while
// another engine opens its units. The pitch table "osc pitch lookup" does
// depend on the rate and lives in the application's table pool, keyed by it.
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/registry/lookup_table.h"

namespace kv {

class ug_base;

// One band-limited table: 514 floats (512 samples of one cycle, then copies
// of samples 0 and 1, so interpolating at index 511 needs no wrap), and the
// phase-increment bounds that decide when an oscillator uses it.
class Uwavetable : public ULookup {
public:
    static constexpr int kSamples = 512;
    static constexpr int kEntries = kSamples + 2;

    // An oscillator that uses this table keeps it while its increment is at
    // least this...
    uint32_t m_keep_min = 0;
    // ...and at most this: the highest increment the table is meant for (its
    // highest partial reaches 2^(-1/6) of the Nyquist frequency there).
    uint32_t m_keep_max = 0;
    // A fresh choice takes this table only for increments of at least this.
    uint32_t m_pick_min = 0;
};

// The waveforms a wave set can be built from.
enum wave_type : int32_t {
    WT_SINE = 0,
    WT_COSINE = 1,  // the sine's partial, summed as a cosine
    WT_SAW = 2,     // 256 harmonics, rising from -0.5 to +0.5 over a cycle
    WT_TRIANGLE = 5,  // 128 odd harmonics, peaks at about +-0.5
};

// Tables of one shape, the richest (all partials, for the lowest pitches)
// at index 0, the poorest (the fundamental alone) last.
class WaveSet {
public:
    int Size() const { return static_cast<int>(m_tables.size()); }
    bool Empty() const { return m_tables.empty(); }
    const Uwavetable* Table(int index) const { return m_tables[static_cast<size_t>(index)].get(); }
    const Uwavetable* Richest() const { return Table(0); }
    const Uwavetable* Poorest() const { return Table(Size() - 1); }

    // A fresh choice for a phase increment: the richest table whose highest
    // partial stays below 2^(-1/6) of the Nyquist frequency (the last table
    // whose m_pick_min is not above the increment), or the silent table
    // when even the fundamental is above that. Comparisons are unsigned.
    const Uwavetable* Choose(uint32_t increment) const;

    std::vector<std::unique_ptr<Uwavetable>> m_tables;
};

// Empties the set and fills it with the tables of the given type; window
// rolls the upper partials off ("Smooth Peaks"). Types other than those of
// wave_type leave the set empty. Load thread; the process-wide sets below
// are built with it once.
void BuildBandLimitedTables(WaveSet& set, int32_t type, bool window);

// The process-wide sets, built on first use (safe from any thread) and
// immutable afterwards.
const WaveSet& SineWaveSet();          // type 0, window on: one table
const WaveSet& SmoothSawWaveSet();     // type 2, window on
const WaveSet& PlainSawWaveSet();      // type 2, window off
const WaveSet& TriangleWaveSet();      // type 5, window off
const WaveSet& CosineWaveSet();        // type 1, window on: one table
// 514 zeros, chosen above the fundamental's limit: m_keep_min and
// m_pick_min are the sine table's m_keep_max, m_keep_max is 0xFFFFFFFF.
const Uwavetable& SilentWavetable();

// Reads a table at a phase: 9 index bits, 23 fraction bits, interpolated.
// The fraction bits become the mantissa of 1 + fraction, from which 1 is
// taken: the same float as converting them and scaling by 2^-23 (every step
// is exact), with no integer conversion.
inline float ReadWavetable(const float* entries, uint32_t phase) {
    const uint32_t i = phase >> 23;
    const float f = std::bit_cast<float>(0x3F800000u | (phase & 0x7FFFFFu)) - 1.0f;
    const float a = entries[i];
    return a + (entries[i + 1] - a) * f;
}

// Reads sample_frames samples at the phases phase, phase + increment, ...
// into out (negated when negate is set) and returns the phase after the
// last: exactly the floats ReadWavetable gives, four samples at a time
// (one 8-byte load per sample fetches both interpolation points).
uint32_t ReadWavetableSpan(const float* entries, uint32_t phase, uint32_t increment, float* out,
                           int sample_frames, bool negate);

// Reads sample_frames samples at the given phases into out (negated when
// negate is set): the floats ReadWavetable gives, four samples at a time.
void ReadWavetablePhases(const float* entries, const uint32_t* phases, float* out, int sample_frames, bool negate);

// ---- pitch conversion ---------------------------------------------------

// Name and size of the shared pitch table: 514 phase increments covering
// one octave, from 8 V (entry 0) to 9 V (entry 512) in steps of 1/512 V.
inline constexpr const char* kOscPitchTableName = "osc pitch lookup";
inline constexpr int kOscPitchTableSize = 514;

// Entry i of the pitch table at a sample rate: the increment of
// 440 x 2^(3 + i/512) Hz, rounded.
uint32_t OscPitchTableEntry(int index, float sample_rate);

// Fetches "osc pitch lookup" for the unit's sample rate (the rate truncated
// is the key) and fills it when it is not marked filled. Load thread, at
// open; a unit opened later on the audio thread at the same rate finds it
// filled and neither locks nor allocates.
ULookup_Integer* FetchOscPitchTable(ug_base* unit);

// Freq Scale choices of the oscillators.
enum freq_scale : int16_t {
    FS_VOLTS_PER_OCTAVE = 0,
    FS_VOLTS_PER_KHZ = 1,
};

// 1 volt per octave, 5 V (pitch 0.5) = 440 Hz; table = the pitch table's
// entries. Volts are taken in single precision (10 x pitch); pitches below
// -23 V give 0, pitches from 17 V up saturate at 0xFFFFFFFF. A NaN pitch
// reads as 0 V and infinities as the nearest limit, so no value can form a
// wild table index.
inline uint32_t PitchToIncrementOctave(float pitch, const int32_t* table) {
    float volts = 10.0f * pitch;
    volts = volts == volts ? volts : 0.0f;
    // Outside +-64 V every result is already 0 or saturated; inside, the
    // bit trick below is exact (it holds for |V| below 2^19).
    volts = volts < -64.0f ? -64.0f : volts;
    volts = volts > 64.0f ? 64.0f : volts;
    // In V + 1.5 x 2^20 the low 32 mantissa bits hold the fraction of V times
    // 2^32, and the high word minus 0x41380000 is floor(V).
    const double biased = static_cast<double>(volts) + 1572864.0;
    const uint64_t bits = std::bit_cast<uint64_t>(biased);
    const uint32_t fraction = static_cast<uint32_t>(bits);
    const int32_t octave = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) - 0x41380000u);
    const uint32_t index = fraction >> 23;
    const uint64_t low = static_cast<uint32_t>(table[index]);
    const uint64_t high = static_cast<uint32_t>(table[index + 1]);
    const uint64_t base = low + (((high - low) * (fraction & 0x7FFFFFu)) >> 23);
    const int32_t shift = 8 - octave;
    if (shift >= 0) return shift >= 32 ? 0u : static_cast<uint32_t>(base >> shift);
    if (-shift > 8) return 0xFFFFFFFFu;
    const uint64_t up = base << -shift;
    return up > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(up);
}

// 1 volt per kHz: hz = 10000 x pitch (single precision), limited to
// 0 .. sample_rate / 2 (NaN: sample_rate / 2); the increment of hz, rounded.
inline uint32_t PitchToIncrementKhz(float pitch, float sample_rate) {
    const float nyquist = sample_rate * 0.5f;
    float hz = pitch * 10000.0f;
    hz = hz == hz ? hz : nyquist;
    hz = hz < 0.0f ? 0.0f : hz;
    hz = hz > nyquist ? nyquist : hz;
    return static_cast<uint32_t>(static_cast<double>(hz) * 4294967296.0 / static_cast<double>(sample_rate) + 0.5);
}

// Either scale (freq_scale), as the oscillators convert a static pitch.
uint32_t PitchToIncrement(float pitch, int32_t scale, const int32_t* table, float sample_rate);

}  // namespace kv
