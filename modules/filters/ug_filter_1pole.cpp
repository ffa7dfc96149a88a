#include "modules/filters/ug_filter_1pole.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"

namespace kv {

using namespace filters;

void ug_filter_1pole::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_signal);
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                      "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &m_pitch);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_output);
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0x1,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

float ug_filter_1pole::TableEntry(int i, float sample_rate) {
    const double sr = sample_rate;
    const double hz = std::min(440.0 * std::exp2(i * kOctavesPerEntry - 5.0), 0.495 * sr);
    return static_cast<float>(std::exp(-(2.0 * static_cast<double>(3.1415927f) / sr) * hz));
}

// 1 V per octave from 0 to 10 V reads the table (above 10 V its last
// entry); below 0 V, and at 1 V per kHz, the exponential, with the cutoff
// at most 0.495 x the sample rate. A negative 1 V per kHz frequency is 0 Hz
// (a coefficient above 1 would make the filter grow without bound).
template <int16_t kScale>
inline float ug_filter_1pole::CoefficientOf(float pitch) const {
    pitch = Finite(pitch);
    float hz;
    if constexpr (kScale == FS_VOLT_PER_KHZ) {
        hz = pitch * 10000.0f;
        hz = hz > 0.0f ? hz : 0.0f;
    } else {
        if (pitch >= 0.0f) return ReadUnit(m_entries, pitch);
        hz = PitchHz(pitch);
    }
    hz = hz < m_max_hz ? hz : m_max_hz;
    return std::exp(-hz * m_two_pi_over_sr);
}

float ug_filter_1pole::Coefficient(float pitch) const {
    return m_freq_scale == FS_VOLT_PER_KHZ ? CoefficientOf<FS_VOLT_PER_KHZ>(pitch)
                                           : CoefficientOf<FS_VOLT_PER_OCTAVE>(pitch);
}

void ug_filter_1pole::Open() {
    const float sr = SampleRate();
    GetSharedTable("1 pole l", &m_table, TableKeyForSampleRate(sr));
    if (m_table && !m_table->IsFilled()) {
        m_table->SetSize(kTableSize);
        for (int i = 0; i < kTableSize; ++i) m_table->SetValue(i, TableEntry(i, sr));
        m_table->SetFilled(true);
    }
    // Only a table of the other kind under this name gives null: the filter
    // then passes its input (a = 0) instead of reading through null.
    static const float kNoTable[kTableSize] = {};
    m_entries = m_table ? m_table->GetEntries() : kNoTable;
    m_two_pi_over_sr = kTwoPi / sr;
    m_max_hz = 0.495f * sr;

    ug_base::Open();
    FeedUnwiredInputs({&m_signal, &m_pitch});
    // A "Pitch" that nothing feeds reads 0 V and reports no change.
    if (!GetPlug(PN_PITCH)->IsConnected()) m_coefficient = Coefficient(0.0f);

    ChooseProcess();
    m_state = 0.0f;
    SettleCheck();
}

void ug_filter_1pole::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    const UPlug* changed = connection->m_target;
    if (changed == GetPlug(PN_PITCH) || changed == GetPlug(PN_FREQ_SCALE))
        m_coefficient = Coefficient(GetPlug(PN_PITCH)->GetCurrentValue());
    if (changed == GetPlug(PN_SIGNAL)) OnSignalChanged(PN_OUTPUT);
    ChooseProcess();
}

void ug_filter_1pole::ChooseProcess() {
    const bool streams = GetPlug(PN_PITCH)->m_state == ST_RUN;
    const bool khz = m_freq_scale == FS_VOLT_PER_KHZ;
    if (m_low_pass) {
        if (!streams)
            SET_PROCESS(&ug_filter_1pole::ProcessStaticPitch<true>);
        else if (khz)
            SET_PROCESS((&ug_filter_1pole::ProcessStreamingPitch<true, FS_VOLT_PER_KHZ>));
        else
            SET_PROCESS((&ug_filter_1pole::ProcessStreamingPitch<true, FS_VOLT_PER_OCTAVE>));
    } else {
        if (!streams)
            SET_PROCESS(&ug_filter_1pole::ProcessStaticPitch<false>);
        else if (khz)
            SET_PROCESS((&ug_filter_1pole::ProcessStreamingPitch<false, FS_VOLT_PER_KHZ>));
        else
            SET_PROCESS((&ug_filter_1pole::ProcessStreamingPitch<false, FS_VOLT_PER_OCTAVE>));
    }
}

void ug_filter_1pole::SettleCheck() {
    if (!std::isfinite(m_state)) m_state = 0.0f;
    if (!CheckIsDue()) return;
    if (GetPlug(PN_SIGNAL)->m_state != ST_RUN) {
        const float input = GetPlug(PN_SIGNAL)->GetCurrentValue();
        if (std::fabs(input - m_state) < kSettleThreshold) {
            m_state = input;
            if (m_low_pass)
                Settle(static_cast<process_func>(&ug_filter_1pole::ProcessSettled<true>));
            else
                Settle(static_cast<process_func>(&ug_filter_1pole::ProcessSettled<false>));
            return;
        }
    }
    CheckAgainLater();
}

namespace {

// One step: y := x + a (y - x). The engine computes its blocks with
// denormal numbers flushed (platform/fpu/rounding_mode.h), so a state
// decaying towards 0 needs no offset on the recursion.
inline float Step(float y, float x, float a) { return x + a * (y - x); }

}  // namespace

// A static coefficient, four samples at a time so that the recursion's
// critical path is a subtract, a multiply and an add per four samples
// instead of per sample. With d = y0 - x0 (the state's distance from the
// group's first input) and p_k the states the step gives from p_1 = x0
// (which do not depend on y0):
//   p_{k+1} = x_k + a (p_k - x_k),   y_k = p_k + a^k d,
// the same states as the step taken sample by sample, to within a few
// units in the last place; at rest (every x equal to y0) exactly y0.
template <bool kLowPass>
void ug_filter_1pole::ProcessStaticPitch(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    const float a = m_coefficient;
    const float a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    float y = m_state;
    int i = 0;
    for (; i + 4 <= sample_frames; i += 4) {
        const float x0 = in[i], x1 = in[i + 1], x2 = in[i + 2], x3 = in[i + 3];
        const float p2 = x1 + a * (x0 - x1);
        const float p3 = x2 + a * (p2 - x2);
        const float p4 = x3 + a * (p3 - x3);
        const float d = y - x0;
        const float y1 = x0 + a * d;
        const float y2 = p2 + a2 * d;
        const float y3 = p3 + a3 * d;
        y = p4 + a4 * d;
        out[i] = kLowPass ? y1 : x0 - y1;
        out[i + 1] = kLowPass ? y2 : x1 - y2;
        out[i + 2] = kLowPass ? y3 : x2 - y3;
        out[i + 3] = kLowPass ? y : x3 - y;
    }
    for (; i < sample_frames; ++i) {
        const float x = in[i];
        y = Step(y, x, a);
        out[i] = kLowPass ? y : x - y;
    }
    m_state = y;
}

template <bool kLowPass, int16_t kScale>
void ug_filter_1pole::ProcessStreamingPitch(int buffer_offset, int sample_frames) {
    const float* __restrict in = m_signal + buffer_offset;
    const float* __restrict pitch = m_pitch + buffer_offset;
    float* __restrict out = m_output + buffer_offset;
    float y = m_state;
    for (int i = 0; i < sample_frames; ++i) {
        const float x = in[i];
        y = Step(y, x, CoefficientOf<kScale>(pitch[i]));
        out[i] = kLowPass ? y : x - y;
    }
    m_state = y;
}

template <bool kLowPass>
void ug_filter_1pole::ProcessSettled(int buffer_offset, int sample_frames) {
    std::fill_n(m_output + buffer_offset, sample_frames, kLowPass ? m_state : 0.0f);
    CountDownToSleep(sample_frames, PN_OUTPUT);
}

}  // namespace kv
