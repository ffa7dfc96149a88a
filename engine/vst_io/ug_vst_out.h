#pragma once
// The "VST Output" unit: writes the patch's audio into the host's output
// channels and holds the MIDI the patch sends to the host. Each block the
// effect hands it the host's output channels; the unit copies (the host
// called processReplacing) or adds (the host called process) each audio
// input's span into them. After the block the effect has the unit collect
// the "MIDI In" entries of the block into a preallocated list of host
// messages with their offsets, which the effect converts and sends.
//
// Audio plug k (k >= 1, in plug order; the document makes one per channel)
// feeds host output channel k - 1. The copy-or-add choice is made on the
// first block after open and kept until the unit is opened again (the
// effect's next resume builds a new engine). The unit never sleeps.
//
// Threads: set-up, open and close on the GUI thread while the effect is
// inactive; SetHostBuffers, CollectMidiForHost, HostMidi and processing on
// the audio thread.
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class VstIoHost;

// One MIDI message for the host: its offset inside the block and its bytes
// as the host receives them (status, data 1, data 2, 0; data 2 is 0xFF for
// program change and channel pressure, whose messages have one data byte).
struct host_midi_message {
    int32_t m_delta_frames = 0;
    uint8_t m_data[4] = {0, 0, 0, 0};
};

class ug_vst_out : public ug_base {
public:
    enum { PN_MIDI_IN, PN_AUDIO };

    // Messages one block can hand to the host; entries beyond wait in the
    // reader for the next block. As many as the VST input unit brings in, so
    // a patch that passes host MIDI through loses none.
    static constexpr int32_t kHostMidiCapacity = 4096;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_vst_out(); }
    ug_vst_out();
    // Unregisters from the effect when it was not closed.
    ~ug_vst_out() override;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Registers with the effect, lists the unit, collects the audio inputs
    // and installs ProcessSelect.
    void Open() override;
    void Close() override;
    // A source of an audio input changed: its block is read from now on.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Set-up: the effect the unit serves. Without one the unit asks its
    // engine's application at open (FindVstIoHost).
    void SetHost(VstIoHost* host) { m_host = host; }
    VstIoHost* GetHost() const { return m_host; }

    // Audio thread, before each block: the host's output channels. Channels
    // the host does not have (index >= channel_count, or a null pointer) are
    // not written.
    void SetHostBuffers(float* const* outputs, int32_t channel_count);

    // Audio thread, after a block of block_frames samples: the "MIDI In"
    // entries stamped inside that block become the host messages (HostMidi),
    // in ring order, each with its offset from the block's start (an entry
    // left over from an earlier block has offset 0). An entry stamped at or
    // after the block's end stays in the reader for the next block, and so
    // do entries beyond kHostMidiCapacity. Returns the number of messages.
    int32_t CollectMidiForHost(int32_t block_frames);
    // The messages of the last CollectMidiForHost; valid until the next one.
    std::span<const host_midi_message> HostMidi() const {
        return {m_host_midi.data(), static_cast<size_t>(m_host_midi_count)};
    }

    int32_t ChannelCount() const { return static_cast<int32_t>(m_channels.size()); }

    // The first block after open: installs ProcessReplace or
    // ProcessAccumulate by the effect's replacing mode and runs it.
    void ProcessSelect(int buffer_offset, int sample_frames);
    // Copies each input's span to the host channel (silence for an
    // unconnected input) and moves the host pointer on.
    void ProcessReplace(int buffer_offset, int sample_frames);
    // Adds each input's span to what the host channel holds.
    void ProcessAccumulate(int buffer_offset, int sample_frames);

private:
    struct channel {
        UPlug* m_plug = nullptr;
        const float* m_source = nullptr;  // the block that feeds the input; null: unconnected
        float* m_host = nullptr;          // the host's samples at the next span; null: not written
    };

    void CollectChannels();

    midi_input m_midi_in;
    std::vector<channel> m_channels;  // sized at open
    VstIoHost* m_host = nullptr;
    bool m_registered = false;
    std::array<host_midi_message, kHostMidiCapacity> m_host_midi{};
    int32_t m_host_midi_count = 0;
};

}  // namespace kv
