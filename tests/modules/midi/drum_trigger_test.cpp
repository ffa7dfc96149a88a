// The drum trigger in a container built as sound start builds it: drum
// notes become per-drum triggers and velocities, each wired drum in a voice
// of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "modules/midi/ug_drum_trigger.h"
#include "tests/modules/midi/midi_units_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr uint32_t kHold = 960;  // 20 ms at 48 kHz

enum Row { KICK = 0, SNARE = 1, HI_HAT = 2, RIDE = 10, USER1 = 11, USER4 = 14 };

// MIDI script -> drum trigger; a probe per wired drum records its trigger
// (In0) and velocity (In1); the hi-hat's probe also "Hi Hat Decay" (In2).
struct DrumRig {
    explicit DrumRig(std::initializer_list<int> rows) : e(1) {
        midi = e.Add<MidiScript>();
        drums = e.Add<ug_drum_trigger>();
        NotesEngine::Wire(midi, MidiScript::PN_MIDI_OUT, drums, ug_drum_trigger::PN_MIDI_IN);
        for (int row : rows) {
            auto* probe = e.Add<VoiceProbe>();
            const int pin = ug_drum_trigger::kTriggerPin[row];
            NotesEngine::Wire(drums, pin, probe, 0);
            NotesEngine::Wire(drums, pin + 1, probe, 1);
            if (row == HI_HAT) NotesEngine::Wire(drums, ug_drum_trigger::PN_HI_HAT_DECAY, probe, 2);
            probes.push_back({row, probe});
        }
        // The pins' defaults, as the document gives them.
        const char* decay[] = {"5", "3.5", "2.5"};
        for (int i = 0; i < 3; ++i) drums->GetPlug(ug_drum_trigger::PN_OPEN_HH_DECAY + i)->SetValueFromText(decay[i]);
        const char* user[] = {"62", "64", "70", "37"};
        for (int i = 0; i < 4; ++i) drums->GetPlug(ug_drum_trigger::PN_USER1_NOTE + i)->SetValueFromText(user[i]);
    }
    VoiceProbe* Probe(int row) const {
        for (const auto& [r, p] : probes)
            if (r == row) return p;
        return nullptr;
    }
    float Trigger(int row, uint32_t t) const { return Probe(row)->At(0, t); }
    void Note(uint32_t t, int key, int velocity = 100) { midi->Send(t, NoteOnWord(9, key, velocity)); }
    void Off(uint32_t t, int key) { midi->Send(t, NoteOffWord(9, key)); }
    // The times at which the row's trigger rose (from 0 to 1).
    std::vector<uint32_t> Rises(int row, uint32_t to) const {
        std::vector<uint32_t> list;
        for (uint32_t t = 1; t < to; ++t)
            if (Trigger(row, t - 1) == 0.0f && Trigger(row, t) == 1.0f) list.push_back(t);
        return list;
    }
    NotesEngine e;
    MidiScript* midi;
    ug_drum_trigger* drums;
    std::vector<std::pair<int, VoiceProbe*>> probes;
};

TEST(DrumTrigger, OnlyTheWiredDrumPlaysInAVoiceOfItsOwn) {
    DrumRig rig({SNARE});
    rig.drums->GetPlug(ug_drum_trigger::PN_CHANNEL)->SetValueFromText("-1");
    rig.Note(100, 38);
    rig.Note(2000, 40);  // the other snare note
    rig.Note(4000, 35);  // kick: not wired
    rig.e.Start();
    EXPECT_EQ(rig.drums->RowVoice(SNARE), 1);
    EXPECT_EQ(rig.drums->RowVoice(KICK), -1);
    EXPECT_EQ(rig.e.VoiceCount(), 2);
    EXPECT_EQ(rig.e.InVoice<VoiceProbe>(1), rig.Probe(SNARE));
    rig.e.RunTo(6000);
    EXPECT_EQ(rig.Rises(SNARE, 6000), (std::vector<uint32_t>{103, 2003}));
    // Each hit first dips for three samples.
    EXPECT_EQ(rig.Trigger(SNARE, 2000), 0.0f);
    EXPECT_EQ(rig.Trigger(SNARE, 2002), 0.0f);
    EXPECT_EQ(rig.Trigger(SNARE, 5999), 1.0f);
}

TEST(DrumTrigger, WiredDrumsTakeVoicesInRowOrder) {
    DrumRig rig({RIDE, KICK});
    rig.drums->GetPlug(ug_drum_trigger::PN_CHANNEL)->SetValueFromText("9");
    rig.Note(100, 51);
    rig.Note(200, 36);
    rig.e.Start();
    EXPECT_EQ(rig.drums->RowVoice(KICK), 1);
    EXPECT_EQ(rig.drums->RowVoice(RIDE), 2);
    EXPECT_EQ(rig.e.InVoice<VoiceProbe>(1), rig.Probe(KICK));
    EXPECT_EQ(rig.e.InVoice<VoiceProbe>(2), rig.Probe(RIDE));
    rig.e.RunTo(1000);
    EXPECT_EQ(rig.Rises(RIDE, 1000), std::vector<uint32_t>{103});
    EXPECT_EQ(rig.Rises(KICK, 1000), std::vector<uint32_t>{203});
}

TEST(DrumTrigger, HiHatNotesSetTheDecayVoltage) {
    DrumRig rig({HI_HAT});
    rig.drums->GetPlug(ug_drum_trigger::PN_CHANNEL)->SetValueFromText("-1");
    rig.Note(100, 44);   // pedal: 3.5 V
    rig.Note(2000, 44);  // again: nothing new
    rig.Note(4000, 46);  // open: 5 V
    rig.e.Start();
    rig.e.RunTo(6000);
    VoiceProbe* p = rig.Probe(HI_HAT);
    EXPECT_EQ(rig.Rises(HI_HAT, 6000), (std::vector<uint32_t>{103, 2003, 4003}));
    EXPECT_EQ(p->At(2, 100), 0.35f);
    EXPECT_EQ(p->At(2, 3999), 0.35f);
    EXPECT_EQ(p->At(2, 4000), 0.5f);
    std::vector<uint32_t> decay_changes;
    for (const auto& [t, s] : p->StatesOf(2))
        if (t > 0) decay_changes.push_back(t);
    EXPECT_EQ(decay_changes, (std::vector<uint32_t>{100, 4000}));
}

TEST(DrumTrigger, UserNotesComeBeforeTheGeneralMidiNotes) {
    DrumRig rig({KICK, USER1, USER4});
    rig.drums->GetPlug(ug_drum_trigger::PN_CHANNEL)->SetValueFromText("-1");
    rig.drums->GetPlug(ug_drum_trigger::PN_USER1_NOTE)->SetValueFromText("36");
    rig.Note(100, 36);   // user 1, not the kick
    rig.Note(300, 37);   // user 4 by default
    rig.Note(500, 35);   // the kick
    rig.Note(700, 0);    // no user note: nothing (not user 1's slot)
    rig.Note(900, 3);
    rig.Note(1100, 58);  // not a drum
    rig.Note(1300, 127);
    rig.e.Start();
    rig.e.RunTo(3000);
    EXPECT_EQ(rig.Rises(USER1, 3000), std::vector<uint32_t>{103});
    EXPECT_EQ(rig.Rises(USER4, 3000), std::vector<uint32_t>{303});
    EXPECT_EQ(rig.Rises(KICK, 3000), std::vector<uint32_t>{503});
    EXPECT_EQ(rig.drums->NoteToIndex(0), -1);
    EXPECT_EQ(rig.drums->NoteToIndex(57), 49);
    EXPECT_EQ(rig.drums->NoteToIndex(58), -1);
    EXPECT_EQ(rig.drums->NoteToIndex(64), 1);  // user 2 by default
    EXPECT_EQ(rig.drums->NoteToIndex(62), -1);  // user 1 moved to 36
}

// The release lowers the trigger three samples after it, but never before
// the 20 ms hold; a newer hit keeps an older note's lowering from cutting it.
TEST(DrumTrigger, TheTriggerFallsAfterTheHoldOrTheRelease) {
    DrumRig rig({SNARE});
    rig.drums->GetPlug(ug_drum_trigger::PN_CHANNEL)->SetValueFromText("-1");
    rig.Note(100, 38);
    rig.Off(100 + 240, 38);  // 5 ms
    rig.Note(3000, 38);
    rig.Off(3000 + 1440, 38);  // 30 ms
    rig.Note(6000, 38);
    rig.Off(6100, 38);
    rig.Note(6480, 38);  // 10 ms after the first
    rig.e.Start();
    rig.e.RunTo(9000);
    EXPECT_EQ(rig.Trigger(SNARE, 100 + kHold - 1), 1.0f);
    for (uint32_t t = 100 + kHold; t < 3000; ++t) ASSERT_EQ(rig.Trigger(SNARE, t), 0.0f) << t;
    EXPECT_EQ(rig.Trigger(SNARE, 3000 + 1440 + 2), 1.0f);
    for (uint32_t t = 3000 + 1443; t < 6000; ++t) ASSERT_EQ(rig.Trigger(SNARE, t), 0.0f) << t;
    for (uint32_t t = 6483; t < 9000; ++t) ASSERT_EQ(rig.Trigger(SNARE, t), 1.0f) << t;
}

TEST(DrumTrigger, VelocityGlidesOverFourSamples) {
    DrumRig rig({SNARE});
    rig.drums->GetPlug(ug_drum_trigger::PN_CHANNEL)->SetValueFromText("-1");
    rig.Note(100, 38, 127);
    rig.Note(2000, 38, 0);  // a note-off
    rig.e.Start();
    rig.e.RunTo(3000);
    VoiceProbe* p = rig.Probe(SNARE);
    EXPECT_GT(p->At(1, 101), 0.0f);
    EXPECT_LT(p->At(1, 102), 1.0f);
    EXPECT_EQ(p->At(1, 103), 1.0f);
    EXPECT_EQ(p->At(1, 2500), 1.0f);
    EXPECT_EQ(rig.Trigger(SNARE, 2002), 1.0f);
    EXPECT_EQ(rig.Trigger(SNARE, 2003), 0.0f);
}

}  // namespace
