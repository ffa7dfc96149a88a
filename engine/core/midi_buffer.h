#pragma once
// MIDI between units: each MIDI output owns a ring of time-stamped entries
// that it appends to; each connected input reads it through its own
// midi_input with its own read position, so one ring serves any number of
// readers without copying.
#include <cstdint>
#include <memory>

namespace kv {

// A MIDI word is status | data1 << 8 | data2 << 16.
struct midi_buffer_entry {
    uint32_t m_time = 0;      // sample-clock time at which the message takes effect
    int32_t m_reserved = 0;   // written as 0
    int32_t m_message = 0;    // the MIDI word
};
static_assert(sizeof(midi_buffer_entry) == 12);

class UMidiBuffer {
public:
    static constexpr int32_t kDefaultCapacity = 400;

    UMidiBuffer() { Reset(); }
    UMidiBuffer(const UMidiBuffer&) = delete;
    UMidiBuffer& operator=(const UMidiBuffer&) = delete;

    // Read and write index 0, 400 zeroed entries.
    void Reset();
    // Set-up: frees the entries and allocates n zeroed ones; indexes stay.
    void SetSize(int32_t n);
    void FreeEntries();

    // Audio thread: appends at the write index. A reader would see a ring
    // that is written full as empty and lose every entry, so at most
    // capacity - 1 (399) entries are taken per span of the owning engine;
    // further entries of that span are dropped (false). The count restarts
    // when the engine's clock has moved to another span since the last Add
    // (see SetSpanClock). A ring outside an engine instead never writes over
    // the entry at its read index. The process-wide empty buffer takes nothing.
    bool Add(const midi_buffer_entry& entry);
    bool Add(uint32_t time, int32_t message) { return Add(midi_buffer_entry{time, 0, message}); }
    // The entry at index, or the empty entry when index equals the write index.
    midi_buffer_entry PeekAt(int32_t index) const;
    // As PeekAt; a real entry moves index and the buffer's read index on.
    midi_buffer_entry ReadAt(int32_t& index);

    // Set-up: the clock whose change marks a new span (the engine master's
    // span-start clock). ug_base::Open sets it for every MIDI output.
    void SetSpanClock(const uint32_t* clock) { m_span_clock = clock; }

    int32_t WriteIndex() const { return m_write_index; }
    int32_t ReadIndex() const { return m_read_index; }
    int32_t Capacity() const { return m_capacity; }

    // The process-wide buffer that is always empty: unconnected MIDI inputs
    // read it, nothing writes to it.
    static UMidiBuffer& SharedEmpty();

private:
    friend class midi_input;
    int32_t m_read_index = 0;
    int32_t m_write_index = 0;
    int32_t m_capacity = 0;
    std::unique_ptr<midi_buffer_entry[]> m_entries;
    const uint32_t* m_span_clock = nullptr;
    uint32_t m_count_clock = 0;
    int32_t m_added_in_span = 0;
};

// The reader of one MIDI input over the ring of the output it is connected to.
class midi_input {
public:
    // Starts at the buffer's current write index: entries written before the
    // reader existed are not replayed.
    explicit midi_input(UMidiBuffer* source = nullptr) { SetSource(source); }

    // Points the reader at a buffer (or none), starting at its write index.
    void SetSource(UMidiBuffer* source);
    UMidiBuffer* GetSource() const { return m_source; }

    // True without a source or when every written entry has been read.
    bool IsEmpty() const { return !m_source || m_index == m_source->m_write_index; }
    // The next entry, moving on; the empty entry when none is pending.
    midi_buffer_entry Next();
    // The next entry without moving; the empty entry when none is pending.
    midi_buffer_entry Peek() const;

    int32_t Index() const { return m_index; }

private:
    UMidiBuffer* m_source = nullptr;
    int32_t m_index = 0;
};

}  // namespace kv
