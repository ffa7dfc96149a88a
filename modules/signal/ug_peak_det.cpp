/*
 * Tracks the magnitude of a signal with a one-pole filter that has separate coefficients for
 * rising and falling. InputStateChanged keeps two cached coefficients and picks the process
 * routine: fixed rates use the cache, streaming rates work out both coefficients for each sample.
 * Both routines carry on from m_level, so a change of routine makes no jump in the output.
 */
#include "modules/signal/ug_peak_det.h"

#include <cmath>

#include "engine/core/uplug.h"

namespace kv {

namespace {

// Leaves coef of the distance to the magnitude: level 0, x -0.5 and attack 0.9 give 0.5 - 0.5 *
// 0.9 = 0.05. A coefficient near 1 is slow, one near 0 almost immediate.
inline float FollowStep(float level, float x, float attack, float decay) {
    const float a = std::fabs(x);
    const float coef = a > level ? attack : decay;
    level = a + (level - a) * coef;
    // Flushes a level decaying towards 0 before it turns denormal.
    return (level + 1e-18f) - 1e-18f;
}

}  // namespace

void ug_peak_det::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, "Input signal", &m_in);
    pins.emplace_back(nullptr, "Attack", DR_IN, DT_AUDIO, "8", "", 0x1,
                      "Rate at which current_level rises to track input level", &m_attack);
    pins.emplace_back(nullptr, "Decay", DR_IN, DT_AUDIO, "7", "", 0x1,
                      "Rate at which current_level falls to track input level", &m_decay);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "current_level Signal", &m_out);
}

float ug_peak_det::Coefficient(float control, float sample_rate) {
    double t = control;
    // NaN fails the test as well: the shortest time.
    if (!(t > 0.001)) t = 0.001;
    // The time constant in seconds is t / 100, so a control of 0.8 (8 V) at 44100 Hz lasts 8 ms or
    // 352.8 samples and gives exp(-1 / 352.8), about 0.9972.
    return static_cast<float>(std::exp(-100.0 / (t * static_cast<double>(sample_rate))));
}

void ug_peak_det::Open() {
    SET_PROCESS(&ug_peak_det::ProcessFixedRates);
    ug_base::Open();
    m_silence.Fill(this, {&m_in, &m_attack, &m_decay});
    GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
}

void ug_peak_det::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    const int index = connection->m_target->GetIndex();
    // A control that stops streaming gets its coefficient stored here, before the fixed routine
    // reads it.
    if (index == PN_ATTACK) m_attack_coef = Coefficient(GetPlug(PN_ATTACK)->GetCurrentValue(), SampleRate());
    if (index == PN_DECAY) m_decay_coef = Coefficient(GetPlug(PN_DECAY)->GetCurrentValue(), SampleRate());
    // One streaming control is enough for per-sample rates; the static one is then read from its
    // buffer too.
    if (GetPlug(PN_ATTACK)->m_state == ST_RUN || GetPlug(PN_DECAY)->m_state == ST_RUN) {
        SET_PROCESS(&ug_peak_det::ProcessStreamingRates);
    } else {
        SET_PROCESS(&ug_peak_det::ProcessFixedRates);
        ResetSleepCountdown();
    }
}

void ug_peak_det::ProcessFixedRates(int start, int count) {
    const float* in = m_in + start;
    float* out = m_out + start;
    float level = m_level;
    const float attack = m_attack_coef;
    const float decay = m_decay_coef;
    for (int i = 0; i < count; ++i) {
        level = FollowStep(level, in[i], attack, decay);
        out[i] = level;
    }
    m_level = level;
}

void ug_peak_det::ProcessStreamingRates(int start, int count) {
    const float* in = m_in + start;
    const float* attack = m_attack + start;
    const float* decay = m_decay + start;
    float* out = m_out + start;
    const float rate = SampleRate();
    float level = m_level;
    for (int i = 0; i < count; ++i) {
        level = FollowStep(level, in[i], Coefficient(attack[i], rate), Coefficient(decay[i], rate));
        out[i] = level;
    }
    m_level = level;
}

}  // namespace kv
