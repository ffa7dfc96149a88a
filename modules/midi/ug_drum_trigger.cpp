/*
 * Routes drum notes to per-drum trigger and velocity outputs. AssignVoices numbers the wired rows,
 * and Open then enters only those rows in m_note_map, so it relies on the voices being set
 * already. OnMidiData reduces a note to an index and passes it to the voice list; NoteOn and
 * NoteOff look the row up by that same index and schedule UET_DRUM_TRIGGER events, which
 * HandleEvent turns into trigger levels. ProcessOutputs writes the changed levels into the sample
 * buffers and lets the unit sleep when no output has work left.
 */
#include "modules/midi/ug_drum_trigger.h"

#include <algorithm>
#include <string>

#include "base/conversions.h"
#include "engine/core/uplug.h"
#include "engine/voices/voice_list.h"
#include "modules/midi/midi_word.h"

namespace kv {

namespace {

// Indexed by row, like kTriggerPin and kRowNote, so a change of order must be made in all three.
constexpr const char* kTriggerName[ug_drum_trigger::kRows] = {
    "Kick Trig", "Snare Trig", "Hi Hat Trig", "Cow Bell Trig", "Tom1 Trig", "Tom2 Trig", "Tom3 Trig",  "Clap Trig",
    "Crash Trig", "Tamb Trig", "Ride Trig",  "User1 Trig",    "User2 Trig", "User3 Trig", "User4 Trig"};
constexpr int kHiHatRow = 2;
constexpr int kHoldMs = 20;
constexpr int kTriggerDipSamples = 3;
constexpr const char* kUserNoteNotes = "Set this to the MIDI note number of the percussion you want to use";

}  // namespace

ug_drum_trigger::ug_drum_trigger() {
    // One unit for all voices: each drum's voice gets its notes from it.
    m_flags &= ~UGF_POLYPHONIC;
    // -1 marks an index without a row; notes that lead to such an index are dropped.
    m_note_map.fill(-1);
}

void ug_drum_trigger::ListInterface(std::vector<InterfaceObject>& pins) {
    ug_notesource::ListInterface(pins);
    pins.emplace_back(nullptr, "Open HH Decay", DR_IN, DT_AUDIO, "5", "", 0x1,
                      "Three different MIDI notes can trigger a hi-hat, but each one will vary the 'Hi Hat Decay' "
                      "output, which you can connect to an envelope generator");
    pins.emplace_back(nullptr, "Pedal HH Decay", DR_IN, DT_AUDIO, "3.5", "", 0x1, "");
    pins.emplace_back(nullptr, "Close HH Decay", DR_IN, DT_AUDIO, "2.5", "", 0x1, "");
    auto row_pins = [&](int row) {
        pins.emplace_back(nullptr, kTriggerName[row], DR_OUT, DT_AUDIO, "", "", 0, "");
        pins.emplace_back(nullptr, "Vel", DR_OUT, DT_AUDIO, "", "", 0, "");
        if (row == kHiHatRow) pins.emplace_back(nullptr, "Hi Hat Decay", DR_OUT, DT_AUDIO, "", "", 0, "");
    };
    // Pin numbers follow from the order of these calls and must match kTriggerPin. The rows start
    // at pin 5, and 13 rows of two pins plus the extra hi-hat pin take 27, so the user note
    // parameters start at 32 (PN_USER1_NOTE) and the last two rows at 36.
    for (int row = 0; row < 13; ++row) row_pins(row);
    static constexpr const char* kUserDefault[kUserRows] = {"62", "64", "70", "37"};
    for (int u = 0; u < kUserRows; ++u)
        pins.emplace_back(&m_user_notes[static_cast<size_t>(u)], "User" + std::to_string(u + 1) + " Note #",
                          DR_PARAMETER, DT_ENUM, kUserDefault[u], "range 0,127", 0, u % 2 == 0 ? kUserNoteNotes : "");
    for (int row = 13; row < kRows; ++row) row_pins(row);
}

// A row counts as wired if at least one of its pins is connected. Unwired rows use up no number:
// with only kick and hi-hat connected, they get voices 1 and 2.
void ug_drum_trigger::AssignVoices() {
    int32_t next_voice = 1;
    for (int row = 0; row < kRows; ++row) {
        const int first = kTriggerPin[row];
        // The hi-hat row spans three pins, 9 to 11, because "Hi Hat Decay" follows its "Vel" pin.
        const int last = first + (row == kHiHatRow ? 2 : 1);
        bool wired = false;
        for (int pin = first; pin <= last; ++pin)
            if (UPlug* p = GetPlug(pin); p && p->IsConnected()) wired = true;
        if (!wired) continue;
        const int32_t voice = next_voice++;
        m_rows[static_cast<size_t>(row)].voice = voice;
        for (int pin = first; pin <= last; ++pin) {
            UPlug* p = GetPlug(pin);
            if (!p) continue;
            // Looping over a copy keeps the iteration valid even if the pin's own list changes
            // during SetVoiceDownstream.
            const std::vector<plug_connection*> connections = p->m_connections;
            for (plug_connection* c : connections)
                if (c->m_source == p) c->m_target->m_owner->SetVoiceDownstream(voice);
        }
    }
}

void ug_drum_trigger::Open() {
    ug_notesource::Open();
    for (int row = 0; row < kRows; ++row) {
        Row& r = m_rows[static_cast<size_t>(row)];
        // User rows are keyed by slot, not by the chosen note: row 12 gets index 1. NoteToIndex
        // returns the same slot numbers.
        r.note = row < kFirstUserRow ? kRowNote[row] : row - kFirstUserRow;
        r.trigger = GetPlug(kTriggerPin[row]);
        r.trigger_samples = r.trigger ? r.trigger->GetSamplePtr() : nullptr;
        r.velocity.SetPlug(GetPlug(kTriggerPin[row] + 1));
        if (r.voice > 0) m_note_map[static_cast<size_t>(r.note)] = row;
    }
    if (UPlug* decay = GetPlug(PN_HI_HAT_DECAY)) m_decay_samples = decay->GetSamplePtr();
    m_hold = MillisecondsToSamples(kHoldMs, static_cast<int>(SampleRate()));
    // Makes the first sub-block write the starting decay value to the output buffer.
    m_decay_countdown = SubBlockSize();
    SET_PROCESS(&ug_notesource::ProcessNoteSource);
}

void ug_drum_trigger::Wake() {
    ug_notesource::Wake();
    for (Row& r : m_rows) r.velocity.ResetCountdown();
}

// User notes are tested first, so they override the aliases and may lie above kNoteLimit: a slot
// set to 36 takes that note from the kick, and 62 is accepted. If two slots hold the same note,
// the lower slot wins.
int ug_drum_trigger::NoteToIndex(int note) const {
    for (int u = 0; u < kUserRows; ++u)
        if (note == m_user_notes[static_cast<size_t>(u)]) return u;
    switch (note) {
        case 36: return 35;
        case 40: return 38;
        case 41:
        case 43: return 45;
        case 44:
        case 46: return 42;
        case 48: return 47;
        case 57: return 49;
        default: break;
    }
    if (note < kUserRows || note >= kNoteLimit) return -1;
    return note;
}

void ug_drum_trigger::OnMidiData(uint32_t time, int32_t word) {
    int kind = MidiMessageKind(word);
    const int channel = MidiChannelOf(word);
    const int note = MidiData1(word);
    const int velocity = MidiData2(word);
    // A note-on with velocity 0 is a note-off by MIDI convention.
    if (kind == kMidiNoteOn && velocity == 0) kind = kMidiNoteOff;
    if (kind != kMidiNoteOn && kind != kMidiNoteOff) return;
    const int index = NoteToIndex(note);
    if (index < 0 || m_note_map[static_cast<size_t>(index)] < 0 || !m_voice_list) return;
    const Row& row = m_rows[static_cast<size_t>(m_note_map[static_cast<size_t>(index)])];
    if (kind == kMidiNoteOff) {
        // The release uses the index too, so it matches its note-on. Since notes 42, 44 and 46
        // share index 42, a release of one of them acts on the same key as the others.
        m_voice_list->NoteOff(time, channel, index, velocity);
        return;
    }
    if (row.voice <= 0) return;
    int decay_pin = -1;
    // The raw note is needed here, because the index no longer tells the three hi-hat notes apart.
    if (note == 42) decay_pin = PN_CLOSE_HH_DECAY;
    if (note == 44) decay_pin = PN_PEDAL_HH_DECAY;
    if (note == 46) decay_pin = PN_OPEN_HH_DECAY;
    bool decay_changed = false;
    if (decay_pin >= 0) {
        const float decay = GetPlug(decay_pin)->GetCurrentValue();
        if (decay != m_decay) {
            m_decay = decay;
            m_decay_countdown = SubBlockSize();
            decay_changed = true;
        }
    }
    m_voice_list->NoteOn(time, channel, index, velocity, row.voice);
    if (decay_changed) {
        // The unit may be asleep, so its routine is restored; otherwise the new decay would not
        // reach the buffer.
        SET_PROCESS(&ug_notesource::ProcessNoteSource);
        GetPlug(PN_HI_HAT_DECAY)->TransmitState(m_clock, ST_ONE_OFF);
    }
}

// The key is an index from NoteToIndex, not the played note. A hit at clock 1000 sets the trigger
// to 0 at once and schedules the rise for 1003.
void ug_drum_trigger::NoteOn(int channel, int key, int velocity) {
    ug_notesource::NoteOn(channel, key, velocity);
    SET_PROCESS(&ug_notesource::ProcessNoteSource);
    if (key < 0 || key >= kNoteLimit || m_note_map[static_cast<size_t>(key)] < 0) return;
    const int32_t row_index = m_note_map[static_cast<size_t>(key)];
    Row& row = m_rows[static_cast<size_t>(row_index)];
    ApplyLevel(row, 0.0f);
    row.velocity.SetValue(m_clock, static_cast<float>(velocity) / 127.0f);
    row.hit_time = m_clock;
    AddEvent(NewEvent(m_clock + kTriggerDipSamples, UET_DRUM_TRIGGER, row_index, 1), true);
}

void ug_drum_trigger::NoteOff(int /*channel*/, int key, int /*velocity*/) {
    if (key < 0 || key >= kNoteLimit || m_note_map[static_cast<size_t>(key)] < 0) return;
    const int32_t row_index = m_note_map[static_cast<size_t>(key)];
    const Row& row = m_rows[static_cast<size_t>(row_index)];
    // The same three-sample delay as for the rise keeps the lowering from overtaking it. At 44.1
    // kHz the hold is 882 samples: after a hit at 1000, a release at 1100 gives 1103 and is moved
    // to 1882, while a release at 5000 lowers the trigger at 5003.
    uint32_t at = m_clock + kTriggerDipSamples;
    const uint32_t held_until = row.hit_time + static_cast<uint32_t>(m_hold);
    if (ClockBefore(at, held_until)) at = held_until;
    AddEvent(NewEvent(at, UET_DRUM_TRIGGER, row_index, 0), true);
}

void ug_drum_trigger::HandleEvent(ug_event* e) {
    if (e->m_type != UET_DRUM_TRIGGER) {
        ug_notesource::HandleEvent(e);
        return;
    }
    SET_PROCESS(&ug_notesource::ProcessNoteSource);
    if (e->m_value1 < 0 || e->m_value1 >= kRows) return;
    Row& row = m_rows[static_cast<size_t>(e->m_value1)];
    // A lowering scheduled by an older note waits out the hold of a newer hit.
    const bool raise = e->m_value2 != 0;
    // With a hold of 882, a lowering due at 1882 looks back to 1000. If a newer hit came at 1500,
    // the lowering is ignored; for the hit at 1000 itself it just passes, as the times are equal.
    if (raise || !ClockBefore(m_clock - static_cast<uint32_t>(m_hold), row.hit_time))
        ApplyLevel(row, raise ? 1.0f : 0.0f);
}

void ug_drum_trigger::ApplyLevel(Row& row, float level) {
    row.level = level;
    // Starts a full sub-block of writing in ProcessOutputs, even if an earlier change was still
    // being written.
    row.countdown = SubBlockSize();
    if (row.trigger) row.trigger->TransmitState(m_clock, ST_ONE_OFF);
}

// A trigger block is written for a whole sub-block after each change, so
// every index holds the new level before the unit may sleep; a sleeping
// unit's outputs hold their values as static signals.
void ug_drum_trigger::ProcessOutputs(int buffer_offset, int sample_frames) {
    // Stays true only if no velocity output, trigger or decay has samples left to write.
    bool idle = true;
    for (Row& row : m_rows) {
        row.velocity.Process(buffer_offset, sample_frames, idle);
        if (row.countdown <= 0) continue;
        if (row.trigger_samples)
            std::fill(row.trigger_samples + buffer_offset, row.trigger_samples + buffer_offset + sample_frames, row.level);
        // May fall below zero, as a whole span is filled each time. With a sub-block of 64 and a
        // change at offset 40, the first span writes 24 and leaves 40; a full span of 64 then ends
        // at -24, which counts as done.
        row.countdown -= sample_frames;
        if (row.countdown > 0) idle = false;
    }
    if (m_decay_countdown > 0) {
        if (m_decay_samples)
            std::fill(m_decay_samples + buffer_offset, m_decay_samples + buffer_offset + sample_frames, m_decay);
        m_decay_countdown -= sample_frames;
        if (m_decay_countdown > 0) idle = false;
    }
    if (idle) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
