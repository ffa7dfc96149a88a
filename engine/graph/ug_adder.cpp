/*
 * Sums the audio sources wired to one multi-input pin into a single output block. Each state
 * change sorts the sources afresh into running ones, whose sample pointers go into m_streaming,
 * and still ones, whose held values add up to m_constant. That result picks the process function:
 * a plain sum, a sum with offset, or a constant fill that later goes to sleep. SetupPlugs must
 * come before processing, as it makes the output block.
 */
#include "engine/graph/ug_adder.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/uplug.h"

namespace kv {

ug_adder::ug_adder() { SET_PROCESS(&ug_adder::ProcessAddStatic); }

// Done here rather than left to the base class: detaching a wire calls RemoveInput on m_inputs,
// which is gone once this class's members are destroyed.
ug_adder::~ug_adder() { DeletePlugs(); }

void ug_adder::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", IOF_MULTI_INPUT | IOF_NO_POLY, "");
}

void ug_adder::SetupPlugs() {
    if (!m_master) throw std::logic_error("an adder's output block needs its unit's engine master");
    // A repeated call keeps the block, so addresses already handed out stay valid.
    if (!m_output) m_output = std::make_unique<USampBlock>(SubBlockSize());
    GetPlug(PN_OUT)->m_variable = m_output.get();
    GetPlug(PN_IN)->m_variable = &m_inputs;
    m_output_samples = m_output->GetSamples();
    m_audio_inputs = 1;
    m_audio_outputs = 1;
}

void ug_adder::Open() {
    // Room for every source now: refolding on the audio thread then never
    // grows the list (unless a voice added during play adds a source).
    m_streaming.reserve(static_cast<size_t>(m_inputs.Count()));
    ug_base::Open();
}

void ug_adder::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    m_inputs.SetStateOf(connection, state);
    // A source that is not running contributes one held value, sampled from its block at the
    // current clock. An index outside the block leaves the earlier value in place.
    if (state < ST_RUN) {
        const int index = static_cast<int>(m_clock - GetBlockStart());
        for (int i = 0; i < m_inputs.Count(); ++i) {
            adder_input_info& entry = m_inputs.m_entries[static_cast<size_t>(i)];
            if (!m_inputs.IsFedBy(i, connection)) continue;
            if (!entry.m_block) entry.m_block = entry.m_source->GetSampleBlock();
            if (entry.m_block && index >= 0 && index < entry.m_block->Size())
                entry.m_value = entry.m_block->GetValue(index);
        }
    }
    // Refold, visiting the entries from the last to the first.
    m_streaming.clear();
    m_constant = 0.0f;
    // With entries 0 and 2 running and entry 1 holding 0.25, m_streaming becomes entry 2 then
    // entry 0, m_constant 0.25 and the last index 1, which selects ProcessAddWithOffset.
    for (int i = m_inputs.Count() - 1; i >= 0; --i) {
        adder_input_info& entry = m_inputs.m_entries[static_cast<size_t>(i)];
        if (m_inputs.m_states[static_cast<size_t>(i)] == ST_RUN) {
            if (!entry.m_block) entry.m_block = entry.m_source->GetSampleBlock();
            if (entry.m_block) {
                m_streaming.push_back(entry.m_block->GetSamples());
                continue;
            }
        }
        m_constant += entry.m_value;
    }
    m_last_streaming_index = static_cast<int32_t>(m_streaming.size()) - 1;
    if (m_streaming.empty()) {
        // The countdown restarts on each change so that the new constant is written before the
        // unit can go idle.
        ResetSleepCountdown();
        SET_PROCESS(&ug_adder::ProcessAddStatic);
        GetPlug(PN_OUT)->TransmitState(time, ST_ONE_OFF);
    } else {
        if (m_constant != 0.0f)
            SET_PROCESS(&ug_adder::ProcessAddWithOffset);
        else
            SET_PROCESS(&ug_adder::ProcessAdd);
        GetPlug(PN_OUT)->TransmitState(time, ST_RUN);
    }
}

void ug_adder::ProcessAddStatic(int buffer_offset, int sample_frames) {
    std::fill(m_output_samples + buffer_offset, m_output_samples + buffer_offset + sample_frames, m_constant);
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

// Four sources a pass, so that the output is read and written once per four
// sources rather than once per source; each sample still adds its sources
// one at a time in the same order (last to second), so the sum is the same
// to the bit.
void ug_adder::AddFurtherSources(float* out, int sample_frames, int buffer_offset) {
    float* __restrict sum = out;
    int32_t s = m_last_streaming_index;
    // Source 0 is already in the output, so adding stops at 1. Seven streaming sources start at s
    // = 6: one pass adds 6, 5, 4 and 3, then the loop below adds 2 and 1.
    for (; s >= 4; s -= 4) {
        const float* __restrict a = m_streaming[static_cast<size_t>(s)] + buffer_offset;
        const float* __restrict b = m_streaming[static_cast<size_t>(s - 1)] + buffer_offset;
        const float* __restrict c = m_streaming[static_cast<size_t>(s - 2)] + buffer_offset;
        const float* __restrict d = m_streaming[static_cast<size_t>(s - 3)] + buffer_offset;
        for (int i = 0; i < sample_frames; ++i) sum[i] = (((sum[i] + a[i]) + b[i]) + c[i]) + d[i];
    }
    for (; s > 0; --s) {
        const float* __restrict in = m_streaming[static_cast<size_t>(s)] + buffer_offset;
        for (int i = 0; i < sample_frames; ++i) sum[i] += in[i];
    }
}

void ug_adder::ProcessAdd(int buffer_offset, int sample_frames) {
    float* out = m_output_samples + buffer_offset;
    // Index 0 exists because this function is installed only when m_streaming is not empty.
    const float* first = m_streaming[0] + buffer_offset;
    std::copy(first, first + sample_frames, out);
    AddFurtherSources(out, sample_frames, buffer_offset);
}

void ug_adder::ProcessAddWithOffset(int buffer_offset, int sample_frames) {
    float* out = m_output_samples + buffer_offset;
    const float* first = m_streaming[0] + buffer_offset;
    const float constant = m_constant;
    // Folds the constant into the copy of the first source, which saves a separate pass over the
    // block.
    for (int i = 0; i < sample_frames; ++i) out[i] = constant + first[i];
    AddFurtherSources(out, sample_frames, buffer_offset);
}

}  // namespace kv
