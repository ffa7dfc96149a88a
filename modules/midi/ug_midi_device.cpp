/*
 * Turns the MIDI on one input into timed events and hands each one to the derived class's
 * OnMidiData; other event types take the base class's route.
 */
#include "modules/midi/ug_midi_device.h"

namespace kv {

void ug_midi_device::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_channel, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelChoices, 0x3, m_channel_notes);
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, m_midi_in_notes);
}

void ug_midi_device::ProcessBlock(int sample_frames) {
    // Queued first, so the base call finds the span's messages among its events.
    QueueMidiEvents(&m_midi_in, m_midi_channel, 0);
    ug_base::ProcessBlock(sample_frames);
}

void ug_midi_device::HandleEvent(ug_event* e) {
    if (e->m_type == UET_MIDI)
        OnMidiData(e->m_time, e->m_value1);
    else
        ug_base::HandleEvent(e);
}

}  // namespace kv
