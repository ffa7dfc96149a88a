#include "modules/filters/ug_filter_allpass.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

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

namespace {

// ReadUnit on four values at once (x finite): the same operations lane by
// lane; each 8-byte load brings entries i and i + 1.
inline __m128 ReadUnit4(const float* entries, __m128 x) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 y = _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, _mm_set1_ps(512.0f)), zero), _mm_set1_ps(512.0f));
    const __m128i index = _mm_cvttps_epi32(y);
    const __m128 f = _mm_sub_ps(y, _mm_cvtepi32_ps(index));
    alignas(16) int32_t k[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
    const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(entries + k[0])),
                                    reinterpret_cast<const __m64*>(entries + k[1]));
    const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(entries + k[2])),
                                    reinterpret_cast<const __m64*>(entries + k[3]));
    const __m128 a = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a)));
}

// Finite on four values: a value that is not finite reads as 0.
inline __m128 Finite4(__m128 v) { return _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps())); }

}  // namespace

// The lanes compute what CoefficientsOf computes, operation for operation
// (min and max stand for its comparisons, which agree on finite values), so
// the chunked routine's samples are those of the scalar one. The pitch's
// exponential is the library's, lane by lane; a group with a pitch below
// 0 V (the formulas) goes to CoefficientsOf.
template <int16_t kScale>
void ug_filter_allpass::CoefficientsOf4(const float* pitch_in, const float* resonance_in, coefficients* out) const {
    const __m128 zero = _mm_setzero_ps();
    const __m128 pitch = Finite4(_mm_loadu_ps(pitch_in));
    if (_mm_movemask_ps(_mm_cmplt_ps(pitch, zero)) != 0) {
        for (int i = 0; i < 4; ++i) out[i] = CoefficientsOf<kScale>(pitch_in[i], resonance_in[i]);
        return;
    }
    const __m128 resonance = Finite4(_mm_loadu_ps(resonance_in));
    __m128 w = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.5f), resonance), _mm_set1_ps(0.5f));
    w = _mm_min_ps(_mm_max_ps(w, _mm_set1_ps(0.5f)), _mm_set1_ps(4.0f));
    __m128 hz;
    if constexpr (kScale == FS_VOLT_PER_KHZ) {
        hz = _mm_max_ps(_mm_mul_ps(pitch, _mm_set1_ps(10000.0f)), zero);
    } else {
        alignas(16) float p[4];
        _mm_store_ps(p, pitch);
        for (float& v : p) v = PitchHz(v);
        hz = _mm_load_ps(p);
    }
    __m128 fn = _mm_div_ps(hz, _mm_set1_ps(m_sample_rate));
    fn = _mm_min_ps(fn, _mm_set1_ps(0.5f));
    fn = _mm_max_ps(fn, _mm_set1_ps(kMinNormalisedFrequency));
    const __m128 t = _mm_min_ps(_mm_mul_ps(fn, w), _mm_set1_ps(1.0f));
    const __m128 c1 = _mm_mul_ps(ReadUnit4(m_a, _mm_mul_ps(_mm_set1_ps(0.5f), t)), ReadUnit4(m_b, fn));
    __m128 c2 = ReadUnit4(m_a, t);
    // KeepStable on a1 = -c1.
    c2 = _mm_min_ps(c2, _mm_set1_ps(1.0f - 1.0f / 8388608.0f));
    const __m128 limit = _mm_mul_ps(_mm_add_ps(_mm_set1_ps(1.0f), c2), _mm_set1_ps(1.0f - 1.0f / 2097152.0f));
    __m128 a1 = _mm_sub_ps(zero, c1);
    a1 = _mm_min_ps(a1, limit);
    a1 = _mm_max_ps(a1, _mm_sub_ps(zero, limit));
    alignas(16) float c1s[4], c2s[4];
    _mm_store_ps(c1s, _mm_sub_ps(zero, a1));
    _mm_store_ps(c2s, c2);
    for (int i = 0; i < 4; ++i) out[i] = {c1s[i], c2s[i]};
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
    if (GetPlug(PN_PITCH)->m_state != ST_RUN)
        SET_PROCESS(&ug_filter_allpass::ProcessStatic);
    else if (m_freq_scale == FS_VOLT_PER_KHZ)
        SET_PROCESS(&ug_filter_allpass::ProcessPerSample<FS_VOLT_PER_KHZ>);
    else
        SET_PROCESS(&ug_filter_allpass::ProcessPerSample<FS_VOLT_PER_OCTAVE>);
}

void ug_filter_allpass::RepairCheck() {
    if (!std::isfinite(m_s1) || !std::isfinite(m_s2)) m_s1 = m_s2 = 0.0f;
    QueueFunctionCall(m_clock + static_cast<uint32_t>(SampleRate()), static_cast<ug_func>(&ug_filter_allpass::RepairCheck));
}

namespace {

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

template <int16_t kScale>
void ug_filter_allpass::ProcessPerSample(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict pitch = m_pitch + buffer_offset;
    const float* __restrict resonance = m_resonance + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    AllPassStep s{m_s1, m_s2};
    // The coefficients of a chunk first (independent of one another, so
    // they overlap in the processor), then the recursion over it.
    constexpr int kChunk = 64;
    coefficients cs[kChunk];
    for (int start = 0; start < sample_frames; start += kChunk) {
        const int n = sample_frames - start < kChunk ? sample_frames - start : kChunk;
        int i = 0;
        for (; i + 4 <= n; i += 4) CoefficientsOf4<kScale>(pitch + start + i, resonance + start + i, cs + i);
        for (; i < n; ++i) cs[i] = CoefficientsOf<kScale>(pitch[start + i], resonance[start + i]);
        for (i = 0; i < n; ++i) out[start + i] = s.Run(in[start + i], cs[i].c1, cs[i].c2);
    }
    m_s1 = s.s1;
    m_s2 = s.s2;
}

}  // namespace kv
