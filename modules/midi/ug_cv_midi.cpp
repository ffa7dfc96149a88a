/*
 * Turns a gate signal into MIDI notes, sampling pitch and velocity only at a rising edge.
 * InputStateChanged decides how the gate is watched: ScanGate searches a streaming gate for edges,
 * and a static gate is tested once. Both lead to Evaluate, which compares the gate with
 * m_gate_high, builds the message and stamps it with m_clock. KeyFor and VelocityFor are pure
 * conversions that keep the data bytes in range.
 */
#include "modules/midi/ug_cv_midi.h"

#include <cmath>

#include "engine/core/uplug.h"
#include "modules/midi/midi_word.h"
#include "modules/midi/ug_midi_device.h"

namespace kv {

ug_cv_midi::ug_cv_midi() { SET_PROCESS(&ug_base::ProcessSleepWhenIdle); }

void ug_cv_midi::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Gate", DR_IN, DT_AUDIO, "0", "", 0x1, "Triggers the Note on message", &m_gate);
    pins.emplace_back(nullptr, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1, "Sets the note pitch");
    pins.emplace_back(nullptr, "Velocity", DR_IN, DT_AUDIO, "5", "", 0x1, "Sets the note velocity");
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelChoices, 0x3, "MIDI Channel");
    pins.emplace_back(&m_midi_data, "MIDI Data", DR_OUT, DT_MIDI, "", "", 0, "");
    pins.emplace_back(&m_freq_scale, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                      "Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

int ug_cv_midi::KeyFor(float volts, int16_t freq_scale) {
    // A pitch that is no number reads as 0 V, as other units read it.
    if (!std::isfinite(volts)) volts = 0.0f;
    int key;
    // Zero and negative volts skip the logarithm and give key 0. As an example, 1 V is 1000 Hz: 12
    // x log2(1000 / 440) + 69 = 83.2, so key 83.
    if (freq_scale == FS_VOLT_PER_KHZ) {
        // Read as kilohertz; truncated, not rounded.
        key = volts > 0.0f ? static_cast<int>(12.0 * std::log2(double(volts) * 1000.0 / 440.0) + 69.0) : 0;
    } else {
        // 5 V is A 440 Hz (key 69), a volt an octave, to the nearest key.
        const double k = (double(volts) - 5.0) * 12.0 + 69.5;
        // The range is tested before the cast because converting a double too large for an int is
        // undefined. The 0.5 within 69.5 does the rounding: 5.04 V gives 69.98, key 69, and 5.05 V
        // gives 70.1, key 70.
        key = k >= 128.0 ? 127 : k <= 0.0 ? 0 : static_cast<int>(k);
    }
    return key >= 127 ? 127 : key <= 0 ? 0 : key;
}

int ug_cv_midi::VelocityFor(float normalised) {
    const double v = double(normalised) * 127.0;
    if (!(v < 127.0)) return v != v ? 1 : 127;  // NaN reads as the softest
    // The floor is 1 because a MIDI note-on with velocity 0 means note-off. An input of 0.5 gives
    // 63.5, cut to 63.
    if (v <= 1.0) return 1;
    return static_cast<int>(v);
}

void ug_cv_midi::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    Resume();
    // Returning here leaves the current routine in place, so a pitch change does not stop the scan
    // of a streaming gate.
    if (connection->m_target != GetPlug(PN_GATE)) return;
    if (state == ST_RUN) {
        SET_PROCESS(&ug_cv_midi::ScanGate);
    } else {
        Evaluate();
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }
}

void ug_cv_midi::Evaluate() {
    const bool high = GetPlug(PN_GATE)->GetCurrentValue() > 0.0f;
    // Without a change of side nothing is sent, so note-ons and note-offs strictly alternate,
    // starting with a note-on.
    if (high == m_gate_high) return;
    m_gate_high = high;
    int32_t word;
    if (high) {
        // A channel above 15 would spill into the message kind (0x90 + 16 = 0xA0), so values
        // outside 0..15 become 0.
        const int channel = m_channel < 0 || m_channel > 15 ? 0 : m_channel;
        const int velocity = VelocityFor(GetPlug(PN_VELOCITY)->GetCurrentValue());
        // Signals carry volts / 10, and KeyFor wants volts: 0.5 becomes 5 V, key 69.
        const int key = KeyFor(GetPlug(PN_PITCH)->GetCurrentValue() * 10.0f, m_freq_scale);
        m_last_note = key;
        m_last_channel = channel;
        word = MakeMidiWord(kMidiNoteOn + channel, key, velocity);
    } else {
        word = MakeMidiWord(kMidiNoteOff + m_last_channel, m_last_note & 0x7F, 64);
    }
    m_midi_data.Add(m_clock, word);
    GetPlug(PN_MIDI_DATA)->WakeReceivers();
}

void ug_cv_midi::ScanGate(int offset, int count) {
    // Evaluate reads its inputs at the unit's clock: move it to each edge,
    // then back, as the caller advances it over the span.
    if (!m_gate) return;
    const uint32_t start = m_clock;
    const float* gate = m_gate + offset;
    int i = 0;
    // Each pass skips the samples on the gate's present side and stops at the first one across.
    // The tests must agree with the one in Evaluate: if it saw no change there, m_gate_high would
    // stay as it is and the loop would never advance.
    while (i < count) {
        if (m_gate_high)
            while (i < count && gate[i] > 0.0f) ++i;
        else
            while (i < count && !(gate[i] > 0.0f)) ++i;
        if (i == count) break;
        m_clock = start + static_cast<uint32_t>(i);
        Evaluate();
    }
    m_clock = start;
}

}  // namespace kv
