#include "modules/filters/ug_filter_allpass.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/fast_math.h"
#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"

namespace kv {

using namespace filters;

void ug_filter_allpass::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_signal);
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                      "Controls the Filter's 'Cutoff'. 1 Volt per Octave", &m_pitch);
    pins.emplace_back(nullptr, "Resonance", DR_IN, DT_AUDIO, "5", "", 0x1,
                      "Controls the rollover frequency band width", &m_resonance);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_output);
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

float ug_filter_allpass::TableEntryA(int i) { return std::exp(-static_cast<float>(i) * kTwoPi / 512.0f); }
float ug_filter_allpass::TableEntryB(int i) { return 2.0f * std::cos(static_cast<float>(i) * kTwoPi / 512.0f); }

// Width w = 1.5 r + 0.5 within 0.5..4; fn = f / sr within [floor, 0.5].
// From 0 V up the tables give c1 = A(fn w / 2) B(fn) and c2 = A(fn w) (fn w
// at most 1); below 0 V the formulas.
template <int16_t kScale>
inline ug_filter_allpass::coefficients ug_filter_allpass::CoefficientsOf(float pitch, float resonance) const {
    pitch = Finite(pitch);
    resonance = Finite(resonance);
    float w = 1.5f * resonance + 0.5f;
    w = w > 0.5f ? w : 0.5f;
    w = w < 4.0f ? w : 4.0f;
    float hz;
    if constexpr (kScale == FS_VOLT_PER_KHZ) {
        hz = pitch * 10000.0f;
        hz = hz > 0.0f ? hz : 0.0f;
    } else {
        hz = PitchHz(pitch);
    }
    float fn = hz / m_sample_rate;
    fn = fn < 0.5f ? fn : 0.5f;
    fn = fn > kMinNormalisedFrequency ? fn : kMinNormalisedFrequency;
    coefficients c;
    if (pitch >= 0.0f) {
        float t = fn * w;
        t = t < 1.0f ? t : 1.0f;
        c.c1 = ReadUnit(m_a, 0.5f * t) * ReadUnit(m_b, fn);
        c.c2 = ReadUnit(m_a, t);
    } else {
        c.c1 = 2.0f * std::exp(-3.1415927f * fn * w) * std::cos(kTwoPi * fn);
        c.c2 = std::exp(-kTwoPi * fn * w);
    }
    // The denominator is 1 - c1 z^-1 + c2 z^-2.
    float a1 = -c.c1;
    KeepStable(a1, c.c2);
    c.c1 = -a1;
    return c;
}

ug_filter_allpass::coefficients ug_filter_allpass::Coefficients(float pitch, float resonance) const {
    return m_freq_scale == FS_VOLT_PER_KHZ ? CoefficientsOf<FS_VOLT_PER_KHZ>(pitch, resonance)
                                           : CoefficientsOf<FS_VOLT_PER_OCTAVE>(pitch, resonance);
}

void ug_filter_allpass::Open() {
    GetSharedTable("ug_filter_allpass A", &m_table_a, kTableKeyNone);
    GetSharedTable("ug_filter_allpass B", &m_table_b, kTableKeyNone);
    if (m_table_a && m_table_b && !m_table_a->IsFilled()) {
        m_table_a->SetSize(kTableSize);
        m_table_b->SetSize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) {
            m_table_a->SetValue(i, TableEntryA(i));
            m_table_b->SetValue(i, TableEntryB(i));
        }
        m_table_a->SetFilled(true);
        m_table_b->SetFilled(true);
    }
    // Only tables of the other kind under these names give null: the
    // section then has c1 = c2 = 0 (a two-sample delay) instead of reading
    // through null.
    static const float kNoTable[kTableSize] = {};
    const bool tables = m_table_a && m_table_b;
    m_a = tables ? m_table_a->GetEntries() : kNoTable;
    m_b = tables ? m_table_b->GetEntries() : kNoTable;
    m_sample_rate = SampleRate();

    ug_base::Open();
    for (float** input : {&m_signal, &m_pitch, &m_resonance}) {
        if (*input) continue;
        if (!m_silence) m_silence = std::make_unique<USampBlock>(SubBlockSize());
        *input = m_silence->GetSamples();
    }
    m_c = Coefficients(GetPlug(PN_PITCH)->GetCurrentValue(), GetPlug(PN_RESONANCE)->GetCurrentValue());
    m_s1 = m_s2 = 0.0f;
    ChooseProcess();
}

void ug_filter_allpass::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    const UPlug* changed = connection->m_target;
    if (changed == GetPlug(PN_RESONANCE) || changed == GetPlug(PN_PITCH) || changed == GetPlug(PN_FREQ_SCALE))
        m_c = Coefficients(GetPlug(PN_PITCH)->GetCurrentValue(), GetPlug(PN_RESONANCE)->GetCurrentValue());
    if (changed == GetPlug(PN_SIGNAL)) GetPlug(PN_OUTPUT)->TransmitState(m_clock, ST_RUN);
    if (!m_check_queued) {
        m_check_queued = true;
        QueueFunctionCall(m_clock + static_cast<uint32_t>(SampleRate()),
                          static_cast<ug_func>(&ug_filter_allpass::RepairCheck));
    }
    ChooseProcess();
}

void ug_filter_allpass::ChooseProcess() {
    if (GetPlug(PN_PITCH)->m_state != ST_RUN) {
        SET_PROCESS(&ug_filter_allpass::ProcessStatic);
        return;
    }
    SET_PROCESS(filters::PerSampleRoutine<ug_filter_allpass>(m_freq_scale == FS_VOLT_PER_KHZ, m_lanes));
}

void ug_filter_allpass::RepairCheck() {
    if (!std::isfinite(m_s1) || !std::isfinite(m_s2)) m_s1 = m_s2 = 0.0f;
    QueueFunctionCall(m_clock + static_cast<uint32_t>(SampleRate()), static_cast<ug_func>(&ug_filter_allpass::RepairCheck));
}

namespace {

using fast_math::Lanes;

// What the per-sample routine's coefficients need of the unit.
struct AllPassLaneSetup {
    float sample_rate;
    const float* a;  // table A's entries
    const float* b;  // table B's
};

// One group's values on their way from the controls to the coefficients.
template <class L>
struct AllPassGroup {
    typename L::F pitch, w, fn, c1, c2;
};

// The entries i and i + 1 of a table for each lane: gathered by the
// processor where it can (AVX2 and wider), loaded lane by lane otherwise.
// The wider ones gather both entries of a lane as one 8-byte element (at
// entries + i, byte scale 4) and split the pairs after, one gather instead
// of two. (Not forced inline: the compiler inlines these once their callers
// sit in a routine compiled for AVX2 or AVX-512.)
__attribute__((target("avx2"))) inline void AllPassGather(
    const float* entries, const Lanes<4>::I32& i, Lanes<4>::F& lo, Lanes<4>::F& hi) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256 pairs = _mm256_castpd_ps(
        _mm256_mask_i32gather_pd(_mm256_setzero_pd(), reinterpret_cast<const double*>(entries), (__m128i)i, all, 4));
    // lo0 hi0 lo1 hi1 ... into lo0 lo1 lo2 lo3 hi0 hi1 hi2 hi3.
    const __m256 split = _mm256_permutevar8x32_ps(pairs, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    lo = (Lanes<4>::F)_mm256_castps256_ps128(split);
    hi = (Lanes<4>::F)_mm256_extractf128_ps(split, 1);
}
__attribute__((target("avx2,avx512f"))) inline void AllPassGather(
    const float* entries, const Lanes<8>::I32& i, Lanes<8>::F& lo, Lanes<8>::F& hi) {
    // (The masked forms, all lanes on: the same instructions.)
    const __m512i pairs = _mm512_castpd_si512(
        _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, (__m256i)i, reinterpret_cast<const double*>(entries), 4));
    lo = (Lanes<8>::F)_mm256_castsi256_ps(_mm512_maskz_cvtepi64_epi32(0xFF, pairs));
    const __m512i high = _mm512_maskz_srli_epi64(0xFF, pairs, 32);
    hi = (Lanes<8>::F)_mm256_castsi256_ps(_mm512_maskz_cvtepi64_epi32(0xFF, high));
}
[[gnu::always_inline]] inline void AllPassGather(const float* entries, const Lanes<2>::I32& i, Lanes<2>::F& lo,
                                                 Lanes<2>::F& hi) {
    lo = Lanes<2>::F{entries[i[0]], entries[i[1]]};
    hi = Lanes<2>::F{entries[i[0] + 1], entries[i[1] + 1]};
}

// ReadUnit on a group: the same operations lane by lane.
template <class L>
[[gnu::always_inline]] inline void AllPassReadUnitLanes(const float* entries, const typename L::F& x,
                                                        typename L::F& out) {
    using F = typename L::F;
    F y = x * 512.0f;
    y = y > 0.0f ? y : F{};
    y = y < 512.0f ? y : F{} + 512.0f;
    const typename L::I32 i = __builtin_convertvector(y, typename L::I32);
    const F f = y - __builtin_convertvector(i, F);
    F lo, hi;
    AllPassGather(entries, i, lo, hi);
    out = lo + f * (hi - lo);
}

// The controls of a group: CoefficientsOf up to fn, with the pitch's
// exponential 2^(10 x - 5) from the double-precision lane function rounded
// to a float (what the library's single-precision exp2 gives, the exponent
// clamped to +-200 octaves first, where the float is 0 or infinite anyway).
template <int16_t kScale, class L>
[[gnu::always_inline]] inline void AllPassControlStage(const AllPassLaneSetup& k, const float* pitch_in,
                                                       const float* resonance_in, AllPassGroup<L>& v) {
    using D = typename L::D;
    using F = typename L::F;
    F pitch, resonance;
    std::memcpy(&pitch, pitch_in, sizeof pitch);
    std::memcpy(&resonance, resonance_in, sizeof resonance);
    pitch = pitch - pitch == 0.0f ? pitch : F{};
    resonance = resonance - resonance == 0.0f ? resonance : F{};
    F w = 1.5f * resonance + 0.5f;
    w = w > 0.5f ? w : F{} + 0.5f;
    w = w < 4.0f ? w : F{} + 4.0f;
    F hz;
    if constexpr (kScale == FS_VOLT_PER_KHZ) {
        hz = pitch * 10000.0f;
        hz = hz > 0.0f ? hz : F{};
    } else {
        D e = __builtin_convertvector(10.0f * pitch - 5.0f, D);
        e = e < -200.0 ? D{} - 200.0 : e;
        e = e > 200.0 ? D{} + 200.0 : e;
        D power;
        fast_math::Exp2Lanes<L>(e, power);
        hz = 440.0f * __builtin_convertvector(power, F);
    }
    F fn = hz / k.sample_rate;
    fn = fn < 0.5f ? fn : F{} + 0.5f;
    fn = fn > ug_filter_allpass::kMinNormalisedFrequency ? fn : F{} + ug_filter_allpass::kMinNormalisedFrequency;
    v.pitch = pitch;
    v.w = w;
    v.fn = fn;
}

// The coefficients of a group from its fn and w: the tables from 0 V up,
// the formulas (the library's exp and cos, lane by lane) below.
template <class L>
[[gnu::always_inline]] inline void AllPassCoefficientStage(const AllPassLaneSetup& k, AllPassGroup<L>& v) {
    using F = typename L::F;
    constexpr int kN = static_cast<int>(sizeof(F) / sizeof(float));
    F t = v.fn * v.w;
    t = t < 1.0f ? t : F{} + 1.0f;
    F a_half, b, a;
    AllPassReadUnitLanes<L>(k.a, 0.5f * t, a_half);
    AllPassReadUnitLanes<L>(k.b, v.fn, b);
    AllPassReadUnitLanes<L>(k.a, t, a);
    F c1 = a_half * b;
    F c2 = a;
    // Any lane below 0 V: its sign bit set (-0 gives a false alarm, which
    // only costs the lane-by-lane test below).
    uint64_t sign_words[sizeof(F) / sizeof(uint64_t)];
    std::memcpy(sign_words, &v.pitch, sizeof sign_words);
    uint64_t signs = 0;
    for (const uint64_t word : sign_words) signs |= word;
    if ((signs & 0x8000000080000000ull) != 0) {
        for (int j = 0; j < kN; ++j) {
            if (!(v.pitch[j] < 0.0f)) continue;
            const float fn = v.fn[j], w = v.w[j];
            c1[j] = 2.0f * std::exp(-3.1415927f * fn * w) * std::cos(kTwoPi * fn);
            c2[j] = std::exp(-kTwoPi * fn * w);
        }
    }
    // KeepStable on a1 = -c1, lane by lane.
    constexpr float kBelowOne = 1.0f - 1.0f / 8388608.0f;
    constexpr float kMargin = 1.0f - 1.0f / 2097152.0f;
    c2 = c2 < kBelowOne ? c2 : F{} + kBelowOne;
    const F limit = (1.0f + c2) * kMargin;
    F a1 = -c1;
    a1 = a1 < limit ? a1 : limit;
    a1 = a1 > -limit ? a1 : -limit;
    v.c1 = -a1;
    v.c2 = c2;
}

// The coefficients of n samples' controls, a group at a time (the last
// padded with its last sample's controls), handed to `sink(g, group)` in
// order; the stages are staggered over the groups so that the processor
// works on several groups (and the sink's recursion) at once.
template <int16_t kScale, class L, class Sink>
[[gnu::always_inline]] inline void AllPassCoefficientPipeline(const AllPassLaneSetup& k, const float* pitch,
                                                              const float* resonance, int n, Sink&& sink) {
    constexpr int kN = static_cast<int>(sizeof(typename L::F) / sizeof(float));
    const int groups = (n + kN - 1) / kN;
    const int full = n / kN;
    float padded[2][kN];
    if (full < groups) {
        for (int j = 0; j < kN; ++j) {
            const int from = full * kN + j < n ? full * kN + j : n - 1;
            padded[0][j] = pitch[from];
            padded[1][j] = resonance[from];
        }
    }
    AllPassGroup<L> v[4];
    for (int g = 0; g < groups + 2; ++g) {
        if (g < groups) {
            if (g < full)
                AllPassControlStage<kScale, L>(k, pitch + g * kN, resonance + g * kN, v[g & 3]);
            else
                AllPassControlStage<kScale, L>(k, padded[0], padded[1], v[g & 3]);
        }
        if (g >= 1 && g - 1 < groups) AllPassCoefficientStage<L>(k, v[(g - 1) & 3]);
        if (g >= 2) sink(g - 2, v[(g - 2) & 3]);
    }
}

// One sample of the direct-form all-pass (c2 - c1 z^-1 + z^-2) / (1 - c1
// z^-1 + c2 z^-2). Denormal states are flushed by the engine's block
// pass (platform/fpu/rounding_mode.h), not by an offset here. The input and
// the older state are summed first (x - s2 c2 needs nothing of the sample
// before), so from one sample to the next only a multiply and an add stand
// on the recursion's critical path.
struct AllPassStep {
    float s1;
    float s2;
    inline float Run(float x, float c1, float c2) {
        const float p = c1 * s1;
        const float d = p + (x - s2 * c2);
        const float y = s2 + c2 * d - p;
        s2 = s1;
        s1 = d;
        return y;
    }
};

template <int16_t kScale, class L>
[[gnu::always_inline]] inline void AllPassStream(const AllPassLaneSetup& k, AllPassStep& step, const float* in,
                                                 const float* pitch, const float* resonance, float* out, int n) {
    constexpr int kN = static_cast<int>(sizeof(typename L::F) / sizeof(float));
    AllPassStep s = step;
    AllPassCoefficientPipeline<kScale, L>(k, pitch, resonance, n, [&](int g, const AllPassGroup<L>& v) {
        const int at = g * kN;
        const int m = n - at < kN ? n - at : kN;
        float c1[kN], c2[kN];
        std::memcpy(c1, &v.c1, sizeof c1);
        std::memcpy(c2, &v.c2, sizeof c2);
        for (int i = 0; i < m; ++i) out[at + i] = s.Run(in[at + i], c1[i], c2[i]);
    });
    step = s;
}

template <int16_t kScale, class L>
[[gnu::always_inline]] inline void AllPassCoefficients(const AllPassLaneSetup& k, const float* pitch,
                                                       const float* resonance, int n,
                                                       ug_filter_allpass::coefficients* out) {
    constexpr int kN = static_cast<int>(sizeof(typename L::F) / sizeof(float));
    AllPassCoefficientPipeline<kScale, L>(k, pitch, resonance, n, [&](int g, const AllPassGroup<L>& v) {
        for (int i = 0; i < kN && g * kN + i < n; ++i) out[g * kN + i] = {v.c1[i], v.c2[i]};
    });
}

// The per-sample routine's work at each lane width; the wider ones are
// compiled for their instruction sets and only called where the processor
// has them.
#define KV_ALLPASS_LANE_FUNCTIONS(Suffix, L, ...)                                                                 \
    template <int16_t kScale>                                                                                     \
    __VA_ARGS__ void AllPassStream##Suffix(const AllPassLaneSetup& k, AllPassStep& step, const float* in,         \
                                           const float* pitch, const float* resonance, float* out, int n) {       \
        AllPassStream<kScale, L>(k, step, in, pitch, resonance, out, n);                                          \
    }                                                                                                             \
    template <int16_t kScale>                                                                                     \
    __VA_ARGS__ void AllPassCoefficients##Suffix(const AllPassLaneSetup& k, const float* pitch,                   \
                                                 const float* resonance, int n,                                   \
                                                 ug_filter_allpass::coefficients* out) {                          \
        AllPassCoefficients<kScale, L>(k, pitch, resonance, n, out);                                              \
    }
// The wider ones floor (and AVX-512 scales) with their own instructions,
// unfused: the same bits as SSE2's.
using AllPassLanesAvx2 = Lanes<4, false, true>;
using AllPassLanesAvx512 = Lanes<8, false, true>;
KV_ALLPASS_LANE_FUNCTIONS(Sse2, Lanes<2>)
KV_ALLPASS_LANE_FUNCTIONS(Avx2, AllPassLanesAvx2, __attribute__((target("avx2,fma"))))
KV_ALLPASS_LANE_FUNCTIONS(Avx512, AllPassLanesAvx512, __attribute__((target("avx2,fma,avx512f,avx512dq"))))
#undef KV_ALLPASS_LANE_FUNCTIONS

}  // namespace

void ug_filter_allpass::ProcessStatic(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    const float c1 = m_c.c1;
    const float c2 = m_c.c2;
    AllPassStep s{m_s1, m_s2};
    for (int i = 0; i < sample_frames; ++i) out[i] = s.Run(in[i], c1, c2);
    m_s1 = s.s1;
    m_s2 = s.s2;
}

template <int16_t kScale, lane_width kLanes>
void ug_filter_allpass::ProcessPerSample(int buffer_offset, int sample_frames) {
    const AllPassLaneSetup k{m_sample_rate, m_a, m_b};
    AllPassStep s{m_s1, m_s2};
    const int o = buffer_offset;
    if constexpr (kLanes == lane_width::avx512)
        AllPassStreamAvx512<kScale>(k, s, m_signal + o, m_pitch + o, m_resonance + o, m_output + o, sample_frames);
    else if constexpr (kLanes == lane_width::avx2)
        AllPassStreamAvx2<kScale>(k, s, m_signal + o, m_pitch + o, m_resonance + o, m_output + o, sample_frames);
    else
        AllPassStreamSse2<kScale>(k, s, m_signal + o, m_pitch + o, m_resonance + o, m_output + o, sample_frames);
    m_s1 = s.s1;
    m_s2 = s.s2;
}

void ug_filter_allpass::StreamingCoefficients(const float* pitch, const float* resonance, int n,
                                              coefficients* out) const {
    const AllPassLaneSetup k{m_sample_rate, m_a, m_b};
    const bool khz = m_freq_scale == FS_VOLT_PER_KHZ;
    switch (m_lanes) {
        case lane_width::avx512:
            (khz ? AllPassCoefficientsAvx512<FS_VOLT_PER_KHZ> : AllPassCoefficientsAvx512<FS_VOLT_PER_OCTAVE>)(
                k, pitch, resonance, n, out);
            break;
        case lane_width::avx2:
            (khz ? AllPassCoefficientsAvx2<FS_VOLT_PER_KHZ> : AllPassCoefficientsAvx2<FS_VOLT_PER_OCTAVE>)(
                k, pitch, resonance, n, out);
            break;
        case lane_width::sse2:
            (khz ? AllPassCoefficientsSse2<FS_VOLT_PER_KHZ> : AllPassCoefficientsSse2<FS_VOLT_PER_OCTAVE>)(
                k, pitch, resonance, n, out);
            break;
    }
}

void ug_filter_allpass::SetLanes(lane_width lanes) {
    if (lanes <= WidestLanes()) m_lanes = lanes;
}

}  // namespace kv
