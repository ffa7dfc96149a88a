/*
 * Computes the gates by scanning the inputs sample by sample and asking the derived class's
 * EvaluateGate for a result only after a level has flipped. SetupPlugs sizes the per-input arrays
 * that the other methods index, and Open installs the routine and announces the first output.
 * ProcessGate then runs until its sleep countdown ends with no input streaming, and
 * InputStateChanged installs it again.
 */
#include "modules/logic/ug_logic_gate.h"

#include <algorithm>

#include "engine/core/uplug.h"

namespace kv {

void ug_logic_gate::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
    pins.emplace_back(nullptr, "Input", DR_IN, DT_AUDIO, "", "", IOF_AUTODUPLICATE | IOF_DYNAMIC | 0x1, "");
}

void ug_logic_gate::SetupPlugs() {
    ug_base::SetupPlugs();
    m_input_count = m_audio_inputs;
    const auto n = static_cast<size_t>(m_input_count);
    m_levels.assign(n, 0);
    m_input_states.assign(n, ST_STOP);
    m_input_samples.assign(n, nullptr);
    // All levels are low here, so a NAND with two inputs starts high (0 < 2) and an OR starts low.
    m_output_value = EvaluateGate() ? 0.5f : 0.0f;
}

void ug_logic_gate::Open() {
    SET_PROCESS(&ug_logic_gate::ProcessGate);
    ug_base::Open();
    // Zeros for inputs without a source, made here and not on the audio
    // thread.
    for (int k = 0; k < m_input_count; ++k)
        if (!GetPlug(PN_FIRST_INPUT + k)->GetSamplePtr()) m_silence.Samples(this);
    ResetSleepCountdown();
    GetPlug(PN_OUTPUT)->TransmitState(m_clock, ST_ONE_OFF);
}

int ug_logic_gate::CountHigh() const {
    return static_cast<int>(std::count(m_levels.begin(), m_levels.end(), 1));
}

void ug_logic_gate::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    const int i = connection->m_target->GetIndex() - PN_FIRST_INPUT;
    if (i < 0 || i >= m_input_count) return;
    m_input_states[static_cast<size_t>(i)] = state;
    // A one-off is a single event, so older ones are dropped before the highest state is taken;
    // running inputs keep theirs.
    for (int k = 0; k < m_input_count; ++k)
        if (k != i && m_input_states[static_cast<size_t>(k)] == ST_ONE_OFF) m_input_states[static_cast<size_t>(k)] = ST_STOP;
    m_highest_state = *std::max_element(m_input_states.begin(), m_input_states.end());
    SET_PROCESS(&ug_logic_gate::ProcessGate);
}

void ug_logic_gate::ProcessGate(int start, int count) {
    for (int k = 0; k < m_input_count; ++k) {
        const float* samples = GetPlug(PN_FIRST_INPUT + k)->GetSamplePtr();
        m_input_samples[static_cast<size_t>(k)] = (samples ? samples : m_silence.Samples(this)) + start;
    }
    for (int i = 0; i < count; ++i) {
        bool changed = false;
        for (int k = 0; k < m_input_count; ++k) {
            bool level = m_levels[static_cast<size_t>(k)] != 0;
            if (LogicLevelFromVolts(m_input_samples[static_cast<size_t>(k)][i], level)) {
                m_levels[static_cast<size_t>(k)] = level ? 1 : 0;
                changed = true;
            }
        }
        // The update comes before the write, so the sample that crossed already carries the new
        // output.
        if (changed) UpdateOutput(m_clock + static_cast<uint32_t>(i));
        m_out[start + i] = m_output_value;
    }
    if (m_highest_state == ST_RUN) return;
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_logic_gate::UpdateOutput(uint32_t time) {
    const float v = EvaluateGate() ? 0.5f : 0.0f;
    // A flipped input need not change the result: an OR with one input high stays high when a
    // second rises, and nothing is announced.
    if (v == m_output_value) return;
    m_output_value = v;
    GetPlug(PN_OUTPUT)->TransmitState(time, ST_ONE_OFF);
    ResetSleepCountdown();
    SET_PROCESS(&ug_logic_gate::ProcessGate);
}

}  // namespace kv
