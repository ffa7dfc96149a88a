/*
 * Decodes control-change messages into a controller number and a value from 0 to 1, and passes
 * both to the container with the current parameter numbers. OnMidiData keeps state between
 * messages: controllers 98 to 101 only select a parameter, while 0 to 63 build 14-bit values from
 * two 7-bit halves.
 */
#include "modules/midi_automator/ug_midi_automator.h"

#include <algorithm>
#include <bit>

#include "engine/graph/ug_container.h"
#include "modules/midi/midi_word.h"

namespace kv {

ug_midi_automator::ug_midi_automator() {
    m_flags |= UGF_SORT_EARLY;
    m_channel_notes = "MIDI Channel selection";
    m_midi_in_notes = "Use this to automate the controls from a MIDI sequence";
}

void ug_midi_automator::ListInterface(std::vector<InterfaceObject>& pins) {
    ug_midi_device::ListInterface(pins);
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                      "Sends MIDI controller messages when control is changed");
    pins.emplace_back(&m_hidden_output, "Hidden Output", DR_OUT, DT_MIDI, "0", "", 0x100,
                      "Allows routing setup to position this ug correctly in sortorder");
}

void ug_midi_automator::ProcessBlock(int sample_frames) {
    if (m_midi_in.IsEmpty()) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    ug_midi_device::ProcessBlock(sample_frames);
}

void ug_midi_automator::OnMidiData(uint32_t time, int32_t word) {
    if (MidiMessageKind(word) != kMidiControlChange) return;
    int n = MidiData1(word);
    const int d = MidiData2(word);
    switch (n) {
        // Each message replaces one half of the number and keeps the other. From kNoParameter, 99
        // with data 1 gives 128 + 127 = 255, and 98 with data 8 then gives 128 + 8 = 136.
        case 98:
            m_nrpn = static_cast<uint16_t>((m_nrpn & 0x3F80) + d);
            // Selecting one kind of parameter cancels the other, so at most one of the two numbers
            // is set.
            m_rpn = kNoParameter;
            return;
        case 99:
            m_nrpn = static_cast<uint16_t>(d << 7 | (m_nrpn & 0x7F));
            m_rpn = kNoParameter;
            return;
        case 100:
            m_rpn = static_cast<uint16_t>((m_rpn & 0x3F80) + d);
            m_nrpn = kNoParameter;
            return;
        case 101:
            m_rpn = static_cast<uint16_t>(d << 7 | (m_rpn & 0x7F));
            m_nrpn = kNoParameter;
            return;
        default: break;
    }
    int value;
    if (n < 32) {
        // The low half last received is kept: with 5 stored there, data 64 gives 64 * 128 + 5 =
        // 8197.
        m_controller_value[n] = static_cast<int16_t>(d << 7 | (m_controller_value[n] & 0x7F));
        value = m_controller_value[n];
    } else if (n < 64) {
        // The low half of controller n - 32 drives that controller.
        n -= 32;
        m_controller_value[n] = static_cast<int16_t>((m_controller_value[n] & 0x3F80) + d);
        value = m_controller_value[n];
    } else {
        // Controllers from 64 up have no low half and store nothing; data 127 gives exactly
        // kFullScale.
        value = d << 7;
    }
    // The clamp is needed because both halves at 127 make 16383, which would otherwise come out
    // above 1.0.
    const float normalised = static_cast<float>(std::min(value, kFullScale)) / static_cast<float>(kFullScale);
    if (m_container)
        m_container->RouteController(time, n, m_rpn, m_nrpn, std::bit_cast<int32_t>(normalised));
}

}  // namespace kv
