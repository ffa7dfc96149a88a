#include "modules/oscillators/uwavetable.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include "engine/core/ug_base.h"

namespace kv {

namespace {

struct partial {
    int32_t harmonic;   // K
    long double amplitude;  // A, scaled to a peak of about 0.5
};

// The partial list of a type, amplitudes scaled by S x 0.5.
std::vector<partial> PartialsOf(int32_t type) {
    std::vector<partial> partials;
    long double scale = 1.0L;
    switch (type) {
        case WT_SINE:
        case WT_COSINE: partials.push_back({1, 1.0L}); break;
        case WT_SAW:
            scale = 0.64L;
            for (int32_t n = 0; n < 256; ++n) partials.push_back({n + 1, -1.0L / (n + 1)});
            break;
        case WT_TRIANGLE:
            scale = 0.81L;
            for (int32_t n = 0; n < 128; ++n) {
                const long double k = 2 * n + 1;
                partials.push_back({2 * n + 1, (n % 2 == 0 ? 1.0L : -1.0L) / (k * k)});
            }
            break;
        default: break;
    }
    for (partial& p : partials) p.amplitude *= scale * 0.5L;
    return partials;
}

// sin(2 pi j / 512) for j = 0..511. Every argument a table sums is a whole
// multiple of 2 pi / 512 (sample v of harmonic K is at v K 2 pi / 512), so
// the sines are read here, exactly reduced, instead of being recomputed.
const std::array<long double, Uwavetable::kSamples>& SineOfSteps() {
    static const std::array<long double, Uwavetable::kSamples> sines = [] {
        std::array<long double, Uwavetable::kSamples> s{};
        for (int j = 0; j < Uwavetable::kSamples; ++j)
            s[static_cast<size_t>(j)] = std::sin(2.0L * std::numbers::pi_v<long double> * j / Uwavetable::kSamples);
        return s;
    }();
    return sines;
}

uint32_t TruncateIncrement(long double u) {
    if (!(u > 0.0L)) return 0;
    if (u >= 4294967295.0L) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(u);
}

}  // namespace

const Uwavetable* WaveSet::Choose(uint32_t increment) const {
    if (m_tables.empty() || Poorest()->m_keep_max < increment) return &SilentWavetable();
    int n = Size() - 1;
    while (n > 0 && Table(n)->m_pick_min > increment) --n;
    return Table(n);
}

void BuildBandLimitedTables(WaveSet& set, int32_t type, bool window) {
    const std::vector<partial> partials = PartialsOf(type);
    const int m = static_cast<int>(partials.size());
    set.m_tables.clear();
    if (m == 0) return;

    const auto& sines = SineOfSteps();
    const long double pi = std::numbers::pi_v<long double>;
    const long double semitone_below = std::pow(2.0L, -1.0L / 12.0L);
    const long double below_nyquist = std::pow(2.0L, -1.0L / 6.0L);
    const int quarter = Uwavetable::kSamples / 4;  // cos x = sin(x + pi/2)
    std::vector<long double> weights;

    int h = 0;  // index of the highest partial of the table being built
    for (;;) {
        const long double limit = std::sqrt(2.0L) * partials[static_cast<size_t>(h)].harmonic;
        int t = m;
        if (h != m - 1) {
            t = h + 1;
            while (t < m - 1 && partials[static_cast<size_t>(t)].harmonic < limit) ++t;
        }

        auto table = std::make_unique<Uwavetable>();
        table->SetSize(Uwavetable::kEntries);
        const long double u = 2147483648.0L / partials[static_cast<size_t>(h)].harmonic * below_nyquist;
        table->m_keep_max = TruncateIncrement(u);
        if (!set.m_tables.empty()) {
            // The poorer table is picked from where this one would start to
            // alias, and kept down to a semitone below that.
            Uwavetable* poorer = set.m_tables.front().get();
            poorer->m_pick_min = TruncateIncrement(u);
            poorer->m_keep_min = TruncateIncrement(u * semitone_below);
        }

        weights.assign(static_cast<size_t>(h + 1), 0.0L);
        for (int n = 0; n <= h; ++n) {
            const partial& p = partials[static_cast<size_t>(n)];
            long double w = p.amplitude;
            if (window) w *= 0.54L + 0.46L * std::cos(pi * (p.harmonic - 1) / (h + 1));
            weights[static_cast<size_t>(n)] = w;
        }
        const int phase_shift = type == WT_COSINE ? quarter : 0;
        for (int v = 0; v < Uwavetable::kEntries; ++v) {
            long double sum = 0.0L;
            for (int n = h; n >= 0; --n) {
                const int64_t step = static_cast<int64_t>(v) * partials[static_cast<size_t>(n)].harmonic + phase_shift;
                sum += weights[static_cast<size_t>(n)] * sines[static_cast<size_t>(step % Uwavetable::kSamples)];
            }
            table->SetValue(v, static_cast<float>(sum));
        }
        table->SetFilled(true);
        set.m_tables.insert(set.m_tables.begin(), std::move(table));

        if (t >= m) break;
        h = t;
    }
    Uwavetable* richest = set.m_tables.front().get();
    richest->m_pick_min = 0;
    richest->m_keep_min = 0;
}

namespace {

WaveSet MakeSet(int32_t type, bool window) {
    WaveSet set;
    BuildBandLimitedTables(set, type, window);
    return set;
}

}  // namespace

// Function-local statics: built once, by the first caller, while any other
// caller waits; never rebuilt.
const WaveSet& SineWaveSet() {
    static const WaveSet set = MakeSet(WT_SINE, true);
    return set;
}

const WaveSet& SmoothSawWaveSet() {
    static const WaveSet set = MakeSet(WT_SAW, true);
    return set;
}

const WaveSet& PlainSawWaveSet() {
    static const WaveSet set = MakeSet(WT_SAW, false);
    return set;
}

const WaveSet& TriangleWaveSet() {
    static const WaveSet set = MakeSet(WT_TRIANGLE, false);
    return set;
}

const WaveSet& CosineWaveSet() {
    static const WaveSet set = MakeSet(WT_COSINE, true);
    return set;
}

const Uwavetable& SilentWavetable() {
    static const std::unique_ptr<Uwavetable> silent = [] {
        auto table = std::make_unique<Uwavetable>();
        table->SetSize(Uwavetable::kEntries);
        for (int i = 0; i < Uwavetable::kEntries; ++i) table->SetValue(i, 0.0f);
        const uint32_t limit = SineWaveSet().Richest()->m_keep_max;
        table->m_keep_min = limit;
        table->m_pick_min = limit;
        table->m_keep_max = 0xFFFFFFFFu;
        table->SetFilled(true);
        return table;
    }();
    return *silent;
}

// ---- pitch conversion ---------------------------------------------------

uint32_t OscPitchTableEntry(int index, float sample_rate) {
    // The constants are single precision, the arithmetic double.
    const float c1 = 1.0f / 5120.0f;
    const float c2 = 0.8f;
    const double volts_minus_5 = (index * static_cast<double>(c1) + static_cast<double>(c2)) * 10.0 - 5.0;
    const double increment =
        440.0 * std::pow(2.0, volts_minus_5) * 4294967296.0 / static_cast<double>(sample_rate) + 0.5;
    if (!(increment > 0.0)) return 0;
    if (increment >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(increment);
}

ULookup_Integer* FetchOscPitchTable(ug_base* unit) {
    const float rate = unit->SampleRate();
    ULookup_Integer* table = nullptr;
    unit->GetSharedIntTable(kOscPitchTableName, &table, TableKeyForSampleRate(rate));
    if (!table || table->IsFilled()) return table;
    // Engines of several plug-in instances may open units on their own
    // threads at once; one fills, the others wait for it.
    static std::mutex fill_lock;
    std::lock_guard<std::mutex> lock(fill_lock);
    if (!table->IsFilled()) {
        table->SetSize(kOscPitchTableSize);
        for (int i = 0; i < kOscPitchTableSize; ++i)
            table->SetValue(i, static_cast<int32_t>(OscPitchTableEntry(i, rate)));
        table->SetFilled(true);
    }
    return table;
}

uint32_t PitchToIncrement(float pitch, int32_t scale, const int32_t* table, float sample_rate) {
    return scale == FS_VOLTS_PER_KHZ ? PitchToIncrementKhz(pitch, sample_rate) : PitchToIncrementOctave(pitch, table);
}

// The table loop of an oscillator with a static pitch: the phase of each
// sample is known in advance, so four lanes run the arithmetic of
// ReadWavetable side by side (the same operations on the same floats, so
// the same results); only the table reads are per sample.
namespace {

// Four interpolated table reads at the phases of one vector: exactly the
// floats ReadWavetable gives (one 8-byte load per sample fetches both
// interpolation points).
inline __m128 ReadFourPhases(const float* entries, __m128i phases) {
    const __m128i fraction_bits = _mm_set1_epi32(0x7FFFFF);
    const __m128i one_bits = _mm_set1_epi32(0x3F800000);
    alignas(16) uint32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_srli_epi32(phases, 23));
    const __m128 f =
        _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(_mm_and_si128(phases, fraction_bits), one_bits)), _mm_set1_ps(1.0f));
    const __m128 zero = _mm_setzero_ps();
    const __m128 p0 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(entries + index[0]));
    const __m128 p1 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(entries + index[1]));
    const __m128 p2 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(entries + index[2]));
    const __m128 p3 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(entries + index[3]));
    const __m128 low = _mm_movelh_ps(p0, p1);   // a0 b0 a1 b1
    const __m128 high = _mm_movelh_ps(p2, p3);  // a2 b2 a3 b3
    const __m128 a = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
}

}  // namespace

uint32_t ReadWavetableSpan(const float* entries, uint32_t phase, uint32_t increment, float* out,
                           int sample_frames, bool negate) {
    int i = 0;
    if (sample_frames >= 4) {
        __m128i phases = _mm_setr_epi32(static_cast<int>(phase), static_cast<int>(phase + increment),
                                        static_cast<int>(phase + 2 * increment),
                                        static_cast<int>(phase + 3 * increment));
        const __m128i step = _mm_set1_epi32(static_cast<int>(4 * increment));
        const __m128 sign = _mm_set1_ps(negate ? -0.0f : 0.0f);
        for (; i + 4 <= sample_frames; i += 4) {
            _mm_storeu_ps(out + i, _mm_xor_ps(ReadFourPhases(entries, phases), sign));
            phases = _mm_add_epi32(phases, step);
        }
        phase += increment * static_cast<uint32_t>(i);
    }
    for (; i < sample_frames; ++i) {
        const float value = ReadWavetable(entries, phase);
        out[i] = negate ? -value : value;
        phase += increment;
    }
    return phase;
}

void ReadWavetablePhases(const float* entries, const uint32_t* phases, float* out, int sample_frames, bool negate) {
    const __m128 sign = _mm_set1_ps(negate ? -0.0f : 0.0f);
    int i = 0;
    for (; i + 4 <= sample_frames; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phases + i));
        _mm_storeu_ps(out + i, _mm_xor_ps(ReadFourPhases(entries, p), sign));
    }
    for (; i < sample_frames; ++i) {
        const float value = ReadWavetable(entries, phases[i]);
        out[i] = negate ? -value : value;
    }
}

}  // namespace kv
