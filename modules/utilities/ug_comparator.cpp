/*
 * Compares two signals sample by sample and writes one of two set levels. InputStateChanged picks
 * one of four routines by which inputs stream, so that a static input is loaded once per span. All
 * of them share Compare, so the result for a given pair of samples does not depend on the routine.
 */
#include "modules/utilities/ug_comparator.h"

#include <algorithm>

#include "engine/core/uplug.h"

namespace kv {

void ug_comparator::ListInterface(std::vector<InterfaceObject>& pins) {
    // The notes text stops after "depending" as stored in documents.
    pins.emplace_back(nullptr, "Input A", DR_IN, DT_AUDIO, "8", "", 0x1,
                      "The 2 inputs are compared.  The output goes either high or low depending", &m_a);
    pins.emplace_back(nullptr, "Input B", DR_IN, DT_AUDIO, "8", "", 0x1, "", &m_b);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out);
    // Both values are held in volts, and Compare multiplies them by 0.1 to get sample values: 5 V
    // goes out as 0.5.
    pins.emplace_back(&m_hi_value, "Hi Out Val", DR_PARAMETER, DT_DOUBLE, "5", "", 0, "");
    pins.emplace_back(&m_lo_value, "Lo Out Val", DR_PARAMETER, DT_DOUBLE, "-5", "", 0, "");
}

void ug_comparator::Open() {
    ug_base::Open();
    m_silence.Fill(this, {&m_a, &m_b});
    // Until the first state change the inputs are treated as static, and the countdown lets the
    // output be written before any sleep.
    SET_PROCESS(&ug_comparator::ProcessStatic);
    ResetSleepCountdown();
}

// The plug that changed is not looked at, so a new "Hi Out Val" or "Lo Out Val" also restarts the
// static routine and reaches the output.
void ug_comparator::InputStateChanged(uint32_t time, plug_connection* /*connection*/, state_type /*state*/) {
    const state_type sa = GetPlug(PN_A)->m_state;
    const state_type sb = GetPlug(PN_B)->m_state;
    const state_type s = std::max(sa, sb);
    if (s == ST_RUN) {
        // At least one input streams here, so a static A means that B is the streaming one.
        if (sa < ST_RUN)
            SET_PROCESS(&ug_comparator::ProcessAStatic);
        else if (sb == ST_RUN)
            SET_PROCESS(&ug_comparator::ProcessBothStreaming);
        else
            SET_PROCESS(&ug_comparator::ProcessBStatic);
    } else {
        SET_PROCESS(&ug_comparator::ProcessStatic);
        ResetSleepCountdown();
    }
    GetPlug(PN_OUT)->TransmitState(time, s);
}

void ug_comparator::ProcessBothStreaming(int start, int count) {
    const float* a = m_a + start;
    const float* b = m_b + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Compare(a[i], b[i]);
}

void ug_comparator::ProcessAStatic(int start, int count) {
    const float a = m_a[start];
    const float* b = m_b + start;
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Compare(a, b[i]);
}

void ug_comparator::ProcessBStatic(int start, int count) {
    const float* a = m_a + start;
    const float b = m_b[start];
    float* out = m_out + start;
    for (int i = 0; i < count; ++i) out[i] = Compare(a[i], b);
}

void ug_comparator::ProcessStatic(int start, int count) {
    if (count <= 0) return;
    // One comparison holds for the whole span: A at 0.3 and B at 0.1 with the default values fill
    // it with 0.5.
    std::fill_n(m_out + start, count, Compare(m_a[start], m_b[start]));
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
