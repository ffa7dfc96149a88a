#include "modules/filters/ug_filter_eq_parametric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/fast_math.h"
#include "engine/core/uplug.h"

namespace kv {

using namespace filters;

void ug_filter_eq_parametric::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_signal);
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                      "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &m_pitch);
    pins.emplace_back(nullptr, "Resonance", DR_IN, DT_AUDIO, "5", "", 0x1, "Emphasises the Cutoff frequency",
                      &m_resonance);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_output);
    pins.emplace_back(&m_mode, "Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", 0, "Not used at present");
    pins.emplace_back(nullptr, "Boost/Cut", DR_IN, DT_AUDIO, "0", "10,-10,10,-10", 0x1,
                      "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &m_boost_cut);
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

template <int16_t kScale>
ug_filter_eq_parametric::coefficients ug_filter_eq_parametric::CoefficientsOf(float pitch, float bandwidth,
                                                                               float gain) const {
    const double x = Finite(pitch);
    const double sr = m_sample_rate;
    double hz = kScale == FS_VOLT_PER_KHZ ? x * 10000.0 : 440.0 * std::exp2(10.0 * x - 5.0);
    hz = std::clamp(hz, kMinNormalisedFrequency * sr, kMaxNormalisedFrequency * sr);
    const double octaves = std::max(10.0 * static_cast<double>(Finite(bandwidth)), kMinBandwidth);
    const double g = std::clamp(static_cast<double>(Finite(gain)), -1.0, 1.0);
    const double a = std::pow(10.0, g * 100.0 * 0.025);

    const double w0 = 2.0 * 3.1415927 * hz / sr;
    const double sn = std::sin(w0);
    const double alpha = sn * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / sn);
    const double b1 = -2.0 * std::cos(w0);
    const double a0 = 1.0 + alpha / a;
    coefficients c;
    c.b0 = static_cast<float>((1.0 + alpha * a) / a0);
    c.b1 = static_cast<float>(b1 / a0);
    c.b2 = static_cast<float>((1.0 - alpha * a) / a0);
    c.a1 = static_cast<float>(b1 / a0);
    c.a2 = static_cast<float>((1.0 - alpha / a) / a0);
    KeepStable(c.a1, c.a2);
    // The numerator keeps its relation to the (perhaps moved) poles: b1 = a1
    // and b2 - a2 as computed, so that 0 V "Boost/Cut" still cancels exactly.
    c.b1 = c.a1;
    c.b2 = static_cast<float>(static_cast<double>(c.a2) + alpha * (1.0 / a - a) / a0);
    return c;
}

namespace {

using fast_math::Lanes;

// What the per-sample routine's coefficients need of the unit.
struct EqLaneSetup {
    double lo_hz;       // the centre's lowest ...
    double hi_hz;       // ... and highest frequency
    double rad_per_hz;  // 2 pi / sample rate
};

// The gain's parts A, 1 / A and 1 / A - A for the gains `gain` of a group
// of samples: "Boost/Cut" seldom streams, so a group whose gains are
// bitwise those of the group before takes its parts as they are.
template <class L>
struct EqGainParts {
    bool valid = false;
    typename L::F gain{};
    typename L::D a{}, inv_a{}, diff{};
};

// One group's values on their way from the controls to the coefficients.
template <class L>
struct EqGroupValues {
    typename L::D w0, octaves, a, inv_a, diff, sn, cs, y;
};

// One group's coefficients (b1 is a1).
template <class L>
struct EqGroupCoefficients {
    typename L::F b0, b2, a1, a2;
};

// The formula of CoefficientsOf on a group of samples, in three stages,
// with the library's functions replaced by the lane functions (the
// pitch's exponent is clamped to +-80 octaves first, beyond which the
// centre's clamp decides anyway; w0 lies within 0..pi and the sinh argument
// is positive, the ranges those take). Operation for operation the same at
// every lane width but for the fused polynomial steps of the wider ones.
template <int16_t kScale, class L>
[[gnu::always_inline]] inline void EqControlStage(const EqLaneSetup& k, EqGainParts<L>& gain_parts,
                                                  const float* pitch_in, const float* bandwidth_in,
                                                  const float* gain_in, EqGroupValues<L>& v) {
    using D = typename L::D;
    using F = typename L::F;
    F pitch, bandwidth, gain;
    std::memcpy(&pitch, pitch_in, sizeof pitch);
    std::memcpy(&bandwidth, bandwidth_in, sizeof bandwidth);
    std::memcpy(&gain, gain_in, sizeof gain);
    const D x = __builtin_convertvector(pitch - pitch == 0.0f ? pitch : F{}, D);
    D hz;
    if constexpr (kScale == FS_VOLT_PER_KHZ) {
        hz = x * 10000.0;
    } else {
        D e = x * 10.0 - 5.0;
        e = e < -80.0 ? D{} - 80.0 : e;
        e = e > 80.0 ? D{} + 80.0 : e;
        fast_math::Exp2Lanes<L>(e, hz);
        hz = hz * 440.0;
    }
    hz = hz < k.lo_hz ? D{} + k.lo_hz : hz;
    hz = hz > k.hi_hz ? D{} + k.hi_hz : hz;
    v.w0 = hz * k.rad_per_hz;
    const D o = __builtin_convertvector(bandwidth - bandwidth == 0.0f ? bandwidth : F{}, D) * 10.0;
    v.octaves = o > ug_filter_eq_parametric::kMinBandwidth ? o : D{} + ug_filter_eq_parametric::kMinBandwidth;
    if (!gain_parts.valid || std::memcmp(&gain, &gain_parts.gain, sizeof gain) != 0) {
        gain_parts.valid = true;
        gain_parts.gain = gain;
        D g = __builtin_convertvector(gain - gain == 0.0f ? gain : F{}, D);
        g = g < -1.0 ? D{} - 1.0 : g;
        g = g > 1.0 ? D{} + 1.0 : g;
        // 10^(2.5 g) = 2^(2.5 g log2 10)
        const D e = g * 100.0 * 0.025 * 3.321928094887362;
        fast_math::Exp2Lanes<L>(e, gain_parts.a);
        fast_math::Exp2Lanes<L>(-e, gain_parts.inv_a);
        gain_parts.diff = gain_parts.inv_a - gain_parts.a;
    }
    v.a = gain_parts.a;
    v.inv_a = gain_parts.inv_a;
    v.diff = gain_parts.diff;
}

// y is the sinh argument in octaves: ln 2 / 2 BW w0 / sin w0 = y ln 2.
template <class L>
[[gnu::always_inline]] inline void EqAngleStage(EqGroupValues<L>& v) {
    fast_math::SinCosHalfTurnLanes<L>(v.w0, v.sn, v.cs);
    v.y = 0.5 * v.octaves * v.w0 / v.sn;
}

template <class L>
[[gnu::always_inline]] inline void EqCoefficientStage(const EqGroupValues<L>& v, EqGroupCoefficients<L>& c) {
    using D = typename L::D;
    using F = typename L::F;
    D sh;
    fast_math::SinhOctavesLanes<L>(v.y, sh);
    const D alpha = v.sn * sh;
    const D alpha_over_a = alpha * v.inv_a;
    const D inv_a0 = 1.0 / (1.0 + alpha_over_a);
    F a1 = __builtin_convertvector(-2.0 * v.cs * inv_a0, F);
    F a2 = __builtin_convertvector((1.0 - alpha_over_a) * inv_a0, F);
    c.b0 = __builtin_convertvector((1.0 + alpha * v.a) * inv_a0, F);
    // KeepStable, lane by lane.
    constexpr float kBelowOne = 1.0f - 1.0f / 8388608.0f;
    constexpr float kMargin = 1.0f - 1.0f / 2097152.0f;
    a2 = a2 < kBelowOne ? a2 : F{} + kBelowOne;
    const F limit = (1.0f + a2) * kMargin;
    a1 = a1 < limit ? a1 : limit;
    a1 = a1 > -limit ? a1 : -limit;
    c.a1 = a1;
    c.a2 = a2;
    c.b2 = __builtin_convertvector(__builtin_convertvector(a2, D) + alpha * v.diff * inv_a0, F);
}

// The coefficients of n samples' controls, a group of N at a time (the last
// group padded with its last sample's controls), handed to `sink(g, c)`
// group by group in order. The stages are staggered: each pass takes the
// controls of one group, the angle of the group before, the coefficients
// of the one before that and hands on the one before that, so the
// processor works on four groups' long chains of dependent operations (and
// on what the sink does) at once instead of waiting on one.
template <int16_t kScale, class L, class Sink>
[[gnu::always_inline]] inline void EqCoefficientPipeline(const EqLaneSetup& k, const float* pitch,
                                                         const float* bandwidth, const float* gain, int n,
                                                         Sink&& sink) {
    constexpr int kN = static_cast<int>(sizeof(typename L::F) / sizeof(float));
    const int groups = (n + kN - 1) / kN;
    float padded[3][kN];
    const int full = n / kN;
    if (full < groups) {
        for (int j = 0; j < kN; ++j) {
            const int from = full * kN + j < n ? full * kN + j : n - 1;
            padded[0][j] = pitch[from];
            padded[1][j] = bandwidth[from];
            padded[2][j] = gain[from];
        }
    }
    EqGainParts<L> gain_parts;
    EqGroupValues<L> v[4];
    EqGroupCoefficients<L> c[2];
    for (int g = 0; g < groups + 3; ++g) {
        if (g < groups) {
            const int at = g * kN;
            if (g < full)
                EqControlStage<kScale, L>(k, gain_parts, pitch + at, bandwidth + at, gain + at, v[g & 3]);
            else
                EqControlStage<kScale, L>(k, gain_parts, padded[0], padded[1], padded[2], v[g & 3]);
        }
        if (g >= 1 && g - 1 < groups) EqAngleStage<L>(v[(g - 1) & 3]);
        if (g >= 2 && g - 2 < groups) EqCoefficientStage<L>(v[(g - 2) & 3], c[g & 1]);
        if (g >= 3) sink(g - 3, c[(g - 3) & 1]);
    }
}

struct EqSection {
    float x0, x1, x2, y1, y2;
};

// The per-sample routine's work: the section over each group as soon as
// its coefficients are ready. The terms of the inputs (b0 x0 + a1 x1 + b2
// x2, summed in SectionStep's order) need nothing of the outputs, so they
// are computed for the whole group at once; only the two terms of the
// outputs stay sample by sample. The same operations as SectionStep with
// b1 = a1, so the same bits.
template <int16_t kScale, class L>
[[gnu::always_inline]] inline void EqStream(const EqLaneSetup& k, EqSection& section, const float* in,
                                            const float* pitch, const float* bandwidth, const float* gain,
                                            float* out, int n) {
    using F = typename L::F;
    constexpr int kN = static_cast<int>(sizeof(F) / sizeof(float));
    EqSection s = section;
    EqCoefficientPipeline<kScale, L>(k, pitch, bandwidth, gain, n, [&](int g, const EqGroupCoefficients<L>& c) {
        const int at = g * kN;
        const int m = n - at < kN ? n - at : kN;
        // The group's inputs x0 and the one and two samples before, x1, x2.
        F x0, x1, x2;
        if (m == kN && at >= 2) {
            std::memcpy(&x0, in + at, sizeof x0);
            std::memcpy(&x1, in + at - 1, sizeof x1);
            std::memcpy(&x2, in + at - 2, sizeof x2);
        } else {
            // The first group (the history from the state) and a short last
            // one (nothing read past the run).
            float xs[kN + 2] = {};
            xs[0] = s.x1;
            xs[1] = s.x0;
            std::memcpy(xs + 2, in + at, sizeof(float) * static_cast<size_t>(m));
            std::memcpy(&x0, xs + 2, sizeof x0);
            std::memcpy(&x1, xs + 1, sizeof x1);
            std::memcpy(&x2, xs, sizeof x2);
        }
        const F feed = c.b0 * x0 + c.a1 * x1 + c.b2 * x2;
        float f[kN], a1[kN], a2[kN];
        std::memcpy(f, &feed, sizeof f);
        std::memcpy(a1, &c.a1, sizeof a1);
        std::memcpy(a2, &c.a2, sizeof a2);
        float y1 = s.y1, y2 = s.y2;
        for (int i = 0; i < m; ++i) {
            const float y = f[i] - a1[i] * y1 - a2[i] * y2;
            y2 = y1;
            y1 = y;
            out[at + i] = y;
        }
        s.y1 = y1;
        s.y2 = y2;
        // The last three inputs, for the next group and the state.
        s.x2 = m >= 3 ? in[at + m - 3] : (m == 2 ? s.x0 : s.x1);
        s.x1 = m >= 2 ? in[at + m - 2] : s.x0;
        s.x0 = in[at + m - 1];
    });
    section = s;
}

template <int16_t kScale, class L>
[[gnu::always_inline]] inline void EqCoefficients(const EqLaneSetup& k, const float* pitch, const float* bandwidth,
                                                  const float* gain, int n,
                                                  ug_filter_eq_parametric::coefficients* out) {
    constexpr int kN = static_cast<int>(sizeof(typename L::F) / sizeof(float));
    EqCoefficientPipeline<kScale, L>(k, pitch, bandwidth, gain, n, [&](int g, const EqGroupCoefficients<L>& c) {
        for (int i = 0; i < kN && g * kN + i < n; ++i) {
            ug_filter_eq_parametric::coefficients& o = out[g * kN + i];
            o.b0 = c.b0[i];
            o.b1 = o.a1 = c.a1[i];
            o.b2 = c.b2[i];
            o.a2 = c.a2[i];
        }
    });
}

// Each of the per-sample routine's stretches at one lane width. The wider
// ones are compiled for their instruction sets and only called where the
// processor has them.
#define KV_EQ_LANE_FUNCTIONS(Suffix, L, ...)                                                                       \
    template <int16_t kScale>                                                                                     \
    __VA_ARGS__ void EqStream##Suffix(const EqLaneSetup& k, EqSection& section, const float* in,                  \
                                      const float* pitch, const float* bandwidth, const float* gain, float* out,  \
                                      int n) {                                                                    \
        EqStream<kScale, L>(k, section, in, pitch, bandwidth, gain, out, n);                                      \
    }                                                                                                             \
    template <int16_t kScale>                                                                                     \
    __VA_ARGS__ void EqCoefficients##Suffix(const EqLaneSetup& k, const float* pitch, const float* bandwidth,     \
                                            const float* gain, int n, ug_filter_eq_parametric::coefficients* out) { \
        EqCoefficients<kScale, L>(k, pitch, bandwidth, gain, n, out);                                             \
    }
// The wider ones round each polynomial step once (FMA), so their bits
// differ from SSE2's in the last place of a double now and then.
using EqLanesSse2 = Lanes<2>;
using EqLanesAvx2 = Lanes<4, true>;
using EqLanesAvx512 = Lanes<8, true>;
KV_EQ_LANE_FUNCTIONS(Sse2, EqLanesSse2)
KV_EQ_LANE_FUNCTIONS(Avx2, EqLanesAvx2, __attribute__((target("avx2,fma"))))
KV_EQ_LANE_FUNCTIONS(Avx512, EqLanesAvx512, __attribute__((target("avx2,fma,avx512f,avx512dq"))))
#undef KV_EQ_LANE_FUNCTIONS

}  // namespace

ug_filter_eq_parametric::coefficients ug_filter_eq_parametric::Coefficients(float pitch, float bandwidth,
                                                                            float gain) const {
    return m_freq_scale == FS_VOLT_PER_KHZ ? CoefficientsOf<FS_VOLT_PER_KHZ>(pitch, bandwidth, gain)
                                           : CoefficientsOf<FS_VOLT_PER_OCTAVE>(pitch, bandwidth, gain);
}

ug_filter_eq_parametric::coefficients ug_filter_eq_parametric::StreamingCoefficients(float pitch, float bandwidth,
                                                                                     float gain) const {
    coefficients c;
    StreamingCoefficients(&pitch, &bandwidth, &gain, 1, &c);
    return c;
}

void ug_filter_eq_parametric::StreamingCoefficients(const float* pitch, const float* bandwidth, const float* gain,
                                                    int n, coefficients* out) const {
    const EqLaneSetup k{kMinNormalisedFrequency * m_sample_rate, kMaxNormalisedFrequency * m_sample_rate,
                        2.0 * 3.1415927 / m_sample_rate};
    const bool khz = m_freq_scale == FS_VOLT_PER_KHZ;
    switch (m_lanes) {
        case lane_width::avx512:
            (khz ? EqCoefficientsAvx512<FS_VOLT_PER_KHZ> : EqCoefficientsAvx512<FS_VOLT_PER_OCTAVE>)(
                k, pitch, bandwidth, gain, n, out);
            break;
        case lane_width::avx2:
            (khz ? EqCoefficientsAvx2<FS_VOLT_PER_KHZ> : EqCoefficientsAvx2<FS_VOLT_PER_OCTAVE>)(k, pitch, bandwidth,
                                                                                              gain, n, out);
            break;
        case lane_width::sse2:
            (khz ? EqCoefficientsSse2<FS_VOLT_PER_KHZ> : EqCoefficientsSse2<FS_VOLT_PER_OCTAVE>)(k, pitch, bandwidth,
                                                                                              gain, n, out);
            break;
    }
}

void ug_filter_eq_parametric::SetLanes(lane_width lanes) {
    if (lanes <= WidestLanes()) m_lanes = lanes;
}

ug_filter_eq_parametric::coefficients ug_filter_eq_parametric::CurrentCoefficients() const {
    return Coefficients(GetPlug(PN_PITCH)->GetCurrentValue(), GetPlug(PN_RESONANCE)->GetCurrentValue(),
                        GetPlug(PN_BOOST_CUT)->GetCurrentValue());
}

void ug_filter_eq_parametric::Open() {
    m_sample_rate = SampleRate();
    ug_base::Open();
    FeedUnwiredInputs({&m_signal, &m_pitch, &m_resonance, &m_boost_cut});
    m_c = CurrentCoefficients();
    ChooseProcess();
    m_s = section{};
    m_held = 0.0f;
    SettleCheck();
}

void ug_filter_eq_parametric::InputStateChanged(uint32_t /*time*/, plug_connection* connection,
                                                state_type /*state*/) {
    const UPlug* changed = connection->m_target;
    if (changed == GetPlug(PN_BOOST_CUT) || changed == GetPlug(PN_RESONANCE) || changed == GetPlug(PN_PITCH) ||
        changed == GetPlug(PN_FREQ_SCALE))
        m_c = CurrentCoefficients();
    if (changed == GetPlug(PN_SIGNAL)) OnSignalChanged(PN_OUTPUT);
    ChooseProcess();
}

void ug_filter_eq_parametric::ChooseProcess() {
    if (GetPlug(PN_PITCH)->m_state != ST_RUN) {
        SET_PROCESS(&ug_filter_eq_parametric::ProcessStatic);
        return;
    }
    SET_PROCESS(filters::PerSampleRoutine<ug_filter_eq_parametric>(m_freq_scale == FS_VOLT_PER_KHZ, m_lanes));
}

void ug_filter_eq_parametric::SettleCheck() {
    const section& s = m_s;
    if (!(std::isfinite(s.x0) && std::isfinite(s.x1) && std::isfinite(s.x2) && std::isfinite(s.y1) &&
          std::isfinite(s.y2) && std::isfinite(m_held))) {
        m_s = section{};
        m_held = 0.0f;
    }
    if (!CheckIsDue()) return;
    if (GetPlug(PN_SIGNAL)->m_state != ST_RUN) {
        m_held = GetPlug(PN_SIGNAL)->GetCurrentValue();
        Settle(static_cast<process_func>(&ug_filter_eq_parametric::ProcessSettled));
        return;
    }
    CheckAgainLater();
}

namespace {

template <class Section, class Coefficients>
inline float SectionStep(Section& s, const Coefficients& c, float in) {
    s.x2 = s.x1;
    s.x1 = s.x0;
    s.x0 = in;
    // No anti-denormal offset: the engine's block pass flushes denormals.
    const float y = c.b0 * s.x0 + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

}  // namespace

void ug_filter_eq_parametric::ProcessStatic(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    const coefficients c = m_c;
    section s = m_s;
    for (int i = 0; i < sample_frames; ++i) out[i] = SectionStep(s, c, in[i]);
    m_s = s;
}

template <int16_t kScale, lane_width kLanes>
void ug_filter_eq_parametric::ProcessPerSample(int buffer_offset, int sample_frames) {
    const EqLaneSetup k{kMinNormalisedFrequency * m_sample_rate, kMaxNormalisedFrequency * m_sample_rate,
                        2.0 * 3.1415927 / m_sample_rate};
    EqSection s{m_s.x0, m_s.x1, m_s.x2, m_s.y1, m_s.y2};
    const int o = buffer_offset;
    if constexpr (kLanes == lane_width::avx512)
        EqStreamAvx512<kScale>(k, s, m_signal + o, m_pitch + o, m_resonance + o, m_boost_cut + o, m_output + o,
                               sample_frames);
    else if constexpr (kLanes == lane_width::avx2)
        EqStreamAvx2<kScale>(k, s, m_signal + o, m_pitch + o, m_resonance + o, m_boost_cut + o, m_output + o,
                             sample_frames);
    else
        EqStreamSse2<kScale>(k, s, m_signal + o, m_pitch + o, m_resonance + o, m_boost_cut + o, m_output + o,
                             sample_frames);
    m_s = section{s.x0, s.x1, s.x2, s.y1, s.y2};
}

void ug_filter_eq_parametric::ProcessSettled(int buffer_offset, int sample_frames) {
    std::fill_n(m_output + buffer_offset, sample_frames, m_held);
    CountDownToSleep(sample_frames, PN_OUTPUT);
}

}  // namespace kv
