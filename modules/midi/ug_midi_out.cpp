#include "modules/midi/ug_midi_out.h"

namespace kv {

// It sleeps between blocks; the source's write lists it again.
ug_midi_out::ug_midi_out() {
    UseOwnProcessBlock();
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_midi_out::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
}

void ug_midi_out::ProcessBlock(int sample_frames) {
    while (!m_midi_in.IsEmpty()) m_midi_in.Next();
    ug_base::ProcessBlock(sample_frames);
}

}  // namespace kv
