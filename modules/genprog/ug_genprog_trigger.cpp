/*
 * Sends test notes as MIDI words to one of two outputs. SendNote writes the note-on, keeps key and
 * synth in the unit and queues SendNoteOff, which reads them back; both go through Write.
 */
#include "modules/genprog/ug_genprog_trigger.h"

#include "engine/core/uplug.h"

namespace kv {

namespace {
constexpr int32_t kNoteOn = 0x90;   // channel 1
constexpr int32_t kNoteOff = 0x80;  // channel 1
constexpr int32_t kReleaseVelocity = 65;

// The status sits in the low byte, then the two data bytes, each cut to 7 bits: 0x90 with key 38
// and velocity 100 gives 0x642690.
int32_t Word(int32_t status, int32_t data1, int32_t data2) { return status | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16; }
}  // namespace

// The unit never sleeps, so its clock follows the engine's and a note sent
// from another unit's deferred call lands at the current span.
ug_genprog_trigger::ug_genprog_trigger() {
    m_flags |= UGF_NEVER_SLEEP;
    SET_PROCESS(&ug_base::ProcessNothing);
}

void ug_genprog_trigger::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_out_original, "MIDI Out(Original)", DR_OUT, DT_MIDI, "", "", 0, "");
    pins.emplace_back(&m_out_clone, "MIDI Out(Clone)", DR_OUT, DT_MIDI, "", "", 0, "");
}

void ug_genprog_trigger::Open() {
    SET_PROCESS(&ug_base::ProcessNothing);
    ug_base::Open();
}

uint32_t ug_genprog_trigger::SendNote(int synth, int key, int velocity, int length) {
    m_key = key;
    m_synth = synth;
    Write(synth, Word(kNoteOn, key, velocity));
    // The queued call carries no key or synth, so a second note sent before it runs would redirect
    // the note-off. GenProg's tests last longer than its notes.
    QueueFunctionCall(m_clock + static_cast<uint32_t>(length), static_cast<ug_func>(&ug_genprog_trigger::SendNoteOff));
    return m_clock;
}

void ug_genprog_trigger::SendNoteOff() { Write(m_synth, Word(kNoteOff, m_key, kReleaseVelocity)); }

void ug_genprog_trigger::Write(int synth, int32_t word) {
    const int pin = synth == SYNTH_ORIGINAL ? PN_MIDI_ORIGINAL : PN_MIDI_CLONE;
    UMidiBuffer& out = synth == SYNTH_ORIGINAL ? m_out_original : m_out_clone;
    out.Add(m_clock, word);
    if (UPlug* plug = GetPlug(pin)) plug->WakeReceivers();
}

}  // namespace kv
