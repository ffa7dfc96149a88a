#include "modules/filters/ug_filter_eq_parametric.h"

#include <algorithm>
#include <cmath>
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

// The same formula with the library's exp2, pow, sin, cos and sinh replaced
// by the inline ones of base/fast_math.h (w0 is within 0..pi and the sinh
// argument is positive, the ranges those take), one stage at a time over
// all n samples: the samples of a stage do not depend on one another, so
// the processor works on several at once instead of waiting on each
// sample's long chain of dependent operations.
template <int16_t kScale>
void ug_filter_eq_parametric::StreamingCoefficientsOf(const float* pitch, const float* bandwidth, const float* gain,
                                                      int n, coefficients* out) const {
    const double sr = m_sample_rate;
    const double lo = kMinNormalisedFrequency * sr, hi = kMaxNormalisedFrequency * sr;
    double w0[kChunk], octaves[kChunk], a[kChunk], sn[kChunk], cs[kChunk], alpha[kChunk];
    for (int i = 0; i < n; ++i) {
        const double x = Finite(pitch[i]);
        double hz = kScale == FS_VOLT_PER_KHZ ? x * 10000.0 : 440.0 * fast_math::Exp2(10.0 * x - 5.0);
        hz = hz < lo ? lo : hz;
        hz = hz > hi ? hi : hz;
        w0[i] = 2.0 * 3.1415927 * hz / sr;
        const double o = 10.0 * static_cast<double>(Finite(bandwidth[i]));
        octaves[i] = o > kMinBandwidth ? o : kMinBandwidth;
        double g = Finite(gain[i]);
        g = g < -1.0 ? -1.0 : g;
        g = g > 1.0 ? 1.0 : g;
        // 10^(2.5 g) = 2^(2.5 g log2 10)
        a[i] = fast_math::Exp2(g * 100.0 * 0.025 * 3.321928094887362);
    }
    for (int i = 0; i < n; ++i) {
        const fast_math::SinCos sc = fast_math::SinCosHalfTurn(w0[i]);
        sn[i] = sc.sin;
        cs[i] = sc.cos;
    }
    for (int i = 0; i < n; ++i)
        alpha[i] = sn[i] * fast_math::SinhPositive(0.34657359027997264 * octaves[i] * w0[i] / sn[i]);  // ln 2 / 2
    for (int i = 0; i < n; ++i) {
        const double b1 = -2.0 * cs[i];
        const double a0 = 1.0 + alpha[i] / a[i];
        coefficients c;
        c.b0 = static_cast<float>((1.0 + alpha[i] * a[i]) / a0);
        c.a1 = static_cast<float>(b1 / a0);
        c.a2 = static_cast<float>((1.0 - alpha[i] / a[i]) / a0);
        KeepStable(c.a1, c.a2);
        c.b1 = c.a1;
        c.b2 = static_cast<float>(static_cast<double>(c.a2) + alpha[i] * (1.0 / a[i] - a[i]) / a0);
        out[i] = c;
    }
}

ug_filter_eq_parametric::coefficients ug_filter_eq_parametric::Coefficients(float pitch, float bandwidth,
                                                                            float gain) const {
    return m_freq_scale == FS_VOLT_PER_KHZ ? CoefficientsOf<FS_VOLT_PER_KHZ>(pitch, bandwidth, gain)
                                           : CoefficientsOf<FS_VOLT_PER_OCTAVE>(pitch, bandwidth, gain);
}

ug_filter_eq_parametric::coefficients ug_filter_eq_parametric::StreamingCoefficients(float pitch, float bandwidth,
                                                                                     float gain) const {
    coefficients c;
    if (m_freq_scale == FS_VOLT_PER_KHZ)
        StreamingCoefficientsOf<FS_VOLT_PER_KHZ>(&pitch, &bandwidth, &gain, 1, &c);
    else
        StreamingCoefficientsOf<FS_VOLT_PER_OCTAVE>(&pitch, &bandwidth, &gain, 1, &c);
    return c;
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
    if (GetPlug(PN_PITCH)->m_state != ST_RUN)
        SET_PROCESS(&ug_filter_eq_parametric::ProcessStatic);
    else if (m_freq_scale == FS_VOLT_PER_KHZ)
        SET_PROCESS(&ug_filter_eq_parametric::ProcessPerSample<FS_VOLT_PER_KHZ>);
    else
        SET_PROCESS(&ug_filter_eq_parametric::ProcessPerSample<FS_VOLT_PER_OCTAVE>);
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

template <int16_t kScale>
void ug_filter_eq_parametric::ProcessPerSample(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict pitch = m_pitch + buffer_offset;
    const float* __restrict resonance = m_resonance + buffer_offset;
    const float* __restrict gain = m_boost_cut + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    section s = m_s;
    // The coefficients of a chunk first, then the recursion over it.
    coefficients cs[kChunk];
    for (int start = 0; start < sample_frames; start += kChunk) {
        const int n = sample_frames - start < kChunk ? sample_frames - start : kChunk;
        StreamingCoefficientsOf<kScale>(pitch + start, resonance + start, gain + start, n, cs);
        for (int i = 0; i < n; ++i) out[start + i] = SectionStep(s, cs[i], in[start + i]);
    }
    m_s = s;
}

void ug_filter_eq_parametric::ProcessSettled(int buffer_offset, int sample_frames) {
    std::fill_n(m_output + buffer_offset, sample_frames, m_held);
    CountDownToSleep(sample_frames, PN_OUTPUT);
}

}  // namespace kv
