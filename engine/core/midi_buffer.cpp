/*
 * Keeps time-stamped MIDI words in a ring that Add fills and any number of readers follow, each
 * midi_input with its own position. A position equal to the write index means nothing is pending,
 * so the ring must not be filled all the way round. ReadAt moves the caller's position on until it
 * meets the write index.
 */
#include "engine/core/midi_buffer.h"

namespace kv {

void UMidiBuffer::Reset() {
    m_read_index = 0;
    m_write_index = 0;
    m_added_in_span = 0;
    SetSize(kDefaultCapacity);
}

void UMidiBuffer::SetSize(int32_t n) {
    if (n < 1) n = 1;
    m_entries = std::make_unique<midi_buffer_entry[]>(n);
    m_capacity = n;
    if (m_write_index >= n) m_write_index = 0;
    if (m_read_index >= n) m_read_index = 0;
}

void UMidiBuffer::FreeEntries() {
    m_entries.reset();
    m_capacity = 0;
    m_read_index = m_write_index = 0;
}

bool UMidiBuffer::Add(const midi_buffer_entry& entry) {
    if (this == &SharedEmpty() || m_capacity < 2) return false;
    const int32_t next = m_write_index + 1 == m_capacity ? 0 : m_write_index + 1;
    if (m_span_clock) {
        if (*m_span_clock != m_count_clock) {
            m_count_clock = *m_span_clock;
            m_added_in_span = 0;
        }
        // One more entry would bring the write index back to where the span began, and a reader
        // that had caught up there would see nothing.
        if (m_added_in_span >= m_capacity - 1) return false;
        ++m_added_in_span;
    } else if (next == m_read_index) {
        return false;
    }
    m_entries[m_write_index] = entry;
    m_write_index = next;
    return true;
}

midi_buffer_entry UMidiBuffer::PeekAt(int32_t index) const {
    // After FreeEntries the capacity is 0, so this refuses any index before the null array is
    // used.
    if (index == m_write_index || index < 0 || index >= m_capacity) return midi_buffer_entry{};
    return m_entries[index];
}

midi_buffer_entry UMidiBuffer::ReadAt(int32_t& index) {
    if (index == m_write_index || index < 0 || index >= m_capacity) return midi_buffer_entry{};
    midi_buffer_entry e = m_entries[index];
    index = index + 1 == m_capacity ? 0 : index + 1;
    // Shared by the readers: the last one to read sets it, and Add consults it only without a span
    // clock.
    m_read_index = index;
    return e;
}

UMidiBuffer& UMidiBuffer::SharedEmpty() {
    static UMidiBuffer empty;
    return empty;
}

void midi_input::SetSource(UMidiBuffer* source) {
    m_source = source;
    m_index = source ? source->m_write_index : 0;
}

midi_buffer_entry midi_input::Next() {
    if (!m_source) return midi_buffer_entry{};
    return m_source->ReadAt(m_index);
}

midi_buffer_entry midi_input::Peek() const {
    if (!m_source) return midi_buffer_entry{};
    return m_source->PeekAt(m_index);
}

}  // namespace kv
