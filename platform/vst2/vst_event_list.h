#pragma once
// An owned list of VST 2 events that is handed to a host or a plug-in as a
// VstEvents record, in the x86-64 layout: numEvents (int32), a pointer-sized
// reserved field (0), then one event pointer per event.
//
// The list owns a fixed number of 32-byte event slots and the record that
// points at them, both allocated by the constructor or Reserve. Add copies an
// event into the next slot and never allocates, so the audio thread can fill
// the list block after block. When every slot is taken, Add drops the event
// it was given (the newest) and counts it; the events already in the list
// stay as they are.
//
// Threads: Reserve belongs to a non-audio thread while nobody else uses the
// list; Add, Clear and Events to the one thread that fills it (the audio
// thread). Dropped and TakeDropped may be read from any thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/vst2/vst2.h"

namespace kv::vst2 {

class vst_event_list {
public:
    // Slots of a list made without a capacity: more MIDI events than any
    // host block carries in practice.
    static constexpr int32_t kDefaultCapacity = 1024;
    // Upper bound for Reserve, so that a bad size cannot ask for gigabytes.
    static constexpr int32_t kMaxCapacity = 1 << 20;

    explicit vst_event_list(int32_t capacity = kDefaultCapacity);
    ~vst_event_list();
    vst_event_list(const vst_event_list&) = delete;
    vst_event_list& operator=(const vst_event_list&) = delete;

    // Grows the list to hold at least n events (at most kMaxCapacity); the
    // events it holds are kept, in order. Smaller values change nothing.
    // Allocates: never on the audio thread.
    void Reserve(int32_t n);

    // Appends a copy of the event (its 32 bytes: a MIDI event or any other
    // fixed-size event). False when the list is full: the event is dropped
    // and counted. Never allocates.
    bool Add(const VstEvent& event);
    bool Add(const VstMidiEvent& event);
    // Appends a MIDI event {type 1, byteSize 24, deltaFrames, midiData
    // status, data1, data2, 0}, every other field 0.
    bool AddMidi(int32_t delta_frames, uint8_t status, uint8_t data1, uint8_t data2);

    // Empties the list; the slots stay allocated for the next block.
    void Clear();

    int32_t Size() const { return m_size; }
    int32_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_size == 0; }
    bool Full() const { return m_size == m_capacity; }
    // The i-th event, 0 <= i < Size().
    const VstEvent& At(int32_t i) const { return m_slots[i]; }
    // The i-th event read as a MIDI event (meaningful when its type is kVstMidiType).
    VstMidiEvent MidiAt(int32_t i) const;

    // The record to hand over, numEvents = Size(). It stays valid, and
    // unchanged, until the next Add, Clear or Reserve.
    VstEvents* Events() { return m_record; }
    const VstEvents* Events() const { return m_record; }

    // Events dropped because the list was full, since construction or the
    // last TakeDropped.
    uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    uint64_t TakeDropped() { return m_dropped.exchange(0, std::memory_order_relaxed); }

private:
    struct RecordDeleter {
        void operator()(VstEvents* record) const;
    };

    int32_t m_capacity = 0;
    int32_t m_size = 0;
    std::unique_ptr<VstEvent[]> m_slots;
    std::unique_ptr<VstEvents, RecordDeleter> m_record_owner;
    VstEvents* m_record = nullptr;
    std::atomic<uint64_t> m_dropped{0};
};

}  // namespace kv::vst2
