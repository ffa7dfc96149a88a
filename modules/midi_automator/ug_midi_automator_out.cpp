/*
 * Turns a control's change into control-change messages on the output ring. SendController checks
 * that the unit can send, takes the channel from the linked automator and calls Write once for a
 * plain controller, or twice when a parameter number must go first.
 */
#include "modules/midi_automator/ug_midi_automator_out.h"

#include <cmath>

#include "engine/core/uplug.h"
#include "modules/midi/midi_word.h"
#include "modules/midi_automator/ug_midi_automator.h"

namespace kv {

ug_midi_automator_out::ug_midi_automator_out() { SET_PROCESS(&ug_base::ProcessSleepWhenIdle); }

void ug_midi_automator_out::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelChoices, 0x3, "MIDI Channel selection");
    pins.emplace_back(&m_hidden_input, "Hidden Input", DR_IN, DT_MIDI, "0", "", 0, "");
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
    pins.emplace_back(&m_hidden_output, "Hidden Output", DR_OUT, DT_MIDI, "0", "", 0x100, "");
}

void ug_midi_automator_out::Write(uint32_t time, int channel, int controller, int value14, int second_controller) {
    m_midi_out.Add(time, MakeMidiWord(kMidiControlChange + channel, controller, (value14 >> 7) & 0x7F));
    if (second_controller >= 0)
        m_midi_out.Add(time, MakeMidiWord(kMidiControlChange + channel, second_controller, value14 & 0x7F));
}

void ug_midi_automator_out::SendController(uint32_t time, int16_t controller, int32_t number, float normalised) {
    UPlug* out = PlugCount() > PN_MIDI_OUT ? GetPlug(PN_MIDI_OUT) : nullptr;
    if (controller < 0 || !out || !out->IsConnected() || !(m_flags & UGF_OPEN)) return;
    Resume();
    // Keeps the output in time order: a stamp behind the last one sent or behind the unit's clock
    // is dropped, an equal one still goes out.
    if (ClockBefore(time, m_last_sent_time) || ClockBefore(time, m_clock)) return;
    m_last_sent_time = time;
    // The automator's channel may be -1 for all, which names no channel to send on, so 0 is used.
    int channel = m_automator ? m_automator->m_midi_channel : 0;
    if (channel < 0 || channel > 15) channel = 0;
    int cc = controller;
    // The parameter number goes out before its value, which then travels on controllers 9 and 41.
    // Number 136 under id 99 is sent as 99 with 1, then 98 with 8.
    if (cc == 99 || cc == 101) {
        Write(time, channel, cc, number & 0x3FFF, cc == 99 ? 98 : 100);
        cc = 9;
    }
    // A value from outside 0..1 (or not a number) is sent as the nearest end.
    const float v = std::isnan(normalised) ? 0.0f : std::fmin(std::fmax(normalised, 0.0f), 1.0f);
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 8128, sent as high half 63 and low half
    // 64.
    const int value14 = static_cast<int>(v * 16256.0f + 0.5f);
    Write(time, channel, cc & 0x7F, value14, cc < 32 ? cc + 32 : -1);
    out->TransmitState(m_clock, ST_ONE_OFF);
    out->WakeReceivers();
}

}  // namespace kv
