/*
 * Routes MIDI from the primary to the voices and back into each instance as events. The primary's
 * ProcessBlock queues its MIDI, HandleEvent passes it to OnMidiData, and from there notes go to
 * the voice list while bend and pressure go through SendToChannel to the instances that last
 * played on that channel. These receive them in their own HandleEvent, which calls the virtual
 * handlers that derived units override. The channel table belongs to the primary and the clones
 * only point at it, so the primary has to open first.
 */
#include "engine/voices/ug_notesource.h"

#include "engine/core/uplug.h"
#include "engine/voices/voice_list.h"

namespace kv {

ug_notesource::ug_notesource() : m_midi_in(&UMidiBuffer::SharedEmpty()) {
    UseOwnProcessBlock();
    // Runs before the units it feeds and keeps receiving notes while its
    // voice sleeps.
    m_flags |= UGF_SORT_EARLY | UGF_VOICE_AWAKE | UGF_POLYPHONIC;
    SET_PROCESS(&ug_notesource::ProcessNoteSource);
}

ug_notesource::~ug_notesource() = default;

void ug_notesource::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
                      0x3, "MIDI Channel");
}

void ug_notesource::Open() {
    if (!IsPrimary()) {
        // The sort order is changed before the base opens the unit. The table pointer is copied
        // just once, so a clone opened ahead of its primary would keep a null table.
        --m_sort_order;
        m_channel_table = Primary()->m_channel_table;
    }
    ug_base::Open();
    if (IsPrimary()) {
        m_own_table = std::make_unique<channel_info[]>(16);
        m_channel_table = m_own_table.get();
    }
}

void ug_notesource::Close() {
    if (IsPrimary()) {
        // This frees the table the clones point into, so no clone may read it once the primary has
        // closed.
        m_channel_table = nullptr;
        m_own_table.reset();
    }
    ug_base::Close();
}

void ug_notesource::ProcessBlock(int sample_frames) {
    if (IsPrimary()) QueueMidiEvents(&m_midi_in, m_channel, 0);
    ug_base::ProcessBlock(sample_frames);
}

void ug_notesource::HandleEvent(ug_event* e) {
    switch (e->m_type) {
        case UET_SUSPEND:
            if (Voice* voice = e->Pointer<Voice>()) voice->Suspend();
            break;
        case UET_MIDI: OnMidiData(e->m_time, e->m_value1); break;
        case UET_NOTE_ON: NoteOn(e->m_value1, e->m_value2, static_cast<int>(e->m_word)); break;
        case UET_NOTE_OFF: NoteOff(e->m_value1, e->m_value2, static_cast<int>(e->m_word)); break;
        case UET_NOTE_RETRIGGER: NoteRetrigger(e->m_value1, e->m_value2, static_cast<int>(e->m_word)); break;
        // Raw bend runs from -8192 to 8191, giving -1 to just under 1; pressure 127 gives 1.
        case UET_PITCH_BEND: OnPitchBend(static_cast<float>(e->m_value1) / 8192.0f); break;
        case UET_CHANNEL_PRESSURE: OnChannelPressure(static_cast<float>(e->m_value1) / 127.0f); break;
        default: ug_base::HandleEvent(e); break;
    }
}

void ug_notesource::InputStateChanged(uint32_t time, plug_connection* connection, state_type /*state*/) {
    // The last channel starts at -1, the value for all channels, so a first report of channel 0
    // counts as a change and a first report of -1 does not.
    if (!IsPrimary() || connection->m_target != GetPlug(PN_CHANNEL) || m_channel == m_last_channel) return;
    // Sounding notes are released here because their note-offs would arrive on the old channel,
    // which the primary no longer listens to.
    if (m_voice_list) m_voice_list->NoteOff(time, -1, -1, 64);
    OnChannelChange();
    m_last_channel = m_channel;
}

void ug_notesource::NoteOn(int channel, int key, int /*velocity*/) {
    // SendToChannel selects instances by this channel, so an override of NoteOn must call the base
    // or the instance gets no bend or pressure.
    m_note_channel = static_cast<int16_t>(channel);
    m_note_key = static_cast<int16_t>(key);
}

void ug_notesource::SendToChannel(int channel, int32_t type, int32_t value1) {
    for (ug_base* u = Primary(); u; u = u->m_next_clone) {
        auto* source = static_cast<ug_notesource*>(u);
        // The channel is kept after a note-off, so a voice that is fading out still follows bend
        // and pressure.
        if (source->m_note_channel == channel) source->AddEvent(NewEvent(m_clock, type, value1), true);
    }
}

// Channel c = w & 0xF, status w & 0xF0, data bytes d1 and d2. A note-on with
// velocity 0 is a note-off.
void ug_notesource::OnMidiData(uint32_t time, int32_t word) {
    // The status byte is the lowest one: 0x643C90 is a note-on for channel 0, key 60, velocity
    // 100.
    const int c = word & 0x0F;
    int status = word & 0xF0;
    const int d1 = (word >> 8) & 0xFF;
    const int d2 = (word >> 16) & 0xFF;
    if ((word & 0xF0) == 0xF0) return;  // system messages
    if (status == 0x90 && d2 == 0) status = 0x80;
    VoiceList* voices = m_voice_list;
    switch (status) {
        case 0x90:
            if (voices) voices->NoteOn(time, c, d1, d2, m_mono_mode ? 0 : -1);
            break;
        case 0x80:
            if (!voices) break;
            // With the pedal down the note is only marked as held; ReleaseHeldNotes ends it when
            // the pedal comes up.
            if (m_pedal_down[c])
                voices->HoldNote(time, c, d1);
            else
                voices->NoteOff(time, c, d1, d2);
            break;
        case 0xB0:
            switch (d1) {
                // Channel 9, counted from 0, is the General MIDI percussion channel; its bank 0 is
                // passed on as 128, where SoundFonts keep their drum kits.
                case 0: OnBankSelect(c, (c == 9 && d2 == 0) ? 128 : d2); break;
                case 6:  // data entry, high 7 bits: the pitch-bend sensitivity
                    if (m_selected_parameter == 0 && m_channel_table) {
                        // Each controller replaces its own 7 bits and keeps the other half. A high
                        // part of 2 gives 256 / 128 = 2 semitones, and a low part of 64 then makes
                        // it 2.5.
                        m_data_entry = static_cast<uint16_t>((m_data_entry & 0x7F) + d2 * 128);
                        m_channel_table[c].m_bend_range = static_cast<float>(m_data_entry) / 128.0f;
                    }
                    break;
                case 38:  // data entry, low 7 bits
                    if (m_selected_parameter == 0 && m_channel_table) {
                        m_data_entry = static_cast<uint16_t>((m_data_entry & 0x3F80) + d2);
                        m_channel_table[c].m_bend_range = static_cast<float>(m_data_entry) / 128.0f;
                    }
                    break;
                case 64:  // sustain
                case 69:  // hold
                    if (d2 >= 64) {
                        m_pedal_down[c] = 1;
                    } else if (m_pedal_down[c]) {
                        // Only the change from down to up releases notes, so repeated pedal-up
                        // messages do nothing.
                        m_pedal_down[c] = 0;
                        if (voices) voices->ReleaseHeldNotes(time, c);
                    }
                    break;
                case 98:
                // From -1 both 100 and 101 must arrive before the number can be 0 again, since
                // each replaces just one half; until then data entry is ignored.
                case 99: m_selected_parameter = -1; break;  // a non-registered parameter
                case 100: m_selected_parameter = static_cast<int16_t>((m_selected_parameter & 0x3F80) + d2); break;
                case 101: m_selected_parameter = static_cast<int16_t>((m_selected_parameter & 0x7F) + d2 * 128); break;
                case 120:  // all sound off
                case 123:  // all notes off: every voice, whatever its channel
                    if (voices) voices->NoteOff(time, c, -1, 64);
                    break;
                default: break;
            }
            break;
        case 0xC0:
            // Program changes are direct calls to the whole chain, whatever channel each instance
            // last played.
            for (ug_base* u = Primary(); u; u = u->m_next_clone) u->OnProgramChange(c, d1);
            break;
        case 0xD0: SendToChannel(c, UET_CHANNEL_PRESSURE, d1); break;
        case 0xE0: {
            const int raw = (d2 - 64) * 128 + d1;
            // The table keeps the bend for notes that start later, while the events move the
            // voices that have already played on this channel.
            if (m_channel_table) m_channel_table[c].m_bend = static_cast<float>(raw) / 8192.0f;
            SendToChannel(c, UET_PITCH_BEND, raw);
            break;
        }
        default: break;
    }
}

}  // namespace kv
