/*
 * Turns one stored pattern into a bar of MIDI events and a length in ticks. BuildEventList picks
 * the drum or the step builder by form. Both walk the steps with t as the current step's start and
 * last as the time of the latest event; bar.Add takes the distance between events, so last must be
 * updated after an event that moves time.
 */
#include "modules/sequencers/sequence_data.h"

#include <algorithm>

namespace kv {

// The index is the bit number in a cell word, so reordering the rows would change which drums
// stored patterns play. Row 0 has no note: its bit only raises the velocity.
const std::array<DrumRow, kDrumRowCount> kDrumRows = {{
    {"AC", 0, "Accent"},    {"BD", 35, "Kick"},     {"SD", 38, "Elec Snare"}, {"LT", 45, "Low tom"},
    {"MT", 47, "Mid tom"},  {"HT", 50, "Hi tom"},   {"RS", 37, "Rim shot"},   {"CP", 39, "Clap"},
    {"CB", 56, "Cow Bell"}, {"CR", 49, "Crash"},    {"RD", 51, "Ride"},       {"CH", 42, "Closed HH"},
    {"OH", 46, "Open HH"},  {"HC", 62, "High Conga"}, {"LC", 64, "Low Conga"}, {"TB", 54, "Tamb"},
    {"CL", 75, "Claves"},
}};

const char* GetDrumRowCode(int row) {
    return row >= 0 && row < kDrumRowCount ? kDrumRows[static_cast<size_t>(row)].code : "";
}

namespace {

// A data byte from a stored number: values outside 0..127 would spill into
// the neighbouring bytes of the MIDI word.
int32_t SeqDataByte(int32_t value) { return std::clamp(value, 0, 127); }

// Packs status, first and second data byte from the low end up: 0x90, 60, 100 gives 0x643C90.
int32_t SeqWord(int status, int32_t data1, int32_t data2) {
    return status | SeqDataByte(data1) << 8 | SeqDataByte(data2) << 16;
}

}  // namespace

SequenceData::SequenceData() {
    bar_chain.fill(-1);
    // Bar 0 plays pattern 1 and the other bars have none, so a new song has one bar filled.
    bar_chain[0] = 1;
    step_count.fill(16);
    for (int r = 0; r < kDrumRowCount; ++r) row_note[static_cast<size_t>(r)] = kDrumRows[static_cast<size_t>(r)].note;
}

void SequenceData::BuildEventList(int p, MidiBar& bar) const {
    bar.Clear();
    if (p < 0 || p >= kPatternCount) {
        // No pattern still takes up one step of silence.
        bar.m_length = kTicksPerStep;
        return;
    }
    if (form == FORM_DRUM)
        BuildDrumEvents(p, bar);
    else
        BuildStepEvents(p, bar);
    // A bar of length 0 would never end.
    bar.m_length = std::max(bar.m_length, 1);
}

void SequenceData::BuildDrumEvents(int p, MidiBar& bar) const {
    const int count = std::clamp(step_count[static_cast<size_t>(p)], 0, kMaxSteps);
    int32_t t = 0;
    int32_t last = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t word = cells[static_cast<size_t>(p)][static_cast<size_t>(i)];
        const int32_t velocity = (word & 1u) ? 110 : 90;
        // Rows 1..16 only: the bits above the table have no note.
        for (int r = 1; r < kDrumRowCount; ++r) {
            if (!(word >> r & 1u)) continue;
            bar.Add(t - last, SeqWord(0x90, row_note[static_cast<size_t>(r)], velocity));
            last = t;
        }
        // The offs follow in a second pass so that time never runs backwards: two drums at t give
        // ons at t and offs at t + 1, the second off with distance 0.
        for (int r = 1; r < kDrumRowCount; ++r) {
            if (!(word >> r & 1u)) continue;
            bar.Add(t + 1 - last, SeqWord(0x80, row_note[static_cast<size_t>(r)], velocity));
            last = t + 1;
        }
        t += kTicksPerStep;
    }
    bar.m_length = count == 0 ? kTicksPerStep : t;
}

void SequenceData::BuildStepEvents(int p, MidiBar& bar) const {
    const int count = std::clamp(step_count[static_cast<size_t>(p)], 0, kMaxSteps);
    if (count < 1) {
        bar.m_length = 0;
        return;
    }
    bool holding = false;
    StepRecord held;
    int32_t last = 0;
    int32_t t = 0;
    // No clamped modulation equals -1, so the first step always sends its controller value; later
    // steps send only a change.
    int32_t previous_modulation = -1;
    for (int i = 0; i < count; ++i) {
        const StepRecord& s = steps[static_cast<size_t>(p)][static_cast<size_t>(i)];
        const int32_t modulation = SeqDataByte(s.modulation);
        if (modulation != previous_modulation) {
            bar.Add(t - last, SeqWord(0xB0, 1, modulation));
            last = t;
        }
        if (s.note >= 0) {
            const int32_t note = SeqDataByte(s.note);
            // Compared after clamping, as 127 and 130 sound the same note. A held note that
            // repeats is not struck again.
            const bool same_as_held = holding && SeqDataByte(held.note) == note;
            if (!same_as_held) {
                bar.Add(t - last, SeqWord(0x90, note, s.velocity));
                last = t;
                // The new note starts before the held one ends, at the same tick, so the two
                // overlap: 48 with slide, then 50, gives on 48, on 50, off 48.
                if (holding) {
                    bar.Add(0, SeqWord(0x80, held.note, held.velocity));
                    holding = false;
                }
            }
            if (s.slide & 0xFF) {
                held = s;
                holding = true;
            } else {
                // Ends the note, whether it started here or was held into
                // this step; either way nothing is held any more.
                bar.Add(t + 5 - last, SeqWord(0x80, note, s.velocity));
                last = t + 5;
                holding = false;
            }
        } else if (holding) {
            // A negative note is a rest, and it ends a held note at the start of the step.
            bar.Add(t - last, SeqWord(0x80, held.note, held.velocity));
            last = t;
            holding = false;
        }
        previous_modulation = modulation;
        t += kTicksPerStep;
    }
    // With one step, t_last is 0: a plain note ends at tick 5 in a bar of 6, while a sliding one
    // ends at 7 and the bar is 7 long, so its note off still falls within the length.
    const int32_t t_last = t - kTicksPerStep;
    if (holding) {
        bar.Add(t_last + 7 - last, SeqWord(0x80, held.note, held.velocity));
        bar.m_length = t_last + 7;
    } else {
        bar.m_length = t_last + 6;
    }
}

}  // namespace kv
