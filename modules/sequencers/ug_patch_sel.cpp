#include "modules/sequencers/ug_patch_sel.h"

#include "engine/core/uplug.h"
#include "engine/voices/voice_list.h"
#include "modules/midi/midi_word.h"

namespace kv {

ug_patch_sel::ug_patch_sel() {
    m_midi_in_notes = "";
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_patch_sel::ListInterface(std::vector<InterfaceObject>& pins) {
    ug_midi_device::ListInterface(pins);
    pins.emplace_back(&m_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "Transmits MIDI Program change messages");
}

void ug_patch_sel::ProcessBlock(int sample_frames) {
    if (m_midi_in.IsEmpty()) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    ug_midi_device::ProcessBlock(sample_frames);
}

void ug_patch_sel::OnMidiData(uint32_t /*time*/, int32_t word) {
    if (MidiMessageKind(word) != kMidiProgramChange) return;
    const auto program = static_cast<uint16_t>(MidiData1(word));
    if (program == GetProgram()) return;
    SetProgram(program);
    SendProgramChange();
    QueueGuiUpdate();
}

void ug_patch_sel::OnUiNotify(int32_t code, int32_t value) {
    if (code == UI_PROGRAM_WRITTEN)
        SendProgramChange();
    else
        ug_midi_device::OnUiNotify(code, value);
}

void ug_patch_sel::SendProgramChange() {
    if (!(m_flags & UGF_OPEN)) return;
    const int channel = m_midi_channel < 0 || m_midi_channel > 15 ? 0 : m_midi_channel;
    const uint16_t program = GetProgram();
    // A number above 127 (only a malformed message carries one) is no MIDI
    // data byte: it is recalled but not sent on.
    if (program < 128) {
        m_out.Add(m_clock, kMidiProgramChange + channel + program * 256);
        UPlug* out = GetPlug(PN_MIDI_OUT);
        out->TransmitState(m_clock, ST_ONE_OFF);
        out->WakeReceivers();
    }
    // The voice list that holds this unit's voice: a container that is not
    // polyphonic keeps its units in its parent's voices.
    if (m_voice_list && m_container) m_voice_list->SendProgramChange(m_container, program);
}

}  // namespace kv
