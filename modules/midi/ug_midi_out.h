#pragma once
// "MIDI Out": a sink that drains its input every block, so a source feeding
// it never backs up. MIDI that leaves the plug-in goes through the VST
// output unit, not through this module.
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_midi_out : public ug_base {
public:
    enum { PN_MIDI_IN };

    ug_midi_out();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_out(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Audio thread: discards every pending entry of "MIDI In".
    void ProcessBlock(int sample_frames) override;

    midi_input m_midi_in;
};

}  // namespace kv
