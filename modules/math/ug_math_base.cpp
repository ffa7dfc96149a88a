/*
 * Picks the processing routine from the states of the two inputs and runs the static case itself.
 * InputStateChanged makes the choice and passes the resulting state to the output, while derived
 * classes supply the formula through the three virtual routines. When nothing streams,
 * ProcessStaticFirst computes one sample into m_held, ProcessStaticHold repeats it, and CountDown
 * puts the unit to sleep.
 */
#include "modules/math/ug_math_base.h"

#include <algorithm>

#include "engine/core/uplug.h"

namespace kv {

void ug_math_base::Open() {
    SET_PROCESS(&ug_math_base::ProcessStaticFirst);
    ug_base::Open();
    m_silence.Fill(this, {&m_in1, &m_in2});
}

bool ug_math_base::HasPolyphonicInput() {
    return (GetPlug(PN_IN1)->m_flags & PF_WALKED) && (GetPlug(PN_IN2)->m_flags & PF_WALKED);
}

void ug_math_base::InputStateChanged(uint32_t time, plug_connection* /*connection*/, state_type /*state*/) {
    const UPlug* in1 = GetPlug(PN_IN1);
    const UPlug* in2 = GetPlug(PN_IN2);
    state_type s = std::max(in1->m_state, in2->m_state);
    if (m_kind == OP_MULTIPLYING) {
        // A static zero here outranks a streaming Input 2: s drops from ST_RUN to ST_ONE_OFF,
        // which leads to the static branch below.
        if (in1->m_state < ST_RUN && in1->GetCurrentValue() == 0.0f) s = ST_ONE_OFF;
        if (in2->m_state < ST_RUN && in2->GetCurrentValue() == 0.0f) {
            SET_PROCESS(&ug_math_base::ProcessStaticFirst);
            ResetSleepCountdown();
            GetPlug(PN_OUT)->TransmitState(time, ST_ONE_OFF);
            return;
        }
    }
    if (s == ST_RUN) {
        if (in1->m_state < ST_RUN)
            SET_PROCESS(&ug_math_base::ProcessInput1Static);
        else if (in2->m_state == ST_RUN)
            SET_PROCESS(&ug_math_base::ProcessBothStreaming);
        else
            SET_PROCESS(&ug_math_base::ProcessInput2Static);
    } else {
        SET_PROCESS(&ug_math_base::ProcessStaticFirst);
        ResetSleepCountdown();
    }
    GetPlug(PN_OUT)->TransmitState(time, s);
}

void ug_math_base::ProcessStaticFirst(int start, int count) {
    if (count <= 0) return;
    ProcessInput2Static(start, 1);
    m_held = m_out[start];
    // Must come before CountDown, which may replace the hold with the sleep routine; the other
    // order would undo that.
    SET_PROCESS(&ug_math_base::ProcessStaticHold);
    std::fill_n(m_out + start + 1, count - 1, m_held);
    CountDown(count - 1);
}

void ug_math_base::ProcessStaticHold(int start, int count) {
    std::fill_n(m_out + start, count, m_held);
    CountDown(count);
}

void ug_math_base::CountDown(int count) {
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
