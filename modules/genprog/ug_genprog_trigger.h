#pragma once
// "GenProg Trigger": plays the genetic programmer's test notes. Each note
// goes to one of two synths, the reference ("MIDI Out(Original)") or the
// clone ("MIDI Out(Clone)"), as a note-on on channel 1 at the trigger's
// clock, and its note-off (release velocity 65) follows on the same output
// after the note's length, by a deferred call.
//
// Audio thread, driven by the "GenProg" unit of the same container.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_genprog_trigger : public ug_base {
public:
    enum { PN_MIDI_ORIGINAL, PN_MIDI_CLONE };
    enum { SYNTH_ORIGINAL = 1, SYNTH_CLONE = 2 };

    ug_genprog_trigger();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_genprog_trigger(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;

    // Audio thread: a note-on of key and velocity into the synth's output
    // (1 the reference, else the clone) at this unit's clock; its note-off
    // `length` samples later goes to the synth of the latest note. Answers
    // the note's time.
    uint32_t SendNote(int synth, int key, int velocity, int length);

private:
    // The deferred note-off: the kept key, into the kept synth's output.
    void SendNoteOff();
    void Write(int synth, int32_t word);

    UMidiBuffer m_out_original;
    UMidiBuffer m_out_clone;
    int32_t m_key = 0;
    int32_t m_synth = SYNTH_ORIGINAL;
};

}  // namespace kv
