#include "modules/logic/ug_logic_not.h"

#include "engine/core/uplug.h"

namespace kv {

namespace {

constexpr float kLowThreshold = 0.16666667f;
constexpr float kHighThreshold = 0.33333334f;

}  // namespace

void ug_logic_not::InputStateChanged(uint32_t /*time*/, plug_connection* /*connection*/, state_type state) {
    Resume();
    m_input_state = state;
    if (state == ST_RUN) {
        SET_PROCESS(&ug_logic_not::ProcessSignal);
        ResetSleepCountdown();
    } else {
        UpdateLevel();
    }
}

void ug_logic_not::UpdateLevel() {
    if (!LogicLevelFromVolts(GetPlug(PN_IN)->GetCurrentValue(), m_level)) return;
    m_output_value = m_level ? 0.0f : 0.5f;
    SET_PROCESS(&ug_logic_not::ProcessSignal);
    ResetSleepCountdown();
    GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
}

void ug_logic_not::ProcessSignal(int start, int count) {
    const uint32_t span_clock = m_clock;
    const float* in = m_in;
    float* out = m_out;
    int i = start;
    const int end = start + count;
    while (i < end) {
        // A NaN compares false both ways: no crossing.
        if (m_level) {
            while (i < end && !(in[i] < kLowThreshold)) out[i++] = m_output_value;
        } else {
            while (i < end && !(in[i] > kHighThreshold)) out[i++] = m_output_value;
        }
        if (i == end) break;
        // The crossing sample: the level flips at its time and the sample
        // already carries the new output.
        m_clock = span_clock + static_cast<uint32_t>(i - start);
        const bool was = m_level;
        UpdateLevel();
        // The input read at the clock is this sample; should it not flip the
        // level after all, the scan moves on rather than stall.
        if (m_level == was) out[i++] = m_output_value;
    }
    // The caller advances the clock over the whole span.
    m_clock = span_clock;
    if (m_input_state == ST_RUN) return;
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
