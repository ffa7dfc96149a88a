/*
 * Presents single values of a drum or pattern sequencer to widgets, as text, as a number and as a
 * suggested kind of widget. The mode decides what m_index means: a drum cell, a drum row or one of
 * the SF_ fields. Reads go straight to the sequencer, so no value is cached here. A step is edited
 * as a copy, which is then handed back whole through SetStep and followed by SetModified. Both
 * setters finish with NotifyValueChanged.
 */
#include "modules/sequencers/parameter_sequencer.h"

#include <cctype>
#include <cmath>

#include "base/conversions.h"
#include "engine/core/interface_object.h"
#include "modules/sequencers/patt_seq.h"
#include "modules/sequencers/sequence_data.h"

namespace kv {

namespace {

const char* const kSeqNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Rows of kSeqFields are looked up directly by field number, so their order must follow the SF_
// constants. In an enum list, "range a,b" gives limits, while plain names count from 0.
struct SeqFieldInfo {
    const char* name;
    int datatype;
    const char* choices;
};

// Note, Velocity and Modulation are edit boxes; their lists give the
// range of values a widget may offer.
const SeqFieldInfo kSeqFields[SF_FIELD_COUNT] = {
    {"BPM", DT_DOUBLE, ""},
    {"StepNum", DT_ENUM, "range 0,99"},
    {"StepCount", DT_ENUM, "range 1,32"},
    {"Bar", DT_ENUM, "range 0,99"},
    {"Pattern", DT_ENUM, "range -1,99"},
    {"Note", DT_ENUM, "range -1,127"},
    {"Velocity", DT_ENUM, "range 0,127"},
    {"Modulation", DT_ENUM, "range 0,127"},
    {"Mode", DT_ENUM, "Patt Mode,Song Mode"},
    {"Beat", DT_BOOL, ""},
    {"Slide", DT_BOOL, ""},
};

// The integer part of a number read from text, held to the int range.
int SeqIntegerOf(const std::string& text) {
    // Truncation is towards zero, so "-3.7" gives -3. The limits are tested while the value is
    // still a double, because converting one outside the int range is undefined.
    const double value = std::trunc(StringToDouble(text));
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

std::string SeqNoteName(int note) {
    // Negative notes show as "***", which SeqParseNoteName reads back as -1. Otherwise octaves
    // count from note 0, so 60 is "C5" and 127 is "G10".
    if (note < 0) return "***";
    return std::string(kSeqNoteNames[note % 12]) + IntToString(note / 12);
}

// Reads a letter in either case, an optional sharp and an octave: "f#4" is 5 + 1 + 48 = 54. Blank
// text or another first letter gives -1, the value for no note.
int SeqParseNoteName(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin == end) return -1;
    int semitone = -4;
    switch (std::toupper(static_cast<unsigned char>(text[begin]))) {
        case 'C': semitone = 0; break;
        case 'D': semitone = 2; break;
        case 'E': semitone = 4; break;
        case 'F': semitone = 5; break;
        case 'G': semitone = 7; break;
        case 'A': semitone = 9; break;
        case 'B': semitone = 11; break;
        default: return -1;
    }
    std::size_t pos = begin + 1;
    if (pos < end && text[pos] == '#') {
        // The sharp may carry into the next octave: "B#4" is 12 + 48 = 60, the same note as "C5".
        ++semitone;
        ++pos;
    }
    const long long octave = StringToLong(std::string_view(text).substr(pos, end - pos), 10);
    const long long note = semitone + 12 * octave;
    // Results are held to the MIDI range on the high side, so "C20", which is 240, becomes 127. A
    // negative octave ends up as no note.
    if (note < 0) return -1;
    if (note > 126) return 127;
    return static_cast<int>(note);
}

parameter_sequencer* parameter_sequencer::ConstructDrum(CDrumSeq* drum, int mode, int index) {
    // The drum is passed twice, once as the general sequencer and once under its own type, which
    // the cell and row modes need.
    return new parameter_sequencer(mode, drum, drum, index);
}

parameter_sequencer* parameter_sequencer::ConstructPattern(CPattSeq* sequencer, int field) {
    // The drum pointer stays null here, so the drum branches must remain tied to their two modes.
    return new parameter_sequencer(MODE_PATTERN_FIELD, sequencer, nullptr, field);
}

std::string parameter_sequencer::GetName() {
    if (m_mode == MODE_DRUM_CELL) return "DB";
    if (m_mode == MODE_DRUM_ROW) return "BB";
    // An index outside the table gives an empty name, so a bad field number never reads past the
    // array.
    return m_index >= 0 && m_index < SF_FIELD_COUNT ? kSeqFields[m_index].name : "";
}

int parameter_sequencer::GetDatatype() {
    if (m_mode != MODE_PATTERN_FIELD) return DT_DOUBLE;
    return m_index >= 0 && m_index < SF_FIELD_COUNT ? kSeqFields[m_index].datatype : DT_DOUBLE;
}

std::string parameter_sequencer::GetEnumList() {
    if (m_mode != MODE_PATTERN_FIELD) return {};
    return m_index >= 0 && m_index < SF_FIELD_COUNT ? kSeqFields[m_index].choices : "";
}

// Step fields need a selected pattern, and pattern -1 means there is none. The bar can be edited
// in bar mode only, which is the second choice, "Song Mode", of the Mode field.
bool parameter_sequencer::IsEditable() {
    if (m_mode != MODE_PATTERN_FIELD) return true;
    switch (m_index) {
        case SF_STEP_NUM:
        case SF_STEP_COUNT:
        case SF_NOTE:
        case SF_VELOCITY:
        case SF_MODULATION:
        case SF_SLIDE: return m_sequencer->GetPattern() >= 0;
        case SF_BAR: return m_sequencer->GetBarMode();
        default: return true;
    }
}

std::string parameter_sequencer::GetValueText() {
    if (m_mode != MODE_PATTERN_FIELD) return {};
    // Only a CStepSeq2 has steps. With another sequencer, or with no step being edited, the step
    // fields fall back to "***" or 0 instead of failing.
    auto* step_seq = dynamic_cast<CStepSeq2*>(m_sequencer);
    const StepRecord* step = step_seq ? step_seq->EditedStep() : nullptr;
    switch (m_index) {
        case SF_BPM: return FormatDecimals(m_sequencer->GetBpm(), 1);
        case SF_STEP_NUM: return IntToString(step_seq ? step_seq->GetStepNumber() : 0);
        case SF_STEP_COUNT: return IntToString(m_sequencer->CurrentStepCount());
        case SF_BAR: return IntToString(m_sequencer->GetBar());
        case SF_PATTERN: return IntToString(m_sequencer->GetPattern());
        case SF_NOTE: return step ? SeqNoteName(step->note) : "***";
        case SF_VELOCITY: return IntToString(step ? step->velocity : 0);
        case SF_MODULATION: return IntToString(step ? step->modulation : 0);
        case SF_MODE: return IntToString(m_sequencer->GetBarMode() ? 1 : 0);
        // Only the low byte of slide counts as the switch, here and in GetNormalised, so the two
        // always agree.
        case SF_SLIDE: return IntToString(step && (step->slide & 0xFF) ? 1 : 0);
        default: return {};
    }
}

void parameter_sequencer::SetValueText(const std::string& text) {
    if (m_mode == MODE_PATTERN_FIELD) {
        auto* step_seq = dynamic_cast<CStepSeq2*>(m_sequencer);
        StepRecord* step = step_seq ? step_seq->EditedStep() : nullptr;
        switch (m_index) {
            case SF_BPM: m_sequencer->SetStepValue(static_cast<float>(StringToDouble(text))); break;
            case SF_STEP_NUM:
                if (step_seq) step_seq->SetStepNumber(SeqIntegerOf(text));
                break;
            case SF_STEP_COUNT: m_sequencer->SetStepCount(SeqIntegerOf(text)); break;
            case SF_BAR: m_sequencer->SetBar(SeqIntegerOf(text)); break;
            case SF_PATTERN: m_sequencer->SelectPattern(SeqIntegerOf(text)); break;
            case SF_NOTE:
            case SF_VELOCITY:
            case SF_MODULATION:
                // A non-null step implies a non-null step_seq, so the calls below need no further
                // test.
                if (step) {
                    // Working on a copy leaves the other fields as they were, and the stored step
                    // changes only through SetStep. Typing "C5" into Note changes note to 60 and
                    // keeps velocity, modulation and slide.
                    StepRecord changed = *step;
                    if (m_index == SF_NOTE) changed.note = SeqParseNoteName(text);
                    if (m_index == SF_VELOCITY) changed.velocity = SeqIntegerOf(text);
                    if (m_index == SF_MODULATION) changed.modulation = SeqIntegerOf(text);
                    step_seq->SetStep(m_sequencer->GetPattern(), step_seq->GetStepNumber(), changed);
                    step_seq->SetModified();
                }
                break;
            // The combo sends its choice as a number, so "1" switches bar mode on and "0" switches
            // it off.
            case SF_MODE: m_sequencer->SetBarMode(StringToDouble(text) > 0.5); break;
            default: break;
        }
    }
    // Also reached when nothing was stored, for example for a step field without a step, so
    // listeners can read back the value in force.
    NotifyValueChanged();
}

float parameter_sequencer::GetNormalised() {
    if (m_mode == MODE_DRUM_CELL) return m_drum->GetCell(m_index) ? 1.0f : 0.0f;
    if (m_mode == MODE_DRUM_ROW) return m_drum->GetRow() == m_index ? 1.0f : 0.0f;
    switch (m_index) {
        // BPM is passed unscaled despite the method's name: 120 BPM is 120 here, and SetNormalised
        // takes it in the same form.
        case SF_BPM: return m_sequencer->GetBpm();
        case SF_BEAT: return m_sequencer->GetBeat();
        case SF_SLIDE: {
            auto* step_seq = dynamic_cast<CStepSeq2*>(m_sequencer);
            const StepRecord* step = step_seq ? step_seq->EditedStep() : nullptr;
            return step && (step->slide & 0xFF) ? 1.0f : 0.0f;
        }
        // The remaining fields are exchanged through GetValueText and SetValueText, so they have
        // no number to give here.
        default: return 0.0f;
    }
}

void parameter_sequencer::SetNormalised(float normalised) {
    if (m_mode == MODE_DRUM_CELL) {
        m_drum->SetCell(m_index, normalised > 0.5f);
    } else if (m_mode == MODE_DRUM_ROW) {
        // The value is not looked at: sending 0 to the selected row still selects it. Rows
        // therefore act like radio buttons, and GetNormalised reports 1 for the selected one
        // alone.
        m_drum->SelectRow(m_index);
    } else if (m_index == SF_BPM) {
        m_sequencer->SetStepValue(normalised);
    } else if (m_index == SF_SLIDE) {
        auto* step_seq = dynamic_cast<CStepSeq2*>(m_sequencer);
        if (StepRecord* step = step_seq ? step_seq->EditedStep() : nullptr) {
            StepRecord changed = *step;
            // Anything above 0.5 is stored as exactly 1, and the rest as 0.
            changed.slide = normalised > 0.5f ? 1 : 0;
            step_seq->SetStep(m_sequencer->GetPattern(), step_seq->GetStepNumber(), changed);
            step_seq->SetModified();
        }
    }
    NotifyValueChanged();
}

// Chooses a widget to suit how each value is edited: latching pictures for switches, spin boxes
// for numbers that are stepped through, and plain edit boxes for typed ones. Fields without a case
// keep the defaults of the spec.
default_widget_spec parameter_sequencer::GetDefaultWidgetSpec() {
    default_widget_spec spec;
    if (m_mode == MODE_DRUM_CELL) {
        spec.kind = DW_BITMAP;
        spec.picture = "button";
        spec.latching = true;
        return spec;
    }
    if (m_mode == MODE_DRUM_ROW) {
        spec.kind = DW_TEXT_BUTTON;
        const char* code = GetDrumRowCode(m_index);
        // A null code becomes an empty caption, because a string must not be assigned from a null
        // pointer.
        spec.caption = code != nullptr ? code : "";
        spec.rect[2] = 10;
        spec.rect[3] = 10;
        spec.on_colour = 0x1E1EFF;
        spec.off_colour = 0;
        spec.latching = true;
        return spec;
    }
    if (m_mode != MODE_PATTERN_FIELD) return spec;
    switch (m_index) {
        case SF_BPM:
        case SF_STEP_COUNT:
        case SF_NOTE:
        case SF_VELOCITY:
        case SF_MODULATION:
            spec.kind = DW_EDIT;
            spec.width_chars = 3;
            break;
        case SF_STEP_NUM:
        case SF_BAR:
            spec.kind = DW_EDIT_SPIN;
            // Two characters are enough for the range 0 to 99 of both fields.
            spec.width_chars = 2;
            break;
        case SF_PATTERN:
            spec.kind = DW_EDIT_SPIN;
            spec.width_chars = 3;
            break;
        case SF_MODE:
            spec.kind = DW_COMBO;
            spec.width_chars = 8;
            break;
        case SF_BEAT:
            spec.kind = DW_BITMAP;
            spec.picture = "led";
            // The beat light only displays: SetNormalised has no branch for it, so mouse input
            // would have no effect.
            spec.no_mouse = true;
            break;
        case SF_SLIDE:
            spec.kind = DW_BITMAP;
            spec.picture = "button_sm";
            spec.latching = true;
            break;
        default: break;
    }
    return spec;
}

}  // namespace kv
