#pragma once
// A note source turns a MIDI stream into notes for the voices of its
// container. The primary instance (voice 0's unit) reads the container's
// MIDI, filters it by channel, keeps per-channel pitch-bend and pedal state
// and hands note-ons and note-offs to the container's VoiceList; each
// voice's own clone then receives its notes as events and drives that
// voice. The MIDI-to-CV unit, the drum trigger and the SoundFont player
// derive from it.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_notesource : public ug_base {
public:
    // Every note source lists these pins first; code addresses them by index.
    enum { PN_MIDI_IN, PN_CHANNEL, PN_NOTESOURCE_COUNT };

    // Per MIDI channel, shared by the primary and its clones.
    struct channel_info {
        float m_bend = 0.0f;        // -1 .. 1
        float m_bend_range = 2.0f;  // semitones, set by registered parameter 0
    };

    ug_notesource();
    ~ug_notesource() override;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_notesource(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // A clone runs just after its primary and shares its channel table; the
    // primary makes the table.
    void Open() override;
    void Close() override;
    // The primary turns the pending MIDI of its channel into UET_MIDI events.
    void ProcessBlock(int sample_frames) override;
    void HandleEvent(ug_event* e) override;
    // The primary releases every voice when its channel changes.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // False for note sources whose voices are fixed (the drum trigger).
    virtual bool IsPolyphonic() { return true; }
    // Set-up, for a source that is not polyphonic: numbers the voices of its
    // output groups (SetVoiceDownstream on the units each group feeds)
    // before the voice set-up moves those units into their voices. Nothing
    // in the base.
    virtual void AssignVoices() {}
    // Writes the outputs for a span; the process routine calls it.
    virtual void ProcessOutputs(int /*buffer_offset*/, int /*sample_frames*/) {}
    virtual void OnChannelChange() {}
    virtual void OnBankSelect(int /*channel*/, int /*bank*/) {}
    virtual void NoteOff(int /*channel*/, int /*key*/, int /*velocity*/) {}
    virtual void NoteRetrigger(int /*channel*/, int /*key*/, int /*velocity*/) {}
    // The base records the note's channel and key.
    virtual void NoteOn(int channel, int key, int velocity);
    // The primary's MIDI, in time order (see the .cpp).
    virtual void OnMidiData(uint32_t time, int32_t word);
    virtual void OnChannelPressure(float /*pressure*/) {}
    virtual void OnPitchBend(float /*bend*/) {}

    // An envelope unit of the same voice asks for retriggers (at its open).
    void AddEnvelope(ug_base* unit) { m_envelopes.push_back(unit); }

    // The unit of voice 0: itself, or the first unit of this clone's chain
    // (whether or not the unit runs a document module).
    ug_notesource* Primary() { return static_cast<ug_notesource*>(FirstOfCloneChain()); }
    bool IsPrimary() const { return m_chain_head == nullptr; }
    channel_info* ChannelTable() const { return m_channel_table; }
    bool PedalDown(int channel) const { return m_pedal_down[channel & 0xF] != 0; }
    int16_t NoteChannel() const { return m_note_channel; }
    int16_t NoteKey() const { return m_note_key; }

    // The routine every note source runs: its outputs.
    void ProcessNoteSource(int buffer_offset, int sample_frames) { ProcessOutputs(buffer_offset, sample_frames); }

    int16_t m_channel = 0;  // "Channel": 0..15, -1 all
    midi_input m_midi_in;   // "MIDI In"; reads the shared empty ring until connected
    int16_t m_mono_mode = 0;
    int16_t m_retrigger = 0;

protected:
    // Sends an event {clock, value1} to the primary and each of its clones
    // whose last note was on the channel.
    void SendToChannel(int channel, int32_t type, int32_t value1);

    // The channel of the last note this instance received; -1 before the
    // first, so that pressure and bend reach only instances that played.
    int16_t m_note_channel = -1;
    int16_t m_note_key = -1;
    uint16_t m_data_entry = 0;            // 14 bits from controllers 6 and 38
    int16_t m_selected_parameter = 0;     // registered parameter; -1 a non-registered one
    uint8_t m_pedal_down[16] = {};
    std::vector<ug_base*> m_envelopes;
    int32_t m_last_channel = -1;

private:
    std::unique_ptr<channel_info[]> m_own_table;  // the primary's
    channel_info* m_channel_table = nullptr;
};

}  // namespace kv
