/*
 * Mixes two signals with a pair of gains taken from "Mix" and the chosen fade law. The gains and
 * curves come from the pan base class: its left gain weighs B and its right gain weighs A. While
 * "Mix" is static the stored gains serve whole spans; while it streams, the weights are worked out
 * for each sample.
 */
#include "modules/utilities/ug_cross_fade.h"

#include <algorithm>

#include "engine/core/uplug.h"

namespace kv {

namespace {

// 0.5 - mix, clamped to 0..1; NaN gives 0.
inline float FadePosition(float mix) {
    // A "Mix" of +5 V is 0.5 and gives 0 (all A), -5 V gives 1 (all B), and 2 V gives 0.5 - 0.2 =
    // 0.3.
    const float a = 0.5f - mix;
    // The negated test also catches NaN, which would pass a plain a <= 0 check.
    if (!(a > 0.0f)) return 0.0f;
    return a > 1.0f ? 1.0f : a;
}

}  // namespace

void ug_cross_fade::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Input A", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_a);
    pins.emplace_back(nullptr, "Input B", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_b);
    pins.emplace_back(nullptr, "Mix", DR_IN, DT_AUDIO, "0", "5,-5,5,-5", 0x1,
                      "Varies the mix from +5V - Input A, to -5V - Input B", &m_mix);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "5", "", 0, "", &m_out);
    pins.emplace_back(&m_fade_law, "Fade Law", DR_PARAMETER, DT_ENUM, "1",
                      "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root", 0, "Chooses different cross fade laws");
}

void ug_cross_fade::Open() {
    // The pan's tables and curve must be ready before CalcGains below uses them.
    ug_pan::Open();
    m_zeros.Fill(this, {&m_a, &m_b, &m_mix});
    CalcGains(0.0f);
    SET_PROCESS(&ug_cross_fade::ProcessStatic);
    ResetSleepCountdown();
}

void ug_cross_fade::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    const UPlug* changed = connection->m_target;
    const UPlug* mix = GetPlug(PN_MIX);
    const bool law_changed = changed == GetPlug(PN_LAW);
    // The curve is switched before the gains are computed, so that a law change shows in them.
    if (law_changed) SelectCurve();
    // A streaming "Mix" needs no stored gains here, as its routines work per sample; once it turns
    // static, this line fixes the gains at its final value.
    if ((changed == mix || law_changed) && state < ST_RUN) CalcGains(mix->GetCurrentValue());
    state_type s = std::max(GetPlug(PN_A)->m_state, GetPlug(PN_B)->m_state);
    if (mix->m_state == ST_RUN) {
        if (m_fade_law == FL_EQUAL_INTENSITY)
            SET_PROCESS(&ug_cross_fade::ProcessLinear);
        else
            SET_PROCESS(&ug_cross_fade::ProcessCurve);
        // A moving "Mix" makes the output move even when A and B are both static, so the output
        // must be reported as running.
        s = ST_RUN;
    } else if (s == ST_RUN) {
        SET_PROCESS(&ug_cross_fade::ProcessFixedGains);
    } else {
        ResetSleepCountdown();
        SET_PROCESS(&ug_cross_fade::ProcessStatic);
    }
    GetPlug(PN_OUT)->TransmitState(time, s);
}

void ug_cross_fade::ProcessFixedGains(int start, int count) {
    const float* a = m_a + start;
    const float* b = m_b + start;
    float* out = m_out + start;
    const float gain_a = m_right_gain;
    const float gain_b = m_left_gain;
    for (int i = 0; i < count; ++i) out[i] = a[i] * gain_a + b[i] * gain_b;
}

void ug_cross_fade::ProcessStatic(int start, int count) {
    ProcessFixedGains(start, count);
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_cross_fade::ProcessCurve(int start, int count) {
    const float* a = m_a + start;
    const float* b = m_b + start;
    const float* mix = m_mix + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) {
        const float x = FadePosition(mix[i]);
        // Position x leans towards B, so B takes the curve at x and A takes it at 1 - x.
        m_left_gain = Curve(x);
        m_right_gain = Curve(1.0f - x);
        out[i] = a[i] * m_right_gain + b[i] * m_left_gain;
    }
}

void ug_cross_fade::ProcessLinear(int start, int count) {
    const float* a = m_a + start;
    const float* b = m_b + start;
    const float* mix = m_mix + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) {
        // At x = 0.3 the output is 0.7 of A plus 0.3 of B.
        const float x = FadePosition(mix[i]);
        out[i] = (1.0f - x) * a[i] + x * b[i];
    }
}

}  // namespace kv
