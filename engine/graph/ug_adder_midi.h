#pragma once
// The automatic MIDI adder ("MIDI Adder2"): merges the MIDI streams wired
// into its multi-input "In" into one ring, in time order. Entries keep their
// time stamps; among equal times the source added later comes first. The
// engine makes it (never the document) when a MIDI input gets a second wire,
// and to merge voices into a shared MIDI input.
#include <new>
#include <vector>

#include "engine/core/input_array.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_adder_midi : public ug_base {
public:
    enum { PN_OUT, PN_IN };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_adder_midi(); }
    ug_adder_midi();
    // Detaches the plugs while the input array still exists.
    ~ug_adder_midi() override;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Replaces the base's: "Out" is the adder's own ring, "In" reads the
    // input array.
    void SetupPlugs() override;
    // Merges what the sources wrote, then runs as any unit. A span in which
    // nothing arrived puts the adder to sleep until a source wakes it.
    void ProcessBlock(int sample_frames) override;

    InputArray_Midi2 m_inputs;
    UMidiBuffer m_output;

private:
    // Moves every pending entry of the readers to the output in time order;
    // true when any moved.
    bool Merge();
};

}  // namespace kv
