/*
 * Copies MIDI entries from an input ring to an output ring when they meet the channel, key and
 * velocity limits. ProcessBlock takes the entries in ring order, asks Passes about each, and wakes
 * the receivers once if it wrote at least one.
 */
#include "modules/midi/ug_midi_filter.h"

#include "engine/core/uplug.h"
#include "modules/midi/midi_word.h"

namespace kv {

ug_midi_filter::ug_midi_filter() {
    UseOwnProcessBlock();
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_midi_filter::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug");
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "MIDI Output Plug");
    pins.emplace_back(&m_channel_lo, "Channel Lo", DR_IN, DT_ENUM, "1", "range 1,16", 0x1, "MIDI Channel Low");
    pins.emplace_back(&m_channel_hi, "Channel Hi", DR_IN, DT_ENUM, "16", "range 1,16", 0x1, "MIDI Channel Hi");
    pins.emplace_back(&m_note_lo, "Note Lo", DR_IN, DT_ENUM, "0", "range 0,127", 0x1, "Note Low");
    pins.emplace_back(&m_note_hi, "Note Hi", DR_IN, DT_ENUM, "127", "range 0,127", 0x1, "Note Hi");
    pins.emplace_back(&m_velocity_lo, "Velocity Lo", DR_IN, DT_ENUM, "0", "range 0,127", 0x1, "Velocity Low");
    pins.emplace_back(&m_velocity_hi, "Velocity Hi", DR_IN, DT_ENUM, "127", "range 0,127", 0x1, "Velocity Hi");
}

bool ug_midi_filter::Passes(int32_t message) const {
    if (IsSystemMessage(message)) return true;
    // The word counts channels from 0 and the limits count from 1: with limits 3 and 5, stored
    // channels 2 to 4 pass. A low limit above the high one stops every channel message.
    const int channel = MidiChannelOf(message) + 1;
    if (channel < m_channel_lo || channel > m_channel_hi) return false;
    const int key = MidiData1(message);
    const bool key_in = key >= m_note_lo && key <= m_note_hi;
    switch (MidiMessageKind(message)) {
        // Release velocity is not tested, so a note-off in the key range passes even when the
        // velocity range held back its note-on.
        case kMidiNoteOff: return key_in;
        case kMidiNoteOn: {
            // A note-on of velocity 0 is tested as a note-on.
            const int velocity = MidiData2(message);
            return key_in && velocity >= m_velocity_lo && velocity <= m_velocity_hi;
        }
        default: return true;
    }
}

bool ug_midi_filter::NoEventsPending() { return ug_base::NoEventsPending() && m_midi_in.IsEmpty(); }

void ug_midi_filter::ProcessBlock(int sample_frames) {
    const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames);
    bool passed = false;
    while (!m_midi_in.IsEmpty()) {
        const midi_buffer_entry entry = m_midi_in.Peek();
        // Peek leaves the entry in the ring, so it is still there for a later block. With the
        // clock at 1000 and 64 frames, a stamp of 1063 is handled now and 1064 waits.
        if (!ClockBefore(entry.m_time, end)) break;
        m_midi_in.Next();
        if (!Passes(entry.m_message)) continue;
        m_midi_out.Add(entry);
        passed = true;
    }
    if (passed) GetPlug(PN_MIDI_OUT)->WakeReceivers();
    ug_base::ProcessBlock(sample_frames);
}

}  // namespace kv
