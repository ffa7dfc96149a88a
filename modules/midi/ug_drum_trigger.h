#pragma once
// "Drum Trigger": MIDI drum notes become a trigger and a velocity voltage
// per drum: eleven General MIDI drums and four user-chosen notes. Each drum
// whose outputs are wired gets a voice of its own, so the circuit behind it
// is a copy that only that drum's notes wake. The three hi-hat notes
// (closed, pedal, open) share one trigger and set "Hi Hat Decay" from their
// own decay inputs.
//
// Each hit drops its trigger to 0 for three samples, then raises it to
// 10 V: a fresh edge even on a trigger still high. The release lowers it,
// never earlier than 20 ms after the hit.
#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/smart_output.h"
#include "engine/voices/ug_notesource.h"

namespace kv {

class ug_drum_trigger : public ug_notesource {
public:
    enum {
        PN_OPEN_HH_DECAY = PN_NOTESOURCE_COUNT,
        PN_PEDAL_HH_DECAY,
        PN_CLOSE_HH_DECAY,
        PN_HI_HAT_DECAY = 11,
        PN_USER1_NOTE = 32,
    };
    static constexpr int kRows = 15;
    static constexpr int kUserRows = 4;
    static constexpr int kFirstUserRow = 11;
    // Notes from here up are not drums.
    static constexpr int kNoteLimit = 58;
    // The trigger pin of each row; its "Vel" pin follows it.
    static constexpr int kTriggerPin[kRows] = {5, 7, 9, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 36, 38};
    // The General MIDI note of each drum row.
    static constexpr int kRowNote[kFirstUserRow] = {35, 38, 42, 56, 45, 47, 50, 39, 49, 54, 51};

    ug_drum_trigger();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_drum_trigger(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void Wake() override;
    void HandleEvent(ug_event* e) override;

    bool IsPolyphonic() override { return false; }
    // Each row whose outputs are wired gets the next voice, from 1, in row
    // order; the units its outputs feed take that voice.
    void AssignVoices() override;
    void OnMidiData(uint32_t time, int32_t word) override;
    void NoteOn(int channel, int key, int velocity) override;
    void NoteOff(int channel, int key, int velocity) override;
    void ProcessOutputs(int buffer_offset, int sample_frames) override;

    // The index of a note: a user note gives its slot 0..3, a General MIDI
    // alias its drum's note, other notes below 58 themselves; -1 for notes
    // from 58 up and for notes 0..3 that are no user note (they would
    // otherwise land on the user slots).
    int NoteToIndex(int note) const;
    // The voice a row was given; -1 when it has none.
    int RowVoice(int row) const { return m_rows[static_cast<size_t>(row)].voice; }

private:
    struct Row {
        int32_t note = -1;   // General MIDI note, or user slot 0..3
        int32_t voice = -1;  // from AssignVoices
        UPlug* trigger = nullptr;
        float* trigger_samples = nullptr;
        smart_output velocity{smart_output::RAMP_LINEAR, 4};
        float level = 0.0f;
        uint32_t hit_time = 0;
        int32_t countdown = 0;  // samples of the trigger block still to fill
    };
    void ApplyLevel(Row& row, float level);

    std::array<Row, kRows> m_rows;
    std::array<int32_t, kNoteLimit> m_note_map;  // index -> row, -1 none
    std::array<int16_t, kUserRows> m_user_notes{};
    float m_decay = 0.0f;
    int32_t m_decay_countdown = 0;
    float* m_decay_samples = nullptr;
    int32_t m_hold = 0;  // 20 ms in samples
};

}  // namespace kv
