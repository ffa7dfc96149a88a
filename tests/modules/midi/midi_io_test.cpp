// MIDI In, MIDI Out and MIDI Filter run through the master: MIDI words in,
// stamped words out, each checked with the block it arrived in.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "modules/midi/ug_midi_filter.h"
#include "modules/midi/ug_midi_in.h"
#include "modules/midi/ug_midi_out.h"
#include "tests/modules/midi/midi_units_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

using Words = std::vector<std::pair<uint32_t, int32_t>>;

// Feeds stamped words to each unit and compares what leaves it with the expected times. Filter
// rows go through RunFilter, which builds a new engine for each row, so no state carries over, and
// returns time and word pairs. Tests that also care about the block of arrival read m_seen, whose
// third field is the first sample of that block. MIDI In has no script before it and is fed by Add
// between runs, while MIDI Out is judged by its input ring being empty.
struct FilterCase {
    const char* what;
    std::vector<std::pair<int, const char*>> limits;  // pin, value text
    Words in;
    Words out;
};

// Limits and words are all in place before Start, and pins a row does not name are left untouched.
// The run of 2000 samples reaches past the latest stamp in the table, 1500.
Words RunFilter(const FilterCase& c, uint32_t lookahead = 0) {
    NotesEngine e(1);
    auto* script = e.Add<MidiScript>();
    script->m_lookahead = lookahead;
    auto* filter = e.Add<ug_midi_filter>();
    auto* log = e.Add<MidiLog>();
    NotesEngine::Wire(script, MidiScript::PN_MIDI_OUT, filter, ug_midi_filter::PN_MIDI_IN);
    NotesEngine::Wire(filter, ug_midi_filter::PN_MIDI_OUT, log, 0);
    for (const auto& [pin, text] : c.limits) filter->GetPlug(pin)->SetValueFromText(text);
    for (const auto& [time, word] : c.in) script->Send(time, word);
    e.Start();
    e.RunTo(2000);
    return log->Words();
}

TEST(MidiFilter, PassesWhatItsLimitsAllowAtTheirOwnTimes) {
    // A system message has no channel: the low four bits of 0xF8 and 0xFF belong to the message
    // type. Read as a channel they would be 9 and 16, and the 2..2 limits would wrongly drop both.
    const int32_t clock = 0xF8;
    // Limits count channels from 1 while the words count from 0, so limit "2" passes NoteOnWord(1,
    // ...) and a high limit of "3" drops BendWord(3, ...). A note-off must meet the note limits,
    // as the dropped key 59 shows, but not the velocity limits. A note-on of velocity 0 is still
    // held to the velocity limits like other note-ons.
    const std::vector<FilterCase> cases = {
        {"channels 2..2 pass channel 2 and system messages only",
         {{ug_midi_filter::PN_CHANNEL_LO, "2"}, {ug_midi_filter::PN_CHANNEL_HI, "2"}},
         {{10, NoteOnWord(0, 60, 100)}, {11, NoteOnWord(1, 60, 100)}, {12, clock}, {13, ControllerWord(2, 7, 1)},
          {14, ControllerWord(1, 7, 1)}, {15, MidiWord(0xFF, 0, 0)}},
         {{11, NoteOnWord(1, 60, 100)}, {12, clock}, {14, ControllerWord(1, 7, 1)}, {15, 0xFF}}},
        {"velocity lo 1 drops a note-on of velocity 0 but passes 0x80",
         {{ug_midi_filter::PN_VELOCITY_LO, "1"}},
         {{20, NoteOnWord(0, 60, 0)}, {21, NoteOffWord(0, 60, 0)}, {22, NoteOnWord(0, 61, 1)}},
         {{21, NoteOffWord(0, 60, 0)}, {22, NoteOnWord(0, 61, 1)}}},
        {"a controller passes on its channel whatever the note and velocity limits",
         {{ug_midi_filter::PN_NOTE_LO, "60"}, {ug_midi_filter::PN_NOTE_HI, "60"},
          {ug_midi_filter::PN_VELOCITY_LO, "100"}, {ug_midi_filter::PN_VELOCITY_HI, "100"},
          {ug_midi_filter::PN_CHANNEL_HI, "3"}},
         {{5, ControllerWord(0, 7, 99)}, {6, NoteOnWord(0, 61, 100)}, {7, NoteOnWord(0, 60, 99)},
          {8, NoteOnWord(0, 60, 100)}, {9, NoteOffWord(0, 59)}, {9, NoteOffWord(0, 60)}, {10, BendWord(2, 0, 64)},
          {11, BendWord(3, 0, 64)}, {12, PressureWord(2, 5)}, {13, ProgramWord(15, 5)}},
         {{5, ControllerWord(0, 7, 99)}, {8, NoteOnWord(0, 60, 100)}, {9, NoteOffWord(0, 60)},
          {10, BendWord(2, 0, 64)}, {12, PressureWord(2, 5)}}},
        {"limits are inclusive at both ends",
         {{ug_midi_filter::PN_CHANNEL_LO, "16"}, {ug_midi_filter::PN_NOTE_LO, "127"},
          {ug_midi_filter::PN_VELOCITY_HI, "0"}},
         {{1, NoteOnWord(15, 127, 0)}, {2, NoteOnWord(15, 127, 1)}, {3, NoteOnWord(14, 127, 0)},
          {4, NoteOffWord(15, 127)}},
         {{1, NoteOnWord(15, 127, 0)}, {4, NoteOffWord(15, 127)}}},
        {"equal stamps keep their order; every offset of a block is kept",
         {},
         {{95, NoteOnWord(0, 1, 1)}, {95, NoteOnWord(0, 2, 1)}, {96, NoteOnWord(0, 3, 1)},
          {143, NoteOnWord(0, 4, 1)}, {1500, NoteOnWord(0, 5, 1)}},
         {{95, NoteOnWord(0, 1, 1)}, {95, NoteOnWord(0, 2, 1)}, {96, NoteOnWord(0, 3, 1)},
          {143, NoteOnWord(0, 4, 1)}, {1500, NoteOnWord(0, 5, 1)}}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunFilter(c), c.out);
    }
}

// A source that writes ahead hands the filter an entry of a later block;
// the filter keeps it, does not fall asleep on it, and passes it in its
// own block.
TEST(MidiFilter, AnEntryForALaterBlockLeavesInItsBlock) {
    NotesEngine e(1);
    auto* script = e.Add<MidiScript>();
    script->m_lookahead = 500;
    auto* filter = e.Add<ug_midi_filter>();
    auto* log = e.Add<MidiLog>();
    NotesEngine::Wire(script, MidiScript::PN_MIDI_OUT, filter, ug_midi_filter::PN_MIDI_IN);
    NotesEngine::Wire(filter, ug_midi_filter::PN_MIDI_OUT, log, 0);
    script->Send(10, NoteOnWord(0, 60, 90));
    script->Send(300, NoteOffWord(0, 60));
    e.Start();
    // Blocks of 64 samples put the first word in the block at 0 and the second, at 300, in a later
    // one, although the source may write up to 500 samples ahead.
    e.RunTo(1000, 64);
    // ASSERT, not EXPECT: the lines below index both entries and must not run if one is missing.
    ASSERT_EQ(log->m_seen.size(), 2u);
    EXPECT_EQ(log->m_seen[0], (MidiSeen{10, NoteOnWord(0, 60, 90), 0}));
    EXPECT_EQ(log->m_seen[1].time, 300u);
    EXPECT_EQ(log->m_seen[1].word, NoteOffWord(0, 60));
    // Read in the block that holds sample 300, not before.
    EXPECT_LE(log->m_seen[1].block, 300u);
    // Together the two bounds say block <= 300 < block + 64; with blocks at multiples of 64 that
    // is the block at 256.
    EXPECT_GT(log->m_seen[1].block + 64, 300u);
}

TEST(MidiIn, DropsActiveSensingRaisesEarlyStampsAndHoldsLateOnes) {
    NotesEngine e(1);
    auto* in = e.Add<ug_midi_in>();
    auto* log = e.Add<MidiLog>();
    NotesEngine::Wire(in, ug_midi_in::PN_MIDI_DATA, log, 0);
    e.Start();
    e.RunTo(128, 64);  // the unit has gone idle with nothing queued
    // The next block covers 128 to 191. Stamp 100 is already past and is raised to 128, 150 keeps
    // its place, and 400 waits for the block at 384. Add must also wake the idle unit, or nothing
    // would reach the log.
    EXPECT_TRUE(in->Add({100, 0, NoteOnWord(0, 60, 90)}));   // before the block
    EXPECT_TRUE(in->Add({130, 0, 0xFE}));                    // active sensing
    EXPECT_TRUE(in->Add({150, 0, ControllerWord(3, 1, 2)}));
    EXPECT_TRUE(in->Add({400, 0, NoteOffWord(0, 60)}));      // a later block
    e.RunTo(192, 64);
    const std::vector<MidiSeen> first = {{128, NoteOnWord(0, 60, 90), 128}, {150, ControllerWord(3, 1, 2), 128}};
    // Comparing the whole log also proves that 0xFE was dropped and that the entry for 400 has not
    // left early.
    EXPECT_EQ(log->m_seen, first);
    e.RunTo(1000, 64);
    ASSERT_EQ(log->m_seen.size(), 3u);
    EXPECT_EQ(log->m_seen[2], (MidiSeen{400, NoteOffWord(0, 60), 384}));
}

TEST(MidiIn, AFullQueueRefusesFurtherEntries) {
    NotesEngine e(1);
    auto* in = e.Add<ug_midi_in>();
    e.Start();
    int taken = 0;
    // No block runs after Start, so nothing drains the queue while it fills. Add reports a refusal
    // by returning false, and the count stops one short of the capacity.
    for (int i = 0; i < 1000; ++i) taken += in->Add({10, 0, NoteOnWord(0, 60, 1)}) ? 1 : 0;
    EXPECT_EQ(taken, UMidiBuffer::kDefaultCapacity - 1);
}

TEST(MidiOut, DrainsItsInputEveryBlock) {
    NotesEngine e(1);
    auto* script = e.Add<MidiScript>();
    auto* out = e.Add<ug_midi_out>();
    NotesEngine::Wire(script, MidiScript::PN_MIDI_OUT, out, ug_midi_out::PN_MIDI_IN);
    // More messages than a ring holds, spread over many blocks.
    for (uint32_t t = 0; t < 4000; t += 3) script->Send(t, ControllerWord(0, 1, int(t % 128)));
    e.Start();
    // The 1334 messages come 21 or 22 to a block, and the last, at 3999, falls inside the final
    // block ending at 4096. Checking after every block catches a backlog at once, where a single
    // check at the end could miss one that had cleared.
    for (uint32_t t = 64; t <= 4096; t += 64) {
        e.RunTo(t, 64);
        ASSERT_TRUE(out->m_midi_in.IsEmpty()) << "at " << t;
    }
}

}  // namespace
