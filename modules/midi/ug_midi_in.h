#pragma once
// "MIDI In": MIDI from a device source onto the patch's "MIDI Data". A
// source appends entries with Add; each block the unit passes on the
// entries due in it. The plug-in has no device source, so in a plug-in the
// output stays silent.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_midi_in : public ug_base {
public:
    enum { PN_MIDI_DATA };

    ug_midi_in();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_in(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    // Audio thread: writes the queued entries stamped before the block's end
    // to "MIDI Data" (active sensing dropped, an early stamp raised to the
    // block start); later entries wait for their block.
    void ProcessBlock(int sample_frames) override;
    // Asleep only while nothing waits in the queue.
    bool NoEventsPending() override;

    // Audio thread, before the block the entry belongs to: queues one entry
    // from the device source and lists a suspended unit again. False when
    // the queue is full (the entry is dropped).
    bool Add(const midi_buffer_entry& entry);

private:
    UMidiBuffer m_midi_data;
    UMidiBuffer m_queue;
    int32_t m_queue_index = 0;
};

}  // namespace kv
