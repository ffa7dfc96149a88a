// The sequencers' document side: patterns turned into timed MIDI events,
// the pattern, bar and step operations, the fields as parameters, and the
// stored records at every version gate (damaged ones fail clearly).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/model/document_classes.h"
#include "modules/sequencers/ctl_patch_sel.h"
#include "modules/sequencers/parameter_sequencer.h"
#include "modules/sequencers/sequence_data.h"
#include "modules/sequencers/patt_seq.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/document/support/old_records.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<SeqEvent>;

// Packs a short MIDI message the way the bar stores it: status in the low byte, then the two data
// bytes. W(0x90, 48, 100) is 0x643090. The arguments are not masked, so a data byte above 255
// would spill into the next field.
constexpr int32_t W(int status, int d1, int d2) { return status | d1 << 8 | d2 << 16; }

// (time, message) pairs with absolute times, easier to read than deltas.
struct Timed {
    int32_t time;
    int32_t message;
    bool operator==(const Timed&) const = default;
};
using TimedList = std::vector<Timed>;

// Adds up the delays, since a bar keeps the ticks since the previous event and not a position.
// Delays 0, 0, 5, 1 come out as times 0, 0, 5, 6, so one wrong delay shifts all the later entries
// of a failed comparison.
TimedList SeqTimes(const MidiBar& bar) {
    TimedList out;
    int32_t t = 0;
    for (int i = 0; i < bar.Count(); ++i) {
        t += bar.At(i).delay;
        out.push_back({t, bar.At(i).message});
    }
    return out;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Timed. Hex makes the status and data bytes readable, and std::dec puts the stream back for
// whatever is printed next.
void PrintTo(const Timed& t, std::ostream* os) { *os << "{" << t.time << ", 0x" << std::hex << t.message << std::dec << "}"; }

// A note of -1 makes the step a rest. The slide flag is stored as the integer 0 or 1, which is
// also how the records and the checks below read it.
StepRecord Step(int note, bool slide = false, int velocity = 100, int modulation = 0) {
    StepRecord s;
    s.note = note;
    s.velocity = velocity;
    s.modulation = modulation;
    s.slide = slide ? 1 : 0;
    return s;
}

// Step-form data of pattern 0 from a list of steps.
SequenceData StepPattern(const std::vector<StepRecord>& steps) {
    // The other patterns keep their defaults, so the result is meant for pattern 0. An empty list
    // sets the count to 0, which the "no steps" case needs. The list must not be longer than a
    // pattern's 32 steps, as the copy has no bound of its own.
    SequenceData d;
    d.form = SequenceData::FORM_STEP;
    d.step_count[0] = static_cast<int32_t>(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) d.steps[0][i] = steps[i];
    return d;
}

// The three aliases of this fixture give the tests their suite names. GoogleTest runs the static
// set-up and tear-down once per suite, so the container types are attached again for each and the
// module database is released in between. Tests in one suite share s_types.
class SeqEnv : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-sequencers-doc-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    static test::ContainerTypes s_types;
};
test::ContainerTypes SeqEnv::s_types;

using EventLists = SeqEnv;

TEST_F(EventLists, StepPatternsGiveTheirEventsAndLength) {
    const int on = 0x90, off = 0x80, cc = 0xB0;
    struct Case {
        const char* what;
        std::vector<StepRecord> steps;
        TimedList events;
        int32_t length;
    };
    // A step lasts 6 ticks and step n begins at 6n. A note without a slide is turned off 5 ticks
    // in, so step 3 sounds from 18 to 23. A sliding note gets no note-off of its own: the next
    // step decides whether it goes on, hands over or ends. The controller message for modulation
    // is sent at the start and then when the value changes, hence nothing at tick 6 for 5, 5, 9.
    const std::vector<Case> cases = {
        {"48 50 rest 52",
         {Step(48), Step(50), Step(-1), Step(52)},
         {{0, W(cc, 1, 0)}, {0, W(on, 48, 100)}, {5, W(off, 48, 100)}, {6, W(on, 50, 100)}, {11, W(off, 50, 100)},
          {18, W(on, 52, 100)}, {23, W(off, 52, 100)}},
         24},
        {"a slide into the same note holds it",
         {Step(48, true), Step(48)},
         {{0, W(cc, 1, 0)}, {0, W(on, 48, 100)}, {11, W(off, 48, 100)}},
         12},
        {"a slide into another note: new note-on, then the held note-off",
         {Step(48, true), Step(50)},
         {{0, W(cc, 1, 0)}, {0, W(on, 48, 100)}, {6, W(on, 50, 100)}, {6, W(off, 48, 100)}, {11, W(off, 50, 100)}},
         12},
        {"a sliding last step lasts one tick more",
         {Step(48), Step(50, true)},
         {{0, W(cc, 1, 0)}, {0, W(on, 48, 100)}, {5, W(off, 48, 100)}, {6, W(on, 50, 100)}, {13, W(off, 50, 100)}},
         13},
        // A held note repeated without a slide ends there; the third equal
        // note sounds again and nothing is turned off twice.
        {"slide, same, same",
         {Step(48, true), Step(48), Step(48)},
         {{0, W(cc, 1, 0)}, {0, W(on, 48, 100)}, {11, W(off, 48, 100)}, {12, W(on, 48, 100)}, {17, W(off, 48, 100)}},
         18},
        {"a rest ends a held note",
         {Step(48, true), Step(-1)},
         {{0, W(cc, 1, 0)}, {0, W(on, 48, 100)}, {6, W(off, 48, 100)}},
         12},
        {"modulation changes only",
         {Step(-1, false, 100, 5), Step(-1, false, 100, 5), Step(-1, false, 100, 9)},
         {{0, W(cc, 1, 5)}, {12, W(cc, 1, 9)}},
         18},
        {"bytes out of range are held to 0..127",
         {Step(300, false, 1000, -4)},
         {{0, W(cc, 1, 0)}, {0, W(on, 127, 127)}, {5, W(off, 127, 127)}},
         6},
        // No steps: the bar still ends (length at least 1).
        {"no steps", {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SequenceData d = StepPattern(c.steps);
        MidiBar bar;
        d.BuildEventList(0, bar);
        EXPECT_EQ(SeqTimes(bar), c.events);
        // The length is checked apart from the events because rests and the gap after the last
        // note leave no event behind. Four steps give 24, though the last note-off is at 23.
        EXPECT_EQ(bar.m_length, c.length);
    }
}

TEST_F(EventLists, APatternOutsideTheListGivesNoEventsAndSixTicks) {
    for (uint8_t form : {SequenceData::FORM_STEP, SequenceData::FORM_DRUM}) {
        // The valid indices are 0 to 31, so 32 is the first one past the end and -1 is the "no
        // pattern" choice.
        for (int p : {-1, -5, 32}) {
            SequenceData d;
            d.form = form;
            MidiBar bar;
            // A leftover event, so that a count of 0 proves the build empties the bar even when it
            // has nothing to put in.
            bar.Add(0, 0x90);
            d.BuildEventList(p, bar);
            EXPECT_EQ(bar.Count(), 0);
            EXPECT_EQ(bar.m_length, 6);
        }
    }
}

TEST_F(EventLists, DrumStepsSoundTheirRows) {
    SequenceData d;
    d.form = SequenceData::FORM_DRUM;
    d.step_count[0] = 16;
    // Clears the whole pattern first, so that the two steps set below are the only ones that can
    // sound.
    d.cells[0].fill(0);
    // Bit n of a cell word is row n. Row 0 is the accent, which has no note of its own but lifts
    // the step's velocity from 90 to 110. Bits 0 and 1 together therefore give one note, 35 at
    // 110.
    d.cells[0][0] = 0x3;                     // accent and kick
    d.cells[0][2] = 0x4 | 1u << 20 | 1u << 31;  // snare; bits above row 16 have no note
    MidiBar bar;
    d.BuildEventList(0, bar);
    // Drum notes last a single tick, unlike the 5 ticks of a melodic step, while the spacing stays
    // at 6 ticks: step 2 starts at 12 and its note-off comes at 13.
    EXPECT_EQ(SeqTimes(bar), (TimedList{{0, W(0x90, 35, 110)}, {1, W(0x80, 35, 110)}, {12, W(0x90, 38, 90)},
                                        {13, W(0x80, 38, 90)}}));
    EXPECT_EQ(bar.m_length, 96);
    // The default beat, as a drum sequencer starts: kick, hats, kick+snare.
    CDrumSeq drum;
    // The same bar is used again without clearing it, which works because a build replaces the
    // earlier contents. The kick comes at 90 this time, since the default beat has no accent on
    // step 0.
    drum.BuildEventList(1, bar);
    EXPECT_EQ(bar.m_length, 96);
    const TimedList events = SeqTimes(bar);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], (Timed{0, W(0x90, 35, 90)}));
    EXPECT_EQ(events[1], (Timed{1, W(0x80, 35, 90)}));
    EXPECT_EQ(events[2], (Timed{12, W(0x90, 46, 90)}));
    EXPECT_EQ(drum.GetRowCount(), 17);
    EXPECT_STREQ(GetDrumRowCode(16), "CL");
    // Every row of every step at once still fits the bar.
    d.step_count[0] = 32;
    d.cells[0].fill(0xFFFFFFFFu);
    d.BuildEventList(0, bar);
    // Of the 32 bits set in a word, 16 rows have a note. A note-on and a note-off for each make 32
    // events per step, and 32 steps make 1024, the fullest bar this format can give.
    EXPECT_EQ(bar.Count(), 32 * 32);
}

using SeqDocument = SeqEnv;

TEST_F(SeqDocument, PatternAndBarChoicesAreHeldToTheirRanges) {
    CStepSeq2 seq;
    EXPECT_EQ(seq.GetPattern(), 1);
    // An index above the last pattern is held to 31, but -1 is kept as it is, because it means
    // that no pattern is chosen. The step fields then have nothing to edit and turn read-only,
    // while the pattern field stays editable so that the user can get out of that state.
    seq.SelectPattern(40);
    EXPECT_EQ(seq.GetPattern(), 31);
    seq.SelectPattern(-1);
    EXPECT_EQ(seq.GetPattern(), -1);
    EXPECT_EQ(seq.Field(SF_STEP_COUNT)->GetValueText(), "0");
    for (int field : {SF_STEP_NUM, SF_STEP_COUNT, SF_NOTE, SF_VELOCITY, SF_MODULATION, SF_SLIDE})
        EXPECT_FALSE(seq.Field(field)->IsEditable()) << field;
    EXPECT_TRUE(seq.Field(SF_PATTERN)->IsEditable());
    // The call must not fall through to some other pattern: pattern 3 still reads 16 steps below.
    seq.SetStepCount(8);  // no pattern: nothing
    seq.SelectPattern(3);
    EXPECT_TRUE(seq.Field(SF_NOTE)->IsEditable());
    EXPECT_EQ(seq.Field(SF_STEP_COUNT)->GetValueText(), "16");

    EXPECT_FALSE(seq.Field(SF_BAR)->IsEditable());
    // In song mode the current pattern follows from the bar: moving to a bar loads its chain
    // entry. That is why the bar field becomes editable here, and why SetBar also changes what
    // GetPattern returns.
    seq.SetBarMode(true);
    EXPECT_TRUE(seq.Field(SF_BAR)->IsEditable());
    seq.SetBar(150);
    EXPECT_EQ(seq.GetBar(), 99);
    seq.SetBar(-3);
    EXPECT_EQ(seq.GetBar(), 0);
    EXPECT_EQ(seq.GetPattern(), 1) << "bar 0's chain entry";
    // In song mode a choice goes into the chain at the current bar.
    seq.SelectPattern(7);
    EXPECT_EQ(seq.GetChainEntry(0), 7);
    // Bar 1 has had no choice made for it, so its chain entry is still -1. The 7 chosen just
    // before went into bar 0 alone.
    seq.SetBar(1);
    EXPECT_EQ(seq.GetPattern(), -1);
}

TEST_F(SeqDocument, StepCountsAndTheEditedStepStayInside) {
    CStepSeq2 seq;
    seq.SetStepNumber(10);
    EXPECT_EQ(seq.GetStepNumber(), 10);
    // Shortening the pattern pulls the edited step back to the last one left, from 10 to 3. With a
    // count of 0 there is no last step, and the number rests at 0 instead of going to -1.
    seq.SetStepCount(4);
    EXPECT_EQ(seq.GetStepNumber(), 3);
    seq.SetStepCount(99);
    EXPECT_EQ(seq.CurrentStepCount(), 32);
    seq.SetStepCount(-5);
    EXPECT_EQ(seq.CurrentStepCount(), 0);
    EXPECT_EQ(seq.GetStepNumber(), 0);
}

TEST_F(SeqDocument, CopyPatternDataCopiesCountsAndSteps) {
    CStepSeq2 seq;
    seq.SetStepCount(5);  // pattern 1
    seq.SetStep(1, 2, Step(70, true, 33, 12));
    // The arguments are the source, then the first and last target, both included. Pattern 7 is
    // read afterwards to show that the copy stops after 6.
    seq.CopyPatternData(1, 4, 6);
    for (int p : {4, 5, 6}) {
        EXPECT_EQ(seq.GetStepCountOf(p), 5);
        EXPECT_EQ(seq.GetStep(p, 2).note, 70);
        EXPECT_EQ(seq.GetStep(p, 2).slide, 1);
    }
    EXPECT_EQ(seq.GetStepCountOf(7), 16);
    CDrumSeq drum;
    // SetCell writes to the selected row, so the row has to be chosen first. Row 2 is bit 2, the
    // 0x4 looked for in the copies.
    drum.SelectRow(2);
    drum.SetCell(1, true);
    drum.CopyPatternData(1, 30, 40);  // held to the last pattern
    EXPECT_EQ(drum.GetCellWord(31, 1), drum.GetCellWord(1, 1));
    EXPECT_EQ(drum.GetCellWord(31, 1) & 0x4, 0x4u);
    // Pattern 29 lies just below the target range, and the default beat has nothing on step 1, so
    // the word there stays 0.
    EXPECT_EQ(drum.GetCellWord(29, 1), 0u);
}

TEST_F(SeqDocument, NoteNamesAreWrittenAndRead) {
    const struct {
        const char* text;
        int note;
    } reads[] = {{"c#4", 49}, {"  C5 ", 60}, {"H3", -1}, {"x", -1}, {"B10", 127}, {"C-1", -1}, {"a", 9}, {"", -1}};
    // A note is 12 times the octave plus the position from C: "c#4" is 4 * 12 + 1 = 49. A missing
    // octave counts as 0, so "a" is 9. "B10" would be 131 and is held to 127. Text that cannot be
    // read gives -1, the same value as a rest.
    for (const auto& r : reads) EXPECT_EQ(SeqParseNoteName(r.text), r.note) << r.text;
    EXPECT_EQ(SeqNoteName(60), "C5");
    EXPECT_EQ(SeqNoteName(49), "C#4");
    EXPECT_EQ(SeqNoteName(-1), "***");
    EXPECT_EQ(SeqNoteName(127), "G10");
}

TEST_F(SeqDocument, TheFieldsAnswerAsParameters) {
    CStepSeq2 seq;
    const struct {
        int field;
        const char* name;
        int datatype;
        const char* list;
    } fields[] = {{SF_BPM, "BPM", DT_DOUBLE, ""},
                  {SF_STEP_NUM, "StepNum", DT_ENUM, "range 0,99"},
                  {SF_STEP_COUNT, "StepCount", DT_ENUM, "range 1,32"},
                  {SF_BAR, "Bar", DT_ENUM, "range 0,99"},
                  {SF_PATTERN, "Pattern", DT_ENUM, "range -1,99"},
                  {SF_NOTE, "Note", DT_ENUM, "range -1,127"},
                  {SF_MODE, "Mode", DT_ENUM, "Patt Mode,Song Mode"},
                  {SF_BEAT, "Beat", DT_BOOL, ""},
                  {SF_SLIDE, "Slide", DT_BOOL, ""}};
    // Fields are looked up by their SF_ number, not by their place in the parameter list, which
    // has a different order. The list text is a hint of its own and not the limit that a setter
    // applies: the pattern range names 99, yet typing 40 further down gives 31.
    for (const auto& f : fields) {
        parameter_sequencer* p = seq.Field(f.field);
        ASSERT_NE(p, nullptr) << f.name;
        EXPECT_EQ(p->GetName(), f.name);
        EXPECT_EQ(p->GetHint(), f.name);
        EXPECT_EQ(p->GetDatatype(), f.datatype) << f.name;
        EXPECT_EQ(p->GetEnumList(), f.list) << f.name;
    }
    // The module's own parameters, in creation order after "Hint" and "Title".
    std::vector<std::string> names;
    for (generic_parameter* p : seq.GetParameters()) names.push_back(p->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Hint", "Title", "BPM", "StepCount", "Bar", "Pattern", "Mode", "Beat",
                                               "StepNum", "Note", "Velocity", "Modulation", "Slide"}));

    seq.Field(SF_BPM)->SetValueText("98.25");
    // The text is cut to one decimal, but the stored tempo keeps its precision. GetNormalised
    // returns the plain tempo here, not a fraction of 0 to 1.
    EXPECT_EQ(seq.Field(SF_BPM)->GetValueText(), "98.2");
    EXPECT_FLOAT_EQ(seq.Field(SF_BPM)->GetNormalised(), 98.25f);
    // A fraction is dropped, not rounded, so this selects step 2. The note, velocity, modulation
    // and slide fields that follow all act on that step of pattern 1, so this line has to come
    // before them.
    seq.Field(SF_STEP_NUM)->SetValueText("2.9");
    EXPECT_EQ(seq.GetStepNumber(), 2);
    seq.Field(SF_NOTE)->SetValueText("c#4");
    EXPECT_EQ(seq.GetStep(1, 2).note, 49);
    EXPECT_EQ(seq.Field(SF_NOTE)->GetValueText(), "C#4");
    seq.Field(SF_VELOCITY)->SetValueText("77");
    seq.Field(SF_MODULATION)->SetValueText("12.7");
    EXPECT_EQ(seq.GetStep(1, 2).velocity, 77);
    EXPECT_EQ(seq.Field(SF_MODULATION)->GetValueText(), "12");
    seq.Field(SF_SLIDE)->SetValueText("1");  // the text changes nothing
    EXPECT_EQ(seq.Field(SF_SLIDE)->GetValueText(), "0");
    // A slide changes through the value, not the text. A value of 0.9 counts as on and reads back
    // as exactly 1.0, since just the flag is stored.
    seq.Field(SF_SLIDE)->SetNormalised(0.9f);
    EXPECT_EQ(seq.Field(SF_SLIDE)->GetValueText(), "1");
    EXPECT_EQ(seq.Field(SF_SLIDE)->GetNormalised(), 1.0f);
    seq.Field(SF_STEP_COUNT)->SetValueText("4");
    EXPECT_EQ(seq.CurrentStepCount(), 4);
    seq.Field(SF_PATTERN)->SetValueText("40");
    EXPECT_EQ(seq.Field(SF_PATTERN)->GetValueText(), "31");
    seq.Field(SF_MODE)->SetValueText("1");
    EXPECT_TRUE(seq.GetBarMode());
    EXPECT_EQ(seq.Field(SF_MODE)->GetValueText(), "1");
    seq.Field(SF_BAR)->SetValueText("150");
    EXPECT_EQ(seq.Field(SF_BAR)->GetValueText(), "99");
    EXPECT_EQ(seq.Field(SF_BEAT)->GetValueText(), "");

    // Drum cells and row selectors.
    CDrumSeq drum;
    std::vector<parameter_sequencer*> cells, rows;
    for (generic_parameter* p : drum.GetParameters()) {
        // The list also holds parameters of other kinds, such as "Hint" and "Title", for which the
        // cast gives null. The cells and rows keep their creation order, so the index is the step
        // or row number.
        auto* s = dynamic_cast<parameter_sequencer*>(p);
        if (s && s->GetMode() == parameter_sequencer::MODE_DRUM_CELL) cells.push_back(s);
        if (s && s->GetMode() == parameter_sequencer::MODE_DRUM_ROW) rows.push_back(s);
    }
    ASSERT_EQ(cells.size(), 16u);
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(cells[0]->GetName(), "DB");
    EXPECT_EQ(rows[0]->GetName(), "BB");
    EXPECT_EQ(cells[0]->GetDatatype(), DT_DOUBLE);
    EXPECT_EQ(cells[0]->GetNormalised(), 1.0f) << "the kick on step 0";
    EXPECT_EQ(cells[1]->GetNormalised(), 0.0f);
    // A cell parameter shows one bit of its step: the one of the selected row. Choosing row 12
    // thus changes what all the cells read, and cells[2] now answers for bit 12 and no longer for
    // the kick.
    rows[12]->SetNormalised(0.0f);  // selects the row whatever the value
    EXPECT_EQ(drum.GetRow(), 12);
    EXPECT_EQ(rows[12]->GetNormalised(), 1.0f);
    EXPECT_EQ(cells[2]->GetNormalised(), 1.0f) << "the open hi-hat on step 2";
    cells[2]->SetNormalised(0.2f);
    // The default beat has 0x1000 alone on step 2, so switching that cell off leaves the whole
    // word at 0.
    EXPECT_EQ(drum.GetCellWord(1, 2), 0u);
    drum.SelectPattern(-1);
    // With no pattern there is no word to change. The write is dropped, and the cell reads 0
    // though it was just set to 1.
    cells[0]->SetNormalised(1.0f);  // no pattern: nothing
    EXPECT_EQ(cells[0]->GetNormalised(), 0.0f);
}

TEST_F(SeqDocument, EachFieldDescribesItsDefaultWidget) {
    CStepSeq2 seq;
    const struct {
        int field;
        int kind;
        const char* picture;
        int width_chars;
        bool latching;
        bool no_mouse;
    } fields[] = {
        {SF_BPM, DW_EDIT, "", 3, false, false},       {SF_STEP_NUM, DW_EDIT_SPIN, "", 2, false, false},
        {SF_STEP_COUNT, DW_EDIT, "", 3, false, false}, {SF_BAR, DW_EDIT_SPIN, "", 2, false, false},
        {SF_PATTERN, DW_EDIT_SPIN, "", 3, false, false}, {SF_NOTE, DW_EDIT, "", 3, false, false},
        {SF_VELOCITY, DW_EDIT, "", 3, false, false},   {SF_MODULATION, DW_EDIT, "", 3, false, false},
        {SF_MODE, DW_COMBO, "", 8, false, false},      {SF_BEAT, DW_BITMAP, "led", 0, false, true},
        {SF_SLIDE, DW_BITMAP, "button_sm", 0, true, false},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        // Beat and slide are both bitmaps but behave differently: the beat lamp is for display and
        // ignores the mouse, while the slide button latches and can be clicked.
        const default_widget_spec spec = seq.Field(f.field)->GetDefaultWidgetSpec();
        EXPECT_EQ(spec.kind, f.kind);
        EXPECT_EQ(spec.picture, f.picture);
        EXPECT_EQ(spec.width_chars, f.width_chars);
        EXPECT_EQ(spec.latching, f.latching);
        EXPECT_EQ(spec.no_mouse, f.no_mouse);
    }

    CDrumSeq drum;
    const parameter_sequencer* cell = nullptr;
    std::vector<parameter_sequencer*> rows;
    for (generic_parameter* p : drum.GetParameters()) {
        auto* s = dynamic_cast<parameter_sequencer*>(p);
        if (s && s->GetMode() == parameter_sequencer::MODE_DRUM_CELL && !cell) cell = s;
        if (s && s->GetMode() == parameter_sequencer::MODE_DRUM_ROW) rows.push_back(s);
    }
    // The checks below dereference the cell and index up to row 12, so the test has to end here if
    // the parameters were not found.
    ASSERT_TRUE(cell && rows.size() == 17u);
    const default_widget_spec c = const_cast<parameter_sequencer*>(cell)->GetDefaultWidgetSpec();
    EXPECT_EQ(c.kind, DW_BITMAP);
    EXPECT_EQ(c.picture, "button");
    EXPECT_TRUE(c.latching);
    // A row selector: a latching text button of the row's code, 10 x 10,
    // red 0xFF with green and blue 0x1E when on, black when off.
    const default_widget_spec r = rows[0]->GetDefaultWidgetSpec();
    EXPECT_EQ(r.kind, DW_TEXT_BUTTON);
    EXPECT_EQ(r.caption, "AC");  // GetDrumRowCode(0)
    EXPECT_EQ(r.rect[0], 0);
    EXPECT_EQ(r.rect[1], 0);
    EXPECT_EQ(r.rect[2], 10);
    EXPECT_EQ(r.rect[3], 10);
    // The colour has red in its lowest byte, so 0x1E1EFF is blue 0x1E, green 0x1E, red 0xFF.
    EXPECT_EQ(r.on_colour, 0x1E1EFFu);
    EXPECT_EQ(r.off_colour, 0u);
    EXPECT_TRUE(r.latching);
    EXPECT_EQ(rows[12]->GetDefaultWidgetSpec().caption, GetDrumRowCode(12));
}

// ---- stored records ---------------------------------------------------------------

template <class T>
std::unique_ptr<T> LoadSeq(const Bytes& bytes, int version = kCurrentFileVersion) {
    Archive reader(bytes, DocumentClasses());
    // The version must be set before the object is read, because the readers use it to decide
    // which fields are there.
    reader.SetFileVersion(version);
    std::unique_ptr<T> object(reader.ReadObject<T>());
    // Callers put this marker after the object. A reader that takes one field too many or too few
    // lands elsewhere in the bytes and misses it, so a wrong version gate shows up even when the
    // loaded values look right.
    EXPECT_EQ(reader.ReadInt32(), 0x5A5A5A5A) << "the record's end";
    return object;
}

// The module and control records as a file of `version` stores them: no
// plugs; no values (the sequencers keep none).
void WriteSeqControlPart(Archive& ar, const char* class_name, int version) {
    test::WriteNewClassTag(ar, class_name, 1);
    test::WriteCugRecordStart(ar, version, 44, "BI44");
    ar.WriteCount(0);
    test::WriteCugRecordEnd(ar, version, "Seq", 44, false, Rect{0, 0, 20, 20});
    // The place of the value list depends on the version. Before 19 it is an array of strings,
    // from 19 on a count of integers, and above 83 one more integer comes before that count. All
    // are written empty, but their sizes differ, so a wrong branch would shift the rest of the
    // record.
    if (version < 19) {
        ar.WriteStringArray({});
    } else {
        if (version > 83) ar.WriteInt32(0);
        ar.WriteInt32(0);
    }
    WriteRect(ar, Rect{1, 2, 3, 4});
    if (version > 60) ar.WriteString("");
}

void WritePattSeqPart(Archive& ar, int version, float bpm, bool song, const std::vector<int32_t>& chain,
                      int32_t pattern) {
    if (version < 18) ar.WriteBytes("sixteen bytes!!!", 16);
    ar.WriteInt32(32);
    // The tempo goes in as its raw bits, so infinities and a NaN reach the reader unchanged.
    ar.WriteUInt32(std::bit_cast<uint32_t>(bpm));
    ar.WriteInt32(song ? 1 : 0);
    ar.WriteInt32(static_cast<int32_t>(chain.size()));
    for (int32_t e : chain) ar.WriteInt32(e);
    // Files before version 25 do not store the current pattern. The argument is then ignored, and
    // loading is expected to give pattern 0.
    if (version >= 25) ar.WriteInt32(pattern);
}

using SeqRecords = SeqEnv;

Bytes StoreWithTrailer(Serializable* object) {
    // Writes at the current version and adds the marker that LoadSeq looks for. The object stays
    // with the caller.
    Archive writer;
    writer.WriteObject(object);
    writer.WriteInt32(0x5A5A5A5A);
    return writer.TakeBytes();
}

TEST_F(SeqRecords, CurrentRecordsRoundTrip) {
    CStepSeq2 seq;
    seq.SelectPattern(5);
    // The count goes to the current pattern, so pattern 5 has to be selected first. SetStep names
    // its pattern itself.
    seq.SetStepCount(3);
    seq.SetStep(5, 1, Step(61, true, 90, 40));
    seq.SetStepValue(133.5f);
    seq.SetBarMode(true);
    // Song mode is already on, so this writes the chain and leaves pattern 5's data alone. After
    // loading, the current pattern is 6 while the edited steps are still found in 5.
    seq.SelectPattern(6);  // chain entry 0
    auto loaded = LoadSeq<CStepSeq2>(StoreWithTrailer(&seq));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPattern(), 6);
    EXPECT_EQ(loaded->GetStepCountOf(5), 3);
    EXPECT_EQ(loaded->GetStep(5, 1).note, 61);
    EXPECT_EQ(loaded->GetStep(5, 1).velocity, 90);
    EXPECT_EQ(loaded->GetStep(5, 1).modulation, 40);
    EXPECT_EQ(loaded->GetStep(5, 1).slide, 1);
    EXPECT_EQ(loaded->GetBpm(), 133.5f);
    EXPECT_TRUE(loaded->GetBarMode());
    EXPECT_EQ(loaded->GetChainEntry(0), 6);
    EXPECT_EQ(loaded->GetChainEntry(1), -1);

    CDrumSeq drum;
    drum.SelectPattern(9);
    drum.SetStepCount(7);
    drum.SelectRow(16);
    drum.SetCell(6, true);
    auto drum_loaded = LoadSeq<CDrumSeq>(StoreWithTrailer(&drum));
    ASSERT_NE(drum_loaded, nullptr);
    EXPECT_EQ(drum_loaded->GetStepCountOf(9), 7);
    // The 0x1000 comes from the default beat, which has row 12 on step 6. Setting a cell adds its
    // own bit, here 1 << 16, and keeps the rest of the word.
    EXPECT_EQ(drum_loaded->GetCellWord(9, 6), 0x1000u | 1u << 16);
    EXPECT_EQ(drum_loaded->GetCellWord(3, 4), 0x6u) << "the default beat";

    // A plain pattern sequencer gets 16 steps per pattern.
    CPattSeq plain;
    auto plain_loaded = LoadSeq<CPattSeq>(StoreWithTrailer(&plain));
    ASSERT_NE(plain_loaded, nullptr);
    EXPECT_EQ(plain_loaded->GetStepCountOf(0), 16);
    EXPECT_EQ(plain_loaded->GetStepCountOf(31), 16);
}

TEST_F(SeqRecords, OlderPatternRecordsLoadAtEveryGate) {
    struct Case {
        int version;
        int32_t pattern;  // as read
    };
    // The versions stand in pairs on both sides of a gate: 17 and 18 for the sixteen leading
    // bytes, 24 and 25 for the stored pattern.
    for (const Case c : {Case{14, 0}, Case{17, 0}, Case{18, 0}, Case{24, 0}, Case{25, 4}, Case{kCurrentFileVersion, 4}}) {
        SCOPED_TRACE(c.version);
        Archive ar;
        WriteSeqControlPart(ar, "CPattSeq", c.version);
        WritePattSeqPart(ar, c.version, 90.0f, true, {3, 2, -1}, 4);
        ar.WriteInt32(0x5A5A5A5A);
        auto seq = LoadSeq<CPattSeq>(ar.TakeBytes(), c.version);
        ASSERT_NE(seq, nullptr);
        EXPECT_EQ(seq->GetBpm(), 90.0f);
        EXPECT_TRUE(seq->GetBarMode());
        EXPECT_EQ(seq->GetChainEntry(0), 3);
        EXPECT_EQ(seq->GetChainEntry(2), -1);
        // The stored 4 wins over the chain's first entry, 3, even with song mode on: loading does
        // not work the pattern out again from the bar.
        EXPECT_EQ(seq->GetPattern(), c.pattern);
    }
}

TEST_F(SeqRecords, OlderStepRecordsLoadWithAndWithoutSlides) {
    for (int version : {14, 22, 23, kCurrentFileVersion}) {
        SCOPED_TRACE(version);
        Archive ar;
        WriteSeqControlPart(ar, "CStepSeq2", version);
        WritePattSeqPart(ar, version, 120.0f, false, {1}, 2);
        for (int p = 0; p < 32; ++p) {
            // All 32 patterns write a count, and the empty ones are just that count. Steps in
            // pattern 2 alone make the reader pass empty patterns on both sides of it.
            const int count = p == 2 ? 2 : 0;
            ar.WriteInt32(count);
            for (int i = 0; i < count; ++i) {
                ar.WriteInt32(50 + i);  // note
                ar.WriteInt32(80);      // velocity
                ar.WriteInt32(3);       // modulation
                // This word is not the slide. It is 1 in all the versions, yet a file of version
                // 22 must load with slide 0, as the slide has a word of its own from 23 on.
                ar.WriteInt32(1);       // fourth value
                if (version >= 23) ar.WriteInt32(1);
                // Version 14 has one more word per step. The odd value would show up in the next
                // step's note if the reader did not skip it.
                if (version == 14) ar.WriteInt32(-7);
            }
        }
        ar.WriteInt32(0x5A5A5A5A);
        auto seq = LoadSeq<CStepSeq2>(ar.TakeBytes(), version);
        ASSERT_NE(seq, nullptr);
        EXPECT_EQ(seq->GetStepCountOf(2), 2);
        EXPECT_EQ(seq->GetStepCountOf(0), 0);
        EXPECT_EQ(seq->GetStep(2, 1).note, 51);
        EXPECT_EQ(seq->GetStep(2, 1).modulation, 3);
        EXPECT_EQ(seq->GetStep(2, 1).slide, version >= 23 ? 1 : 0);
    }
}

TEST_F(SeqRecords, TheOldStepSequencerLoadsItsPatternsTempoAndChain) {
    for (int version : {14, 40}) {
        SCOPED_TRACE(version);
        Archive ar;
        test::WriteNewClassTag(ar, "CStepSeq", 1);
        test::WriteCugRecordStart(ar, version, 44, "BI44");
        ar.WriteCount(0);
        test::WriteCugRecordEnd(ar, version, "Old", 44, false, Rect{0, 0, 20, 20});
        WriteRect(ar, Rect{10, 10, 100, 100});
        ar.WriteInt32(34);  // patterns: two beyond the 32 kept
        ar.WriteUInt32(std::bit_cast<uint32_t>(100.0f));
        for (int p = 0; p < 34; ++p) {
            // Pattern 0 has one step more than is kept, and pattern 33, itself beyond the limit,
            // has a step too. Both must be read and dropped, or the song mode and chain after them
            // would be read from the wrong place.
            const int count = p == 0 ? 33 : (p == 33 ? 1 : 0);
            ar.WriteInt32(count);
            for (int i = 0; i < count; ++i) {
                for (int32_t word : {60 + i % 10, 90, 5, 1}) ar.WriteInt32(word);
                if (version == 14) ar.WriteInt32(0);
            }
        }
        ar.WriteInt32(1);  // song mode
        ar.WriteInt32(101);
        for (int i = 0; i < 101; ++i) ar.WriteInt32(i % 3);
        ar.WriteInt32(0x5A5A5A5A);
        auto old = LoadSeq<CStepSeq>(ar.TakeBytes(), version);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->m_tempo, 100.0f);
        EXPECT_TRUE(old->m_song_mode);
        EXPECT_EQ(old->m_step_count[0], 32);
        // Step 31 holds 60 + 31 % 10 = 61. The dropped step 32 would have been 62, so the check
        // also shows that the extra step did not overwrite the last one kept.
        EXPECT_EQ(old->m_steps[0][31].note, 61);
        EXPECT_EQ(old->m_bar_chain[99], 0);
        EXPECT_EQ(old->m_bar_chain[2], 2);
    }
}

// A tempo out of the range the unit plays, stored or typed, is held to it
// where the document keeps it.
TEST_F(SeqRecords, TheTempoIsHeldToThePlayedRange) {
    struct Case {
        float bpm;
        float held;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Both ends are tried on the limit and beyond it. Infinities are ordered like other numbers
    // and go to the nearer end, 300 or 1.
    for (const Case c : {Case{1000.0f, 300.0f}, Case{300.0f, 300.0f}, Case{0.0f, 1.0f}, Case{-5.0f, 1.0f},
                         Case{1.0f, 1.0f}, Case{inf, 300.0f}, Case{-inf, 1.0f}}) {
        SCOPED_TRACE(c.bpm);
        Archive ar;
        WriteSeqControlPart(ar, "CPattSeq", kCurrentFileVersion);
        WritePattSeqPart(ar, kCurrentFileVersion, c.bpm, false, {0}, 0);
        ar.WriteInt32(0x5A5A5A5A);
        auto stored = LoadSeq<CPattSeq>(ar.TakeBytes());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetBpm(), c.held);

        if (std::isinf(c.bpm)) continue;  // no text types an infinity
        CStepSeq2 typed;
        // The second way in: typed text has to end at the same limit as a stored tempo.
        typed.Field(SF_BPM)->SetValueText(std::to_string(c.bpm));
        EXPECT_EQ(typed.GetBpm(), c.held);
    }
}

// Counts and the current pattern from a file are held to their ranges; a
// record that cannot be whole fails with a clear error.
TEST_F(SeqRecords, DamagedRecordsAreHeldOrRefused) {
    Archive ar;
    WriteSeqControlPart(ar, "CDrumSeq", kCurrentFileVersion);
    // The bits 0x7FC00000 are a NaN, which fails every ordered comparison and so needs its own
    // rule instead of a clamp: it becomes 120. Pattern 77 is held to 31.
    WritePattSeqPart(ar, kCurrentFileVersion, std::bit_cast<float>(0x7FC00000u), false, {1}, 77);
    for (int p = 0; p < 32; ++p) {
        // The last pattern claims 40 steps. The reader keeps 32 but must still consume all 40
        // words, or LoadSeq would not find its marker.
        const int count = p == 31 ? 40 : 1;
        ar.WriteInt32(count);
        for (int i = 0; i < count; ++i) ar.WriteUInt32(0x2);
    }
    ar.WriteInt32(0x5A5A5A5A);
    auto drum = LoadSeq<CDrumSeq>(ar.TakeBytes());
    ASSERT_NE(drum, nullptr);
    EXPECT_EQ(drum->GetPattern(), 31);
    EXPECT_EQ(drum->GetStepCountOf(31), 32);
    EXPECT_EQ(drum->GetBpm(), 120.0f) << "not a number reads as the default";
    MidiBar bar;
    drum->BuildEventList(31, bar);
    EXPECT_EQ(bar.m_length, 32 * 6);

    const struct {
        const char* what;
        int32_t chain_count;
        bool truncate;
    } bad[] = {{"a chain longer than the bytes", 0x7FFFFFFF, false},
               {"a negative chain count", -3, false},
               {"a cut record", 100, true}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        Archive w;
        WriteSeqControlPart(w, "CStepSeq2", kCurrentFileVersion);
        w.WriteInt32(32);
        w.WriteInt32(0);
        w.WriteInt32(0);
        // The fields are written by hand up to here so that the count can disagree with the ten
        // entries that follow. Ten entries are 40 bytes, far short of what 0x7FFFFFFF or 100 would
        // need.
        w.WriteInt32(b.chain_count);
        for (int i = 0; i < 10; ++i) w.WriteInt32(-1);
        Bytes bytes = w.TakeBytes();
        if (b.truncate) bytes.resize(bytes.size() - 3);
        Archive reader(bytes, DocumentClasses());
        // Only ArchiveException passes. An allocation failure from sizing the chain by the claimed
        // count would fail the test, so the count has to be checked against the data first.
        EXPECT_THROW(
            {
                std::unique_ptr<CStepSeq2> seq(reader.ReadObject<CStepSeq2>());
            },
            ArchiveException);
    }
}

TEST_F(SeqRecords, OldPatchSelectRecordsHoldAControl) {
    for (int version : {17, 18, 19, 49}) {
        SCOPED_TRACE(version);
        Archive ar;
        test::WriteNewClassTag(ar, "Ctl_PatchSel", 1);
        test::WriteCugRecordStart(ar, version, 15, "BI15");
        ar.WriteCount(0);
        test::WriteCugRecordEnd(ar, version, "Programs", 15, false, Rect{3, 4, 50, 60});
        // The same value 6 in its two stored forms: text before version 19, a count and an integer
        // from there on.
        if (version < 19) {
            ar.WriteStringArray({"6"});
        } else {
            ar.WriteInt32(1);
            ar.WriteInt32(6);
        }
        WriteRect(ar, Rect{1, 2, 3, 4});
        ar.WriteInt32(0x5A5A5A5A);
        auto module = LoadSeq<Ctl_PatchSel>(ar.TakeBytes(), version);
        ASSERT_NE(module, nullptr);
        ASSERT_NE(module->GetOldControl(), nullptr);
        // Version 18 is the one whose stored number comes out one higher, 7 for "6". Versions 17
        // and 19 are in the list to show that the shift applies on neither side of it.
        EXPECT_EQ(module->GetOldControl()->GetPatchInt(0), version == 18 ? 7 : 6);
        EXPECT_EQ(module->GetName(), "Programs");
        ASSERT_NE(module->GetType(), nullptr);
        EXPECT_EQ(module->GetType()->GetName(), "Patch Select");
        EXPECT_NE(module->FindPlugByName("MIDI Out"), nullptr);
    }
    // From version 50 the plain module record.
    std::unique_ptr<CDocOb> made(FindBuiltInType("Patch Select")->CreateDocObject());
    auto* fresh = dynamic_cast<Ctl_PatchSel*>(made.get());
    ASSERT_NE(fresh, nullptr);
    fresh->SetName("Now");
    auto loaded = LoadSeq<Ctl_PatchSel>(StoreWithTrailer(fresh));
    ASSERT_NE(loaded, nullptr);
    // A null control is how a current record differs from the older ones, which bring their
    // control along.
    EXPECT_EQ(loaded->GetOldControl(), nullptr);
    EXPECT_EQ(loaded->GetName(), "Now");
    EXPECT_EQ(loaded->PlugCount(), fresh->PlugCount());
}

}  // namespace
}  // namespace kv
