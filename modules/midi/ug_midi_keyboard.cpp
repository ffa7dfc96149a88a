/*
 * Collects key presses from the panel in a ring and writes them out as MIDI when the unit next
 * runs. OnUiNotify builds each word and installs Flush as the process function; Flush empties the
 * ring, then restores the idle function and lets the unit suspend.
 */
#include "modules/midi/ug_midi_keyboard.h"

#include "engine/core/uplug.h"
#include "modules/midi/midi_word.h"

namespace kv {

// Idle until the panel posts a key; Flush puts it back to rest.
ug_midi_keyboard::ug_midi_keyboard() { SET_PROCESS(&ug_base::ProcessSleepWhenIdle); }

void ug_midi_keyboard::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x3,
                      "MIDI Channel");
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
}

void ug_midi_keyboard::OnUiNotify(int32_t code, int32_t value) {
    if (code != UI_KEY_DOWN && code != UI_KEY_UP) {
        ug_base::OnUiNotify(code, value);
        return;
    }
    // Comes before the capacity check, so even a dropped key leaves Flush installed to empty the
    // full ring.
    Resume();
    SET_PROCESS(&ug_midi_keyboard::Flush);
    if (m_pending_count == kPendingCapacity) return;
    // The channel is added to the status byte, where a value outside 0..15 would alter the message
    // kind.
    const int channel = m_channel < 0 || m_channel > 15 ? 0 : m_channel;
    const int32_t word = code == UI_KEY_DOWN ? MakeMidiWord(kMidiNoteOn + channel, value & 0x7F, 90)
                                             : MakeMidiWord(kMidiNoteOff + channel, value & 0x7F, 64);
    // The slot after the newest entry, wrapped: head 250 with 10 waiting gives 260 % 256 = 4.
    m_pending[static_cast<size_t>((m_pending_head + m_pending_count) % kPendingCapacity)] = word;
    ++m_pending_count;
}

void ug_midi_keyboard::Flush(int /*offset*/, int /*count*/) {
    UPlug* out = GetPlug(PN_MIDI_OUT);
    while (m_pending_count > 0) {
        m_midi_out.Add(m_clock, m_pending[static_cast<size_t>(m_pending_head)]);
        m_pending_head = (m_pending_head + 1) % kPendingCapacity;
        --m_pending_count;
        out->WakeReceivers();
    }
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    SuspendIfIdle();
}

}  // namespace kv
