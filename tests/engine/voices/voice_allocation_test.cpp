// Notes given voices end to end: MIDI words into the note source of a
// polyphonic container, the voice list choosing, each voice's own note
// source clone receiving its note. Every case checks which voice played
// which note, and the retriggers and releases the voices received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/voices/notes_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

struct Rig {
    explicit Rig(int polyphony, bool mono = false) : e(polyphony) {
        midi = e.Add<MidiScript>();
        source = e.Add<RecordingNoteSource>();
        NotesEngine::Wire(midi, MidiScript::PN_MIDI_OUT, source, ug_notesource::PN_MIDI_IN);
        source->GetPlug(ug_notesource::PN_CHANNEL)->SetValueFromText("-1");
        source->m_mono_mode = mono ? 1 : 0;
    }
    // What voice i's note source received, of one kind.
    std::vector<RecordingNoteSource::Entry> Log(int voice, char what) {
        std::vector<RecordingNoteSource::Entry> list;
        if (RecordingNoteSource* s = e.InVoice<RecordingNoteSource>(voice))
            for (const auto& entry : s->m_log)
                if (entry.what == what) list.push_back(entry);
        return list;
    }
    // The voice whose note source received a note-on of this key at this time; -1 none.
    int VoiceOf(uint32_t time, int key) {
        for (int v = 0; v < e.VoiceCount(); ++v)
            for (const auto& entry : Log(v, 'N'))
                if (entry.time == time && entry.b == key) return v;
        return -1;
    }
    void Suspend(int voice) {
        Voice* v = e.GetVoice(voice);
        ug_event* event = v->GetNoteSource()->NewEvent(e.Clock(), UET_SUSPEND);
        event->SetPointer(v);
        v->GetNoteSource()->AddEvent(event, true);
    }

    NotesEngine e;
    MidiScript* midi;
    RecordingNoteSource* source;
};

// A step of a case: a MIDI word at a time, or the voice monitor's request to
// put a voice to sleep (voice >= 0).
struct Step {
    uint32_t time;
    int32_t word;
    int sleep_voice = -1;
};
Step At(uint32_t time, int32_t word) { return {time, word}; }
Step Sleep(uint32_t time, int voice) { return {time, 0, voice}; }

struct Played {
    uint32_t time;
    int key;
    int voice;
};

struct AllocationCase {
    const char* name;
    int polyphony;
    bool mono;
    std::vector<Step> steps;
    std::vector<Played> expected;
};

TEST(VoiceAllocation, ChoosesVoicesByTheRule) {
    const AllocationCase cases[] = {
        {"fresh voices: voice 0, then the highest index among equal times; all sounding: the oldest note-on",
         4,
         false,
         {At(10, NoteOnWord(0, 60, 90)), At(20, NoteOnWord(0, 62, 90)), At(30, NoteOnWord(0, 64, 90)),
          At(40, NoteOnWord(0, 65, 90)), At(50, NoteOnWord(0, 67, 90)), At(60, NoteOnWord(0, 69, 90))},
         {{10, 60, 0}, {20, 62, 3}, {30, 64, 2}, {40, 65, 1}, {50, 67, 0}, {60, 69, 3}}},
        {"the voice released earliest",
         4,
         false,
         {At(10, NoteOnWord(0, 60, 90)), At(20, NoteOnWord(0, 62, 90)), At(30, NoteOnWord(0, 64, 90)),
          At(40, NoteOnWord(0, 65, 90)), At(100, NoteOffWord(0, 64)), At(200, NoteOffWord(0, 62)),
          At(300, NoteOnWord(0, 70, 90)), At(310, NoteOnWord(0, 71, 90))},
         {{10, 60, 0}, {20, 62, 3}, {30, 64, 2}, {40, 65, 1}, {300, 70, 2}, {310, 71, 3}}},
        {"sleeping voices count as released at time 0; the higher index first",
         4,
         false,
         {At(10, NoteOnWord(0, 60, 90)), At(20, NoteOnWord(0, 62, 90)), At(30, NoteOnWord(0, 64, 90)),
          At(40, NoteOnWord(0, 65, 90)), At(100, NoteOffWord(0, 62)), At(100, NoteOffWord(0, 65)),
          At(150, NoteOffWord(0, 64)), Sleep(200, 3), Sleep(200, 1), At(300, NoteOnWord(0, 70, 90)),
          At(310, NoteOnWord(0, 71, 90)), At(320, NoteOnWord(0, 72, 90))},
         {{10, 60, 0}, {20, 62, 3}, {30, 64, 2}, {40, 65, 1}, {300, 70, 3}, {310, 71, 1}, {320, 72, 2}}},
        {"mono mode: every note on voice 0",
         4,
         true,
         {At(10, NoteOnWord(0, 60, 90)), At(20, NoteOnWord(0, 62, 90)), At(30, NoteOffWord(0, 62)),
          At(40, NoteOnWord(3, 64, 90))},
         {{10, 60, 0}, {20, 62, 0}, {40, 64, 0}}},
        {"a single voice is stolen",
         1,
         false,
         {At(10, NoteOnWord(0, 60, 90)), At(20, NoteOnWord(0, 62, 90))},
         {{10, 60, 0}, {20, 62, 0}}},
    };
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.polyphony, c.mono);
        rig.e.Start();
        for (const Step& s : c.steps)
            if (s.sleep_voice < 0) rig.midi->Send(s.time, s.word);
        for (const Step& s : c.steps) {
            if (s.sleep_voice < 0) continue;
            rig.e.RunTo(s.time);
            rig.Suspend(s.sleep_voice);
        }
        rig.e.RunTo(1000);
        for (const Played& p : c.expected) EXPECT_EQ(rig.VoiceOf(p.time, p.key), p.voice) << "key " << p.key;
    }
}

TEST(VoiceAllocation, SleepingVoiceIsWokenByItsNextNote) {
    Rig rig(2);
    rig.e.Start();
    rig.midi->Send(10, NoteOnWord(0, 60, 90));
    rig.midi->Send(20, NoteOffWord(0, 60));
    rig.e.RunTo(100);
    rig.Suspend(0);
    rig.Suspend(1);
    rig.e.RunTo(200);
    EXPECT_TRUE(rig.e.GetVoice(0)->IsAsleep());
    EXPECT_TRUE(rig.e.GetVoice(1)->IsAsleep());
    // The note source keeps running while its voice sleeps.
    EXPECT_FALSE(rig.e.InVoice<RecordingNoteSource>(1)->IsSleeping());
    rig.midi->Send(300, NoteOnWord(0, 62, 90));
    rig.e.RunTo(400);
    EXPECT_EQ(rig.VoiceOf(300, 62), 1);
    EXPECT_FALSE(rig.e.GetVoice(1)->IsAsleep());
    EXPECT_TRUE(rig.e.GetVoice(0)->IsAsleep());
}

TEST(VoiceAllocation, ReleasedVoiceOfTheSameKeyIsRetriggeredOnce) {
    Rig rig(2);
    rig.e.Start();
    rig.midi->Send(10, NoteOnWord(0, 62, 90));   // voice 0
    rig.midi->Send(20, NoteOnWord(0, 60, 90));   // voice 1
    rig.midi->Send(30, NoteOffWord(0, 62));      // voice 0 released at 30
    rig.midi->Send(40, NoteOffWord(0, 60));      // voice 1 released at 40
    rig.midi->Send(50, NoteOnWord(0, 60, 100));  // voice 1 retriggered (now released at 50): voice 0 plays
    rig.midi->Send(60, NoteOffWord(0, 60));      // voice 0 released at 60
    rig.midi->Send(70, NoteOnWord(0, 60, 100));  // voice 0 retriggered; voice 1 not again; voice 1 plays
    rig.midi->Send(80, NoteOnWord(1, 60, 100));  // another channel: no retrigger
    rig.e.RunTo(200);
    EXPECT_EQ(rig.VoiceOf(50, 60), 0);
    EXPECT_EQ(rig.VoiceOf(70, 60), 1);
    const auto r0 = rig.Log(0, 'R');
    const auto r1 = rig.Log(1, 'R');
    ASSERT_EQ(r1.size(), 1u);
    EXPECT_EQ(r1[0].time, 50u);
    EXPECT_EQ(r1[0].b, 60);
    EXPECT_EQ(r1[0].c, 64);
    ASSERT_EQ(r0.size(), 1u);
    EXPECT_EQ(r0[0].time, 70u);
    EXPECT_EQ(r0[0].c, 64);
    EXPECT_EQ(rig.VoiceOf(80, 60), 0);
}

TEST(VoiceAllocation, VoiceAddedWhenPolyphonyGrewDuringPlay) {
    Rig rig(2);
    rig.e.Start();
    rig.midi->Send(10, NoteOnWord(0, 60, 90));
    rig.midi->Send(20, NoteOnWord(0, 62, 90));
    rig.e.RunTo(50);
    ASSERT_EQ(rig.e.VoiceCount(), 2);
    rig.e.root->m_polyphony = 3;
    rig.midi->Send(100, NoteOnWord(0, 64, 90));
    rig.e.RunTo(200);
    ASSERT_EQ(rig.e.VoiceCount(), 3);
    EXPECT_EQ(rig.VoiceOf(100, 64), 2);
    EXPECT_TRUE(rig.e.GetVoice(2)->IsOpen());
    // The new voice's note source reads no MIDI of its own but plays its notes.
    rig.midi->Send(300, NoteOffWord(0, 64));
    rig.e.RunTo(400);
    ASSERT_EQ(rig.Log(2, 'F').size(), 1u);
    EXPECT_EQ(rig.Log(2, 'F')[0].time, 300u);
}

TEST(VoiceAllocation, SustainPedalHoldsNotesUntilItIsReleased) {
    Rig rig(4);
    rig.e.Start();
    rig.midi->Send(5, ControllerWord(0, 64, 127));
    rig.midi->Send(10, NoteOnWord(0, 60, 90));
    rig.midi->Send(20, NoteOnWord(1, 62, 90));  // another channel: its pedal is up
    rig.midi->Send(30, NoteOffWord(0, 60));
    rig.midi->Send(31, NoteOffWord(1, 62));
    rig.midi->Send(32, NoteOffWord(0, 61));  // a key no voice sounds: nothing
    rig.e.RunTo(40);
    Voice* held = rig.e.GetVoice(0);
    EXPECT_TRUE(held->IsSounding());
    EXPECT_TRUE(held->IsHeld());
    EXPECT_TRUE(rig.Log(0, 'F').empty());
    EXPECT_FALSE(rig.e.GetVoice(3)->IsSounding());
    rig.midi->Send(50, ControllerWord(0, 64, 63));  // pedal up
    rig.e.RunTo(100);
    EXPECT_FALSE(held->IsSounding());
    EXPECT_FALSE(held->IsHeld());
    const auto off = rig.Log(0, 'F');
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].time, 50u);
    EXPECT_EQ(off[0].b, 60);
    EXPECT_EQ(off[0].c, 64);
}

TEST(VoiceAllocation, HoldPedalActsLikeSustain) {
    Rig rig(2);
    rig.e.Start();
    rig.midi->Send(5, ControllerWord(0, 69, 64));
    rig.midi->Send(10, NoteOnWord(0, 60, 90));
    rig.midi->Send(20, NoteOffWord(0, 60));
    rig.midi->Send(30, ControllerWord(0, 69, 0));
    rig.e.RunTo(25);
    EXPECT_TRUE(rig.e.GetVoice(0)->IsHeld());
    rig.e.RunTo(40);
    ASSERT_EQ(rig.Log(0, 'F').size(), 1u);
    EXPECT_EQ(rig.Log(0, 'F')[0].time, 30u);
}

TEST(VoiceAllocation, NoteOffUnderSustainForAKeyNoVoiceSoundsDoesNothing) {
    // The sustained note-off of a stolen key: no voice sounds it any more.
    Rig rig(1);
    rig.e.Start();
    rig.midi->Send(5, ControllerWord(0, 64, 127));
    rig.midi->Send(10, NoteOnWord(0, 60, 90));
    rig.midi->Send(20, NoteOnWord(0, 62, 90));  // steals the only voice
    rig.midi->Send(30, NoteOffWord(0, 60));
    rig.midi->Send(40, ControllerWord(0, 64, 0));
    rig.e.RunTo(100);
    // Key 62 was never released, so the pedal leaves it sounding.
    EXPECT_TRUE(rig.e.GetVoice(0)->IsSounding());
    EXPECT_FALSE(rig.e.GetVoice(0)->IsHeld());
    EXPECT_TRUE(rig.Log(0, 'F').empty());
}

TEST(VoiceAllocation, AllNotesOffReleasesEveryVoiceOfEveryChannel) {
    for (int controller : {120, 123}) {
        SCOPED_TRACE(controller);
        Rig rig(3);
        rig.e.Start();
        rig.midi->Send(10, NoteOnWord(0, 60, 90));
        rig.midi->Send(20, NoteOnWord(2, 64, 90));
        rig.midi->Send(30, ControllerWord(5, controller, 0));
        rig.e.RunTo(100);
        for (int v = 0; v < 3; ++v) {
            EXPECT_FALSE(rig.e.GetVoice(v)->IsSounding()) << v;
            const auto off = rig.Log(v, 'F');
            ASSERT_EQ(off.size(), 1u) << v;  // sounding or not
            EXPECT_EQ(off[0].time, 30u);
            EXPECT_EQ(off[0].b, -1);
        }
    }
}

TEST(VoiceAllocation, ProgramChangeReachesThePrimaryAndEveryClone) {
    Rig rig(3);
    rig.e.Start();
    rig.midi->Send(10, ProgramWord(4, 17));
    rig.e.RunTo(50);
    for (int v = 0; v < 3; ++v) {
        const auto p = rig.Log(v, 'P');
        ASSERT_EQ(p.size(), 1u) << v;
        EXPECT_EQ(p[0].a, 4);
        EXPECT_EQ(p[0].b, 17);
    }
}

TEST(VoiceAllocation, BankSelectOnChannelTenWithZeroIsBank128) {
    Rig rig(2);
    rig.e.Start();
    rig.midi->Send(10, ControllerWord(9, 0, 0));
    rig.midi->Send(11, ControllerWord(9, 0, 5));
    rig.midi->Send(12, ControllerWord(0, 0, 0));
    rig.e.RunTo(50);
    const auto b = rig.Log(0, 'B');
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].b, 128);
    EXPECT_EQ(b[1].b, 5);
    EXPECT_EQ(b[2].b, 0);
    EXPECT_TRUE(rig.Log(1, 'B').empty());  // the primary's alone
}

TEST(VoiceAllocation, PressureAndBendReachTheInstancesThatLastPlayedOnTheChannel) {
    Rig rig(3);
    rig.e.Start();
    rig.midi->Send(10, NoteOnWord(0, 60, 90));  // voice 0, channel 1
    rig.midi->Send(20, NoteOnWord(1, 62, 90));  // voice 2, channel 2
    rig.midi->Send(30, NoteOffWord(1, 62));     // released: still the channel of its last note
    // In later spans: an instance learns its note's channel when it runs.
    rig.midi->Send(140, PressureWord(1, 127));
    rig.midi->Send(150, BendWord(1, 0, 0x50));
    rig.e.RunTo(200);
    EXPECT_TRUE(rig.Log(0, 'A').empty());
    EXPECT_TRUE(rig.Log(1, 'A').empty());  // has not played: no channel yet
    ASSERT_EQ(rig.Log(2, 'A').size(), 1u);
    EXPECT_EQ(rig.Log(2, 'A')[0].x, 1.0f);
    EXPECT_EQ(rig.Log(2, 'A')[0].time, 140u);
    ASSERT_EQ(rig.Log(2, 'E').size(), 1u);
    EXPECT_EQ(rig.Log(2, 'E')[0].x, 0.25f);  // (0x50 - 64) x 128 / 8192
    EXPECT_EQ(rig.source->ChannelTable()[1].m_bend, 0.25f);
    EXPECT_TRUE(rig.Log(0, 'E').empty());
}

TEST(VoiceAllocation, SecondNoteSourceInOneContainerStopsTheEngine) {
    NotesEngine e(2);
    e.Add<RecordingNoteSource>();
    e.Add<RecordingNoteSource>();
    EXPECT_TRUE(e.master.IsStopping());
    e.app.Idle();
    const auto shown = e.app.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(" : You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. "
                            "Put each in it's own container."),
              std::string::npos);
}

}  // namespace
