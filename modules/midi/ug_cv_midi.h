#pragma once
// "Trigger to MIDI": a rising gate sends a note-on whose key comes from
// "Pitch" and whose velocity from "Velocity", both read at the edge's
// sample; the falling gate sends the matching note-off. Every message is
// stamped with the sample at which the gate crossed zero.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_cv_midi : public ug_base {
public:
    enum { PN_GATE, PN_PITCH, PN_VELOCITY, PN_CHANNEL, PN_MIDI_DATA, PN_FREQ_SCALE };
    enum { FS_VOLT_PER_OCTAVE, FS_VOLT_PER_KHZ };

    ug_cv_midi();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_cv_midi(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // A streaming gate is scanned sample by sample; a static one is
    // evaluated once at the change and the unit then sleeps. Changes of the
    // other inputs alone send nothing.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The key for a pitch in volts under a frequency scale, 0..127.
    static int KeyFor(float volts, int16_t freq_scale);
    // The velocity for a velocity input in volts / 10, 1..127.
    static int VelocityFor(float normalised);

private:
    void ScanGate(int offset, int count);
    // At the unit's clock: a gate that changed side sends its note.
    void Evaluate();

    float* m_gate = nullptr;
    UMidiBuffer m_midi_data;
    bool m_gate_high = false;
    int16_t m_channel = 0;
    int16_t m_freq_scale = FS_VOLT_PER_OCTAVE;
    // The note-off goes to the key and channel of the note-on it ends, even
    // when "Pitch" or "Channel" have changed since.
    int32_t m_last_note = 0;
    int32_t m_last_channel = 0;
};

}  // namespace kv
