#pragma once
// The "VST Input" unit: brings the host's audio inputs and MIDI into the
// patch. Each block the effect hands it the host's input channels, which it
// copies into its audio outputs span by span, and the host's MIDI events,
// which become entries of its "MIDI Out" ring at their sample offsets.
//
// Audio plug k (k >= 1, in plug order; the document makes one per channel)
// carries host input channel k - 1. The unit streams from open to close and
// never sleeps.
//
// Threads: set-up, open and close on the GUI thread while the effect is
// inactive; SetHostBuffers, AddHostMidi, WakeMidiReceivers and processing on
// the audio thread.
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class VstIoHost;

class ug_vst_in : public ug_base {
public:
    enum { PN_MIDI_OUT, PN_AUDIO };

    // Host MIDI entries one host block can bring in. The ring holds one more
    // slot, so a full block never writes over an entry that is still unread.
    static constexpr int32_t kMidiCapacity = 4096;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_vst_in(); }
    ug_vst_in();
    // Unregisters from the effect when it was not closed.
    ~ug_vst_in() override;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Registers with the effect, lists the unit, collects the audio plugs and
    // sends ST_RUN on each at the unit's clock.
    void Open() override;
    void Close() override;

    // Set-up: the effect the unit serves. Without one the unit asks its
    // engine's application at open (FindVstIoHost).
    void SetHost(VstIoHost* host) { m_host = host; }
    VstIoHost* GetHost() const { return m_host; }

    // Audio thread, before each block: the host's input channels. Channels
    // the host does not have (index >= channel_count, or a null pointer)
    // read as silence.
    void SetHostBuffers(const float* const* inputs, int32_t channel_count);
    // Audio thread, before each block: a host MIDI message (status | data1
    // << 8 | data2 << 16) becomes an entry at the unit's clock plus the
    // offset. A negative offset counts as 0, and one at or past the block's
    // end as its last sample, so every entry falls due inside its block and
    // the ring is read empty before the next block writes. Beyond
    // kMidiCapacity entries in one block the newest are dropped (false).
    bool AddHostMidi(int32_t delta_frames, int32_t message, int32_t block_frames);
    // Audio thread, after the block's MIDI: resumes the units that read the
    // "MIDI Out" ring.
    void WakeMidiReceivers();

    // Host MIDI events dropped because a block brought more than
    // kMidiCapacity; any thread.
    uint64_t DroppedMidiCount() const { return m_dropped_midi.load(std::memory_order_relaxed); }

    // Number of host channels the unit carries (its audio plugs).
    int32_t ChannelCount() const { return static_cast<int32_t>(m_channels.size()); }
    UMidiBuffer& MidiOut() { return m_midi_out; }

    // Copies each channel's span from the host into the plug's block and
    // moves the host pointer on.
    void ProcessCopyIn(int buffer_offset, int sample_frames);

private:
    struct channel {
        float* m_block = nullptr;           // the audio plug's samples
        const float* m_host = nullptr;      // the host's samples at the next span; null: silence
    };

    void CollectChannels();

    UMidiBuffer m_midi_out;
    std::vector<channel> m_channels;  // sized at open
    VstIoHost* m_host = nullptr;
    bool m_registered = false;
    std::atomic<uint64_t> m_dropped_midi{0};
};

}  // namespace kv
