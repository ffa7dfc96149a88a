/*
 * Turns audio inputs into logic levels and lets each clocked unit react to their edges. The base
 * picks one of two routes: a per-sample scan while an input streams, or a single evaluation per
 * change when all are static. Both end in the unit's Evaluate, which reads levels with ReadLevel
 * and answers with SetOutput. These calls share m_clock as the current time, so the scan moves it
 * to each edge and puts it back afterwards. SetupPlugs has to run first, because it builds the
 * lists that input and output numbers refer to.
 */
#include "modules/logic/ug_logic_complex.h"

#include <string>

#include "engine/core/uplug.h"

namespace kv {

// ---- base --------------------------------------------------------------

void ug_logic_complex::SetupPlugs() {
    ug_base::SetupPlugs();
    m_inputs.clear();
    m_outputs.clear();
    // Inputs and outputs are numbered separately, so output 0 of the binary counter is its plug 2,
    // after Clock and Reset.
    for (UPlug* p : m_plugs) {
        if (p->m_datatype != DT_AUDIO) continue;
        if (p->m_direction == DR_IN) m_inputs.push_back(p);
        if (p->m_direction == DR_OUT) {
            m_outputs.push_back(std::make_unique<smart_output>(smart_output::RAMP_LINEAR, kRampSamples));
            m_outputs.back()->SetPlug(p);
        }
    }
    m_change_levels.assign(m_inputs.size(), 0);
    m_input_samples.assign(m_inputs.size(), nullptr);
}

void ug_logic_complex::InputStateChanged(uint32_t /*time*/, plug_connection* /*connection*/, state_type /*state*/) {
    Resume();
    m_streaming = false;
    // The flag is worked out again over all inputs, since the one that reported may have stopped
    // while another still streams.
    for (const UPlug* p : m_inputs)
        if (p->m_state == ST_RUN) m_streaming = true;
    if (m_streaming) {
        SET_PROCESS(&ug_logic_complex::ProcessStreaming);
    } else {
        SET_PROCESS(&ug_logic_complex::ProcessOutputs);
        // No routine scans the inputs in this case, so the new value has to be evaluated here.
        Evaluate();
    }
}

void ug_logic_complex::Wake() {
    ug_base::Wake();
    for (auto& out : m_outputs) out->ResetCountdown();
}

// True means the level flipped, not that it is high, so callers test both to find a rising edge.
// The reference carries the caller's previous level in, which the hysteresis needs; a missing
// input leaves it untouched.
bool ug_logic_complex::ReadLevel(int input, bool& level) const {
    if (input < 0 || static_cast<size_t>(input) >= m_inputs.size()) return false;
    return LogicLevelFromVolts(m_inputs[static_cast<size_t>(input)]->GetCurrentValue(), level);
}

void ug_logic_complex::SetOutput(int output, bool high) {
    // The step counter's Open relies on this test when the unit has no outputs.
    if (output < 0 || output >= OutputCount()) return;
    m_outputs[static_cast<size_t>(output)]->SetValue(m_clock, high ? 0.5f : 0.0f);
    // A new value must be written, whatever routine ran.
    if (!m_streaming) SET_PROCESS(&ug_logic_complex::ProcessOutputs);
}

void ug_logic_complex::ProcessOutputs(int start, int count) {
    bool idle = true;
    for (auto& out : m_outputs) out->Process(start, count, idle);
    if (idle && !m_streaming) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

// Renders the span in pieces that end at the edges. With start 0, count 16 and edges at samples 5
// and 9, it writes samples 0 to 4, evaluates at clock + 5, writes 5 to 8, evaluates at clock + 9,
// then writes 9 to 15. An edge at sample 0 is evaluated before anything is written.
void ug_logic_complex::ProcessStreaming(int start, int count) {
    const size_t inputs = m_inputs.size();
    for (size_t k = 0; k < inputs; ++k) {
        const float* samples = m_inputs[k]->GetSamplePtr();
        m_input_samples[k] = samples ? samples + start : nullptr;
    }
    const uint32_t span_clock = m_clock;
    int done = 0;  // samples of the span rendered so far
    for (int i = 0; i < count; ++i) {
        bool changed = false;
        // The loop does not stop at the first change: the other levels must be kept up to date
        // too, and edges on the same sample share one Evaluate.
        for (size_t k = 0; k < inputs; ++k) {
            const float x = m_input_samples[k] ? m_input_samples[k][i] : 0.0f;
            bool level = m_change_levels[k] != 0;
            if (LogicLevelFromVolts(x, level)) {
                m_change_levels[k] = level ? 1 : 0;
                changed = true;
            }
        }
        if (!changed) continue;
        // The outputs up to the edge, then the evaluation at the edge's time.
        if (i > done) {
            ProcessOutputs(start + done, i - done);
            done = i;
        }
        m_clock = span_clock + static_cast<uint32_t>(i);
        Evaluate();
    }
    ProcessOutputs(start + done, count - done);
    // The caller advances the clock over the whole span.
    m_clock = span_clock;
}

// ---- binary counter ----------------------------------------------------

void ug_logic_Bin_Count::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Clock", DR_IN, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(nullptr, "Reset", DR_IN, DT_AUDIO, "", "", 0x1, "");
    for (int k = 0; k < kBits; ++k)
        pins.emplace_back(nullptr, "B" + std::to_string(k), DR_OUT, DT_AUDIO, "", "", 0, "");
}

void ug_logic_Bin_Count::Evaluate() {
    const int old = m_count;
    // Reset is read first, so a clock rising on the same sample is not counted. The clock is still
    // read while reset is high, so an edge that falls in that time is used up and not counted
    // later.
    if (ReadLevel(PN_RESET, m_reset_level) && m_reset_level) m_count = 0;
    if (ReadLevel(PN_CLOCK, m_clock_level) && m_clock_level && !m_reset_level) m_count = (m_count + 1) & 0xFF;
    if (m_count == old) return;
    // The XOR picks out the bits that differ, so unchanged outputs are not restarted. Going from 7
    // to 8 gives 15: B0 to B2 go low and B3 goes high.
    for (int k = 0; k < kBits; ++k)
        if (((m_count ^ old) >> k) & 1) SetOutput(k, ((m_count >> k) & 1) != 0);
}

// ---- step and decade counters ------------------------------------------

void ug_logic_counter::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Clock", DR_IN, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(nullptr, "Reset", DR_IN, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", IOF_AUTODUPLICATE, "");
}

void ug_logic_decade::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Clock", DR_IN, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(nullptr, "Reset", DR_IN, DT_AUDIO, "", "", 0x1, "");
    for (int k = 0; k < 10; ++k) pins.emplace_back(nullptr, "B" + std::to_string(k), DR_OUT, DT_AUDIO, "", "", 0, "");
}

void ug_logic_counter::Open() {
    ug_base::Open();
    m_steps = OutputCount();
    // Installed here as well because SetOutput returns before doing so when there are no outputs.
    SET_PROCESS(&ug_logic_complex::ProcessOutputs);
    SetOutput(0, true);
}

void ug_logic_counter::Evaluate() {
    const int old = m_step;
    if (ReadLevel(PN_RESET, m_reset_level) && m_reset_level) m_step = 0;
    if (ReadLevel(PN_CLOCK, m_clock_level) && m_clock_level && !m_reset_level && m_steps > 0) {
        ++m_step;
        if (m_step >= m_steps) m_step = 0;
    }
    // With a single output the step wraps from 0 straight back to 0, so that output simply stays
    // high.
    if (m_step == old) return;
    SetOutput(old, false);
    SetOutput(m_step, true);
}

// ---- shift register ----------------------------------------------------

void ug_logic_shift::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Clock", DR_IN, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(nullptr, "Input", DR_IN, DT_AUDIO, "", "", 0x1, "");
    pins.emplace_back(nullptr, "Reset", DR_IN, DT_AUDIO, "", "", 0x1, "");
    for (int k = 0; k < kStages; ++k)
        pins.emplace_back(nullptr, "B" + std::to_string(k), DR_OUT, DT_AUDIO, "", "", 0, "");
}

void ug_logic_shift::Evaluate() {
    const uint32_t old = m_stages;
    if (ReadLevel(PN_RESET, m_reset_level) && m_reset_level) m_stages = 0;
    // Read before the clock, so a level that changes on the clock's own sample is the one shifted
    // in.
    ReadLevel(PN_INPUT, m_input_level);
    if (ReadLevel(PN_CLOCK, m_clock_level) && m_clock_level)
        m_stages = ((m_stages << 1) | (m_input_level ? 1u : 0u)) & ((1u << kStages) - 1u);
    // Stages 0101 with a high input become 1011; the XOR is 1110, so B1 and B3 go high, B2 goes
    // low and B0 is left alone.
    for (int k = 0; k < kStages; ++k)
        if (((m_stages ^ old) >> k) & 1u) SetOutput(k, ((m_stages >> k) & 1u) != 0);
}

}  // namespace kv
