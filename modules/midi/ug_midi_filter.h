#pragma once
// "MIDI Filter": passes the messages of a channel range, and of the notes
// those of a key and (note-ons) a velocity range, unchanged and at their
// own times; system messages always pass. All limits are inclusive.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_midi_filter : public ug_base {
public:
    enum {
        PN_MIDI_IN,
        PN_MIDI_OUT,
        PN_CHANNEL_LO,
        PN_CHANNEL_HI,
        PN_NOTE_LO,
        PN_NOTE_HI,
        PN_VELOCITY_LO,
        PN_VELOCITY_HI
    };

    ug_midi_filter();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_filter(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Audio thread: the pending entries stamped before the block's end are
    // tested and the passing ones written to "MIDI Out"; later ones wait.
    void ProcessBlock(int sample_frames) override;
    // The filter sleeps only once its input holds nothing: an entry stamped
    // for a later block keeps it listed, as its source will not wake it again.
    bool NoEventsPending() override;

    // True when the message passes the limits.
    bool Passes(int32_t message) const;

private:
    midi_input m_midi_in;
    UMidiBuffer m_midi_out;
    int16_t m_channel_lo = 1;  // channel numbers 1..16
    int16_t m_channel_hi = 16;
    int16_t m_note_lo = 0;
    int16_t m_note_hi = 127;
    int16_t m_velocity_lo = 0;
    int16_t m_velocity_hi = 127;
};

}  // namespace kv
