/*
 * Holds MIDI entries from a device source in a queue and releases them block by block. Add fills
 * the queue and resumes an open unit; ProcessBlock moves its own read index forward until it meets
 * the write index or an entry due later.
 */
#include "modules/midi/ug_midi_in.h"

#include "engine/core/uplug.h"

namespace kv {

namespace {
constexpr int32_t kActiveSensing = 0xFE;
}

ug_midi_in::ug_midi_in() {
    UseOwnProcessBlock();
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_midi_in::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_data, "MIDI Data", DR_OUT, DT_MIDI, "", "", 0, "");
}

void ug_midi_in::Open() {
    m_queue_index = m_queue.ReadIndex();
    ug_base::Open();
}

bool ug_midi_in::Add(const midi_buffer_entry& entry) {
    if (!m_queue.Add(entry)) return false;
    if (m_flags & UGF_OPEN) Resume();
    return true;
}

bool ug_midi_in::NoEventsPending() { return ug_base::NoEventsPending() && m_queue_index == m_queue.WriteIndex(); }

void ug_midi_in::ProcessBlock(int sample_frames) {
    const uint32_t start = m_clock;
    const uint32_t end = start + static_cast<uint32_t>(sample_frames);
    bool wrote = false;
    while (m_queue_index != m_queue.WriteIndex()) {
        midi_buffer_entry entry = m_queue.PeekAt(m_queue_index);
        if (!ClockBefore(entry.m_time, end)) break;
        // Consumed before the active-sensing test, so a dropped entry is not met again.
        m_queue.ReadAt(m_queue_index);
        if (entry.m_message == kActiveSensing) continue;
        // Keeps output stamps from lying behind the block: with a start of 1000, a stamp of 990
        // goes out as 1000.
        if (ClockBefore(entry.m_time, start)) entry.m_time = start;
        m_midi_data.Add(entry);
        wrote = true;
    }
    if (wrote) GetPlug(PN_MIDI_DATA)->WakeReceivers();
    ug_base::ProcessBlock(sample_frames);
}

}  // namespace kv
