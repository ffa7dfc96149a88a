#include "modules/filters/ug_filter_biquad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"

namespace kv {

using namespace filters;

namespace {

// exp((1 - p) x this) is the feedback compensation.
constexpr double kCompensation = 1.386249;

struct StageCoefficients {
    double k;
    double p;
};
// From a cutoff as a fraction of the Nyquist frequency (2 f / sr).
inline StageCoefficients Stage(double fn) {
    const double k = 3.6 * fn - 1.6 * fn * fn - 1.0;
    return {k, (k + 1.0) * 0.5};
}

}  // namespace

void ug_filter_biquad::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_signal);
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                      "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &m_pitch);
    pins.emplace_back(nullptr, "Resonance", DR_IN, DT_AUDIO, "5", "", 0x1, "Emphasises the Cutoff frequency",
                      &m_resonance);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_output);
    pins.emplace_back(&m_mode, "Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", IOF_HIDE_UNCONNECTED, "Not used at present");
    pins.emplace_back(nullptr, "Boost/Cut", DR_IN, DT_AUDIO, "0", "10,-10,10,-10", 0x1 | IOF_HIDE_UNCONNECTED,
                      "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &m_boost_cut);
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

float ug_filter_biquad::KpEntry(int i, float sample_rate) {
    const double sr = sample_rate;
    const double hz = std::min(440.0 * std::exp2(i * kOctavesPerEntry - 5.0), 0.5 * sr);
    return static_cast<float>(Stage(2.0 * hz / sr).k);
}

float ug_filter_biquad::ScaleEntry(int i, float sample_rate) {
    const double sr = sample_rate;
    const double hz = std::min(440.0 * std::exp2(i * kOctavesPerEntry - 5.0), 0.5 * sr);
    return static_cast<float>(std::exp((1.0 - Stage(2.0 * hz / sr).p) * kCompensation));
}

// 1 V per octave from 0 to 10 V reads the tables (above 10 V their last
// entries); below 0 V, and at 1 V per kHz, the formulas with the cutoff at
// most 0.495 x the sample rate. A negative 1 V per kHz frequency is 0 Hz (k
// below -1 would make the stages grow without bound).
template <int16_t kScale>
inline ug_filter_biquad::coefficients ug_filter_biquad::CoefficientsOf(float pitch, float resonance) const {
    pitch = Finite(pitch);
    resonance = Finite(resonance);
    coefficients c;
    float compensation;
    if (kScale == FS_VOLT_PER_OCTAVE && pitch >= 0.0f) {
        c.k = ReadUnit(m_kp, pitch);
        c.p = (c.k + 1.0f) * 0.5f;
        compensation = ReadUnit(m_scale, pitch);
    } else {
        float hz;
        if constexpr (kScale == FS_VOLT_PER_KHZ) {
            hz = pitch * 10000.0f;
            hz = hz > 0.0f ? hz : 0.0f;
        } else {
            hz = PitchHz(pitch);
        }
        const float max_hz = 0.495f * m_sample_rate;
        hz = hz < max_hz ? hz : max_hz;
        const float fn = 2.0f * hz / m_sample_rate;
        c.k = 3.6f * fn - 1.6f * fn * fn - 1.0f;
        c.p = (c.k + 1.0f) * 0.5f;
        compensation = std::exp((1.0f - c.p) * static_cast<float>(kCompensation));
    }
    c.feedback = resonance * compensation;
    return c;
}

ug_filter_biquad::coefficients ug_filter_biquad::Coefficients(float pitch, float resonance) const {
    return m_freq_scale == FS_VOLT_PER_KHZ ? CoefficientsOf<FS_VOLT_PER_KHZ>(pitch, resonance)
                                           : CoefficientsOf<FS_VOLT_PER_OCTAVE>(pitch, resonance);
}

void ug_filter_biquad::Open() {
    const float sr = SampleRate();
    const int32_t key = TableKeyForSampleRate(sr);
    GetSharedTable("Moog LP Scale", &m_scale_table, key);
    GetSharedTable("Moog LP kp", &m_kp_table, key);
    if (m_scale_table && m_kp_table && !m_scale_table->IsFilled()) {
        m_scale_table->SetSize(kTableSize);
        m_kp_table->SetSize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) {
            m_scale_table->SetValue(i, ScaleEntry(i, sr));
            m_kp_table->SetValue(i, KpEntry(i, sr));
        }
        m_kp_table->SetFilled(true);
        m_scale_table->SetFilled(true);
    }
    // Only tables of the other kind under these names give null: the stages
    // then have k = -1, p = 0 (no output) instead of reading through null.
    static const float kNoScale[kTableSize] = {};
    static const std::array<float, kTableSize> kNoKp = [] {
        std::array<float, kTableSize> k;
        k.fill(-1.0f);
        return k;
    }();
    const bool tables = m_scale_table && m_kp_table;
    m_scale = tables ? m_scale_table->GetEntries() : kNoScale;
    m_kp = tables ? m_kp_table->GetEntries() : kNoKp.data();
    m_sample_rate = sr;

    ug_base::Open();
    FeedUnwiredInputs({&m_signal, &m_pitch, &m_resonance, &m_boost_cut});
    m_c = Coefficients(GetPlug(PN_PITCH)->GetCurrentValue(), GetPlug(PN_RESONANCE)->GetCurrentValue());
    ChooseProcess();
    m_s = ladder{};
    SettleCheck();
}

void ug_filter_biquad::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    const UPlug* changed = connection->m_target;
    if (changed == GetPlug(PN_RESONANCE) || changed == GetPlug(PN_PITCH) || changed == GetPlug(PN_FREQ_SCALE))
        m_c = Coefficients(GetPlug(PN_PITCH)->GetCurrentValue(), GetPlug(PN_RESONANCE)->GetCurrentValue());
    if (changed == GetPlug(PN_SIGNAL)) OnSignalChanged(PN_OUTPUT);
    ChooseProcess();
}

void ug_filter_biquad::ChooseProcess() {
    if (GetPlug(PN_PITCH)->m_state != ST_RUN)
        SET_PROCESS(&ug_filter_biquad::ProcessStatic);
    else if (m_freq_scale == FS_VOLT_PER_KHZ)
        SET_PROCESS(&ug_filter_biquad::ProcessPerSample<FS_VOLT_PER_KHZ>);
    else
        SET_PROCESS(&ug_filter_biquad::ProcessPerSample<FS_VOLT_PER_OCTAVE>);
}

void ug_filter_biquad::SettleCheck() {
    const ladder& s = m_s;
    const bool finite = std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.y2) && std::isfinite(s.y3) &&
                        std::isfinite(s.y4) && std::isfinite(s.y1_old) && std::isfinite(s.y2_old) &&
                        std::isfinite(s.y3_old);
    if (!finite) m_s = ladder{};
    if (!CheckIsDue()) return;
    if (GetPlug(PN_SIGNAL)->m_state != ST_RUN &&
        std::fabs(m_s.y2 - m_s.y1) + std::fabs(m_s.y3 - m_s.y2) < kSettleThreshold) {
        // The output steps to the input value (with resonance the ladder's
        // resting output is input / (1 + r')).
        m_s.y4 = GetPlug(PN_SIGNAL)->GetCurrentValue();
        Settle(static_cast<process_func>(&ug_filter_biquad::ProcessSettled));
        return;
    }
    CheckAgainLater();
}

namespace {

// One sample of the ladder:
//   x = in - feedback y4, y1 = p (x + x1) - k y1, y2 = p (y1 + y1') - k y2,
//   y3 = p (y2 + y2') - k y3, v = p (y3 + y3') - k y4,
//   y4 = v - v^3 / 6, or 0 beyond sqrt 6 (where the cubic turns back
//   through 0),
// with the sums regrouped so that what does not depend on the last output
// is computed beside the recursion: from one sample's y4 to the next only a
// multiply and an add per stage and three operations for the clip.
inline float LadderStep(ug_filter_biquad::ladder& s, float in, float k, float p, float feedback) {
    const float y4_old = s.y4;
    const float y1 = (p * in + (p * s.x1 - k * s.y1)) - (p * feedback) * y4_old;
    const float y2 = (p * s.y1_old - k * s.y2) + p * y1;
    const float y3 = (p * s.y2_old - k * s.y3) + p * y2;
    const float v = (p * s.y3_old - k * y4_old) + p * y3;
    const float v2 = v * v;
    float y4 = v - (v * 0.16666667f) * v2;
    // Beyond sqrt 6 (v finite) 0; an infinite v gives NaN, as the cubic does.
    y4 = v2 > 6.0f && std::fabs(v) <= std::numeric_limits<float>::max() ? 0.0f : y4;
    s.x1 = in - feedback * y4_old;
    s.y1 = s.y1_old = y1;
    s.y2 = s.y2_old = y2;
    s.y3 = s.y3_old = y3;
    s.y4 = y4;  // denormals: flushed by the engine's block pass
    return y4;
}

}  // namespace

void ug_filter_biquad::ProcessStatic(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    const coefficients c = m_c;
    ladder s = m_s;
    for (int i = 0; i < sample_frames; ++i) out[i] = LadderStep(s, in[i], c.k, c.p, c.feedback);
    m_s = s;
}

template <int16_t kScale>
void ug_filter_biquad::ProcessPerSample(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict pitch = m_pitch + buffer_offset;
    const float* __restrict resonance = m_resonance + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    ladder s = m_s;
    for (int i = 0; i < sample_frames; ++i) {
        const coefficients c = CoefficientsOf<kScale>(pitch[i], resonance[i]);
        out[i] = LadderStep(s, in[i], c.k, c.p, c.feedback);
    }
    m_s = s;
}

void ug_filter_biquad::ProcessSettled(int buffer_offset, int sample_frames) {
    std::fill_n(m_output + buffer_offset, sample_frames, m_s.y4);
    CountDownToSleep(sample_frames, PN_OUTPUT);
}

}  // namespace kv
