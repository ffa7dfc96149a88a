#pragma once
// Base of the units that receive MIDI on one channel (patch select, the
// feedback delay's send unit, the MIDI automator, the controllers unit):
// each span, the messages of its channel and the system messages that
// arrived on its "MIDI In" become UET_MIDI events, handled in time order by
// OnMidiData.
#include <cstdint>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_midi_device : public ug_base {
public:
    // The two pins every derived class lists first.
    enum { PN_CHANNEL, PN_MIDI_IN };

    ug_midi_device() { UseOwnProcessBlock(); }

    // Audio thread: before the span runs, the pending entries of "MIDI In"
    // that pass the channel filter are queued as UET_MIDI events.
    void ProcessBlock(int sample_frames) override;
    // UET_MIDI goes to OnMidiData (event time, MIDI word).
    void HandleEvent(ug_event* e) override;
    // "Channel" and "MIDI In", with the notes texts of the derived class.
    void ListInterface(std::vector<InterfaceObject>& pins) override;

    // Audio thread: one MIDI message at its time; nothing in the base.
    virtual void OnMidiData(uint32_t /*time*/, int32_t /*word*/) {}

    // 0..15 for MIDI channels 1 to 16, -1 for all.
    int16_t m_midi_channel = 0;
    midi_input m_midi_in;

protected:
    // Notes texts of the two pins; derived classes name their own use.
    const char* m_channel_notes = "MIDI Channel";
    const char* m_midi_in_notes = "";
};

// The choices of every MIDI channel pin.
inline constexpr const char* kMidiChannelChoices = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

}  // namespace kv
