/*
 * Keeps the event slots and the record that points at them wired together, so the list can be
 * handed over at any moment without assembling anything. Reserve does the wiring; after it, an Add
 * touches one slot and the count. The MIDI overloads convert their input and end in the Add for
 * VstEvent, the one place that checks for room.
 */
#include "platform/vst2/vst_event_list.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv::vst2 {
namespace {

// The record with room for n event pointers past its header, zero-filled.
VstEvents* NewRecord(int32_t n) {
    const size_t bytes = VstEventsBytes(size_t(n));
    void* raw = ::operator new(bytes, std::align_val_t(alignof(VstEvents)));
    std::memset(raw, 0, bytes);
    return static_cast<VstEvents*>(raw);
}

}  // namespace

void vst_event_list::RecordDeleter::operator()(VstEvents* record) const {
    ::operator delete(record, std::align_val_t(alignof(VstEvents)));
}

vst_event_list::vst_event_list(int32_t capacity) { Reserve(std::max(capacity, 1)); }

vst_event_list::~vst_event_list() = default;

void vst_event_list::Reserve(int32_t n) {
    // The cap comes before the comparison: a request for 2,000,000 becomes 1,048,576 and changes
    // nothing on a list already that large.
    n = std::min(n, kMaxCapacity);
    if (n <= m_capacity) return;
    // Both allocations finish before a member changes, so a throw from either leaves the old list
    // usable.
    std::unique_ptr<VstEvent[]> slots(new VstEvent[size_t(n)]());
    std::unique_ptr<VstEvents, RecordDeleter> record(NewRecord(n));
    if (m_size > 0) std::memcpy(slots.get(), m_slots.get(), size_t(m_size) * sizeof(VstEvent));
    // Each pointer is fixed to its slot once, so Add only copies 32 bytes.
    VstEvent** pointers = record->events;
    for (int32_t i = 0; i < n; ++i) pointers[i] = &slots[i];
    record->numEvents = m_size;
    record->reserved = 0;
    m_slots = std::move(slots);
    m_record_owner = std::move(record);
    m_record = m_record_owner.get();
    m_capacity = n;
}

bool vst_event_list::Add(const VstEvent& event) {
    if (m_size >= m_capacity) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    m_slots[m_size] = event;
    m_record->numEvents = ++m_size;
    return true;
}

bool vst_event_list::Add(const VstMidiEvent& event) {
    static_assert(sizeof(VstMidiEvent) == sizeof(VstEvent));
    VstEvent e;
    // Copied as bytes because the structs are distinct types of equal size.
    std::memcpy(&e, &event, sizeof e);
    return Add(e);
}

bool vst_event_list::AddMidi(int32_t delta_frames, uint8_t status, uint8_t data1, uint8_t data2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    // byteSize leaves out the type and byteSize fields: 32 - 2 * 4 = 24.
    e.byteSize = int32_t(sizeof(VstMidiEvent) - 2 * sizeof(int32_t));
    e.deltaFrames = delta_frames;
    e.midiData[0] = char(status);
    e.midiData[1] = char(data1);
    e.midiData[2] = char(data2);
    return Add(e);
}

VstMidiEvent vst_event_list::MidiAt(int32_t i) const {
    VstMidiEvent e;
    std::memcpy(&e, &m_slots[i], sizeof e);
    return e;
}

void vst_event_list::Clear() {
    m_size = 0;
    m_record->numEvents = 0;
}

}  // namespace kv::vst2
