// The choice of a voice for a note, retrigger, sustain, all-notes-off, the
// polyphony limit and voice times across the wrap of the sample clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graph/ug_container.h"
#include "tests/engine/graph/graph_units.h"
#include "tests/engine/support/container_engine.h"

namespace kv::test {
namespace {

// A voiced container: MIDI feed -> note source -> relay -> shared probe.
struct PolyRig {
    explicit PolyRig(int16_t polyphony, int host_block = 64) : engine(host_block) {
        engine.root->m_polyphony = polyphony;
        feed = engine.Add<MidiScript>();
        ns = engine.Add<KeyNoteSource>();
        relay = engine.Add<Relay>();
        probe = engine.Add<Probe>();
        ug_base::Connect(feed->GetPlug(0), ns->GetPlug(KeyNoteSource::PN_MIDI_IN));
        ug_base::Connect(ns->GetPlug(KeyNoteSource::PN_KEY), relay->GetPlug(Relay::PN_IN));
        ug_base::Connect(relay->GetPlug(Relay::PN_OUT), probe->GetPlug(Probe::PN_IN));
        engine.Build();
        engine.Start();
    }
    ug_container& Voices() { return *engine.root; }
    KeyNoteSource* SourceOf(int voice) {
        return static_cast<KeyNoteSource*>(Voices().GetVoice(voice)->GetNoteSource());
    }

    ContainerEngine engine;
    MidiScript* feed;
    KeyNoteSource* ns;
    Relay* relay;
    Probe* probe;
};

// One step of a case: a call on the voice list and the index it answers,
// or a check of a voice's state.
struct Step {
    char op;  // 'n' note-on, 'm' mono note-on, 'f' note-off, 's' suspend voice
              // 'h' hold (pedal down), 'p' pedal up, 'R' retriggered?, 'T' note-off time, 'S' sounding?
    uint32_t time;
    int32_t key;     // the voice for 's', 'R', 'T', 'S'
    int32_t expect;  // voice index answered; for 'R'/'S' 0 or 1
};

struct Case {
    const char* name;
    int16_t polyphony;
    std::vector<Step> steps;
};

void RunCase(const Case& tc) {
    SCOPED_TRACE(tc.name);
    PolyRig rig(tc.polyphony);
    ug_container& voices = rig.Voices();
    int index = 0;
    for (const Step& s : tc.steps) {
        SCOPED_TRACE(index++);
        switch (s.op) {
            case 'n': EXPECT_EQ(voices.NoteOn(s.time, 0, s.key, 100), s.expect); break;
            case 'm': EXPECT_EQ(voices.NoteOn(s.time, 0, s.key, 100, 0), s.expect); break;
            case 'f': EXPECT_EQ(voices.NoteOff(s.time, 0, s.key, 0), s.expect); break;
            case 's': voices.GetVoice(s.key)->Suspend(); break;
            case 'h': voices.HoldNote(s.time, 0, s.key); break;
            case 'p': voices.ReleaseHeldNotes(s.time, 0); break;
            case 'R': EXPECT_EQ(voices.GetVoice(s.key)->IsRetriggered(), s.expect != 0); break;
            case 'S': EXPECT_EQ(voices.GetVoice(s.key)->IsSounding(), s.expect != 0); break;
            case 'T': EXPECT_EQ(voices.GetVoice(s.key)->NoteOffTime(), s.time); break;
            default: FAIL() << "unknown step";
        }
    }
}

// Four notes at 10, 20, 30, 40 on keys 60..63 fill voices 0, 3, 2, 1.
std::vector<Step> FourNotes() {
    return {{'n', 10, 60, 0}, {'n', 20, 61, 3}, {'n', 30, 62, 2}, {'n', 40, 63, 1}};
}

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST(VoiceAllocation, TableOfCases) {
    const Case cases[] = {
        {"fresh voices from the highest index, then the oldest note is stolen", 4,
         Then(FourNotes(), {{'n', 50, 67, 0}})},
        {"the voice released earliest", 4,
         Then(FourNotes(), {{'f', 100, 62, 2}, {'f', 200, 61, 3}, {'n', 300, 70, 2}})},
        // Voice 0 is neither the oldest note-on nor the last voice: only the
        // rule "released earliest" picks it over stealing voice 3.
        {"a released voice 0 is reused rather than a sounding voice stolen", 4,
         Then(FourNotes(), {{'n', 50, 67, 0}, {'f', 60, 67, 0}, {'n', 70, 71, 0}, {'S', 0, 3, 1}})},
        {"equal release times: the highest index", 4,
         Then(FourNotes(), {{'f', 100, 60, 0}, {'f', 100, 62, 2}, {'n', 200, 70, 2}})},
        {"sleeping voices count as released at 0: the higher index of two", 4,
         Then(FourNotes(), {{'f', 100, 60, 0}, {'f', 110, 61, 3}, {'f', 120, 62, 2}, {'s', 0, 0, 0}, {'s', 0, 2, 0},
                            {'n', 300, 70, 2}})},
        {"same key: the released voice is retriggered, an earlier release plays", 4,
         Then(FourNotes(), {{'f', 50, 61, 3}, {'f', 100, 60, 0}, {'n', 300, 60, 3}, {'R', 0, 0, 1},
                            {'T', 300, 0, 0}, {'S', 0, 0, 0}})},
        {"a retriggered voice is not retriggered again", 4,
         Then(FourNotes(), {{'f', 50, 61, 3}, {'f', 100, 60, 0}, {'n', 200, 60, 3}, {'T', 200, 0, 0},
                            {'n', 300, 60, 0}, {'T', 200, 0, 0}, {'R', 0, 0, 0}})},
        {"a sleeping voice of the same key is retriggered too", 4,
         Then(FourNotes(), {{'f', 100, 60, 0}, {'s', 0, 0, 0}, {'f', 150, 61, 3}, {'n', 300, 60, 3},
                            {'R', 0, 0, 1}, {'T', 300, 0, 0}})},
        {"mono mode: every note to voice 0", 4, {{'m', 10, 60, 0}, {'m', 20, 62, 0}, {'m', 30, 64, 0}}},
        {"a note-off for a key no voice sounds", 4, Then(FourNotes(), {{'f', 50, 99, -1}, {'S', 0, 0, 1}})},
        {"all notes off (key -1) releases every voice", 4,
         Then(FourNotes(), {{'f', 50, 60, 0}, {'f', 70, -1, 0}, {'T', 70, 0, 0}, {'T', 70, 1, 0}, {'S', 0, 2, 0}})},
        {"held notes sound until the pedal goes up", 4,
         Then(FourNotes(), {{'h', 50, 60, 0}, {'S', 0, 0, 1}, {'f', 55, 60, -1}, {'p', 60, 0, 0}, {'S', 0, 0, 0},
                            {'T', 60, 0, 0}, {'S', 0, 3, 1}})},
        {"holding a key no voice sounds holds nothing", 2,
         {{'n', 10, 60, 0}, {'h', 20, 61, 0}, {'p', 30, 0, 0}, {'S', 0, 0, 1}}},
        // Voice times across 2^31: a release at 0x7FFFFFF0 is earlier than
        // one at 0x80000010, and a note-off at 0x7FFFFFFF is a release.
        {"releases on both sides of 2^31", 3,
         {{'n', 0x7FFFFF00u, 60, 0}, {'n', 0x7FFFFF10u, 61, 2}, {'n', 0x7FFFFF20u, 62, 1},
          {'f', 0x7FFFFFF0u, 60, 0}, {'f', 0x80000010u, 61, 2}, {'n', 0x80000100u, 70, 0}}},
        {"note-ons on both sides of 2^31", 3,
         {{'n', 0x7FFFFFF0u, 60, 0}, {'n', 0x80000010u, 61, 2}, {'n', 0x80000020u, 62, 1},
          {'n', 0x80000030u, 63, 0}}},
        {"a note-off at 0x7FFFFFFF", 3,
         {{'n', 100, 60, 0}, {'f', 0x7FFFFFFFu, 60, 0}, {'S', 0, 0, 0}, {'f', 0x80000000u, 60, -1}}},
        {"releases across 2^32", 3,
         {{'n', 0xFFFFFF00u, 60, 0}, {'n', 0xFFFFFF10u, 61, 2}, {'n', 0xFFFFFF20u, 62, 1},
          {'f', 0xFFFFFFF0u, 60, 0}, {'f', 0x10u, 61, 2}, {'n', 0x100u, 70, 0}}},
    };
    for (const Case& tc : cases) RunCase(tc);
}

// Each unit finds its own voice through its voice number; the units of the
// voices that are awake identify themselves, voice by voice, and a sleeping
// voice's units stay silent.
TEST(VoiceAllocation, UnitsFindTheirVoiceAndAwakeVoicesIdentifyThemselves) {
    PolyRig rig(3);
    ug_container& voices = rig.Voices();
    ASSERT_EQ(voices.VoiceCount(), 3);
    for (int v = 0; v < 3; ++v)
        for (ug_base* unit : voices.GetVoice(v)->Units()) {
            EXPECT_EQ(unit->m_voice_num, v);
            EXPECT_EQ(unit->GetVoice(), voices.GetVoice(v));
        }
    ug_base loose;
    EXPECT_EQ(loose.GetVoice(), nullptr);

    voices.GetVoice(1)->Suspend();
    ASSERT_TRUE(voices.GetVoice(1)->IsAsleep());
    voices.DebugIdentifyAwake();
    rig.engine.app.Idle();
    const std::vector<std::string> shown = rig.engine.app.Shown();
    std::vector<std::string> expected;
    for (int v : {0, 2})
        for (ug_base* unit : voices.GetVoice(v)->Units())
            expected.push_back(unit->GetModuleName() + " : voice " + std::to_string(v));
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i].starts_with(expected[i] + ", ")) << shown[i];
}

TEST(VoiceAllocation, ReleasedLongerThanIsWrapSafe) {
    Voice v(1);
    EXPECT_TRUE(v.ReleasedLongerThan(0, 30)) << "never played";
    v.NoteOn(0x7FFFFFF0u, 0, 60, 100);
    EXPECT_FALSE(v.ReleasedLongerThan(0x90000000u, 30)) << "sounding";
    v.NoteOff(0x7FFFFFFFu, 0, 60, 0);
    EXPECT_FALSE(v.ReleasedLongerThan(0x7FFFFFFFu + 30u, 30));
    EXPECT_TRUE(v.ReleasedLongerThan(0x7FFFFFFFu + 31u, 30));
    v.NoteOn(0xFFFFFFF0u, 0, 61, 100);
    v.NoteOff(0xFFFFFFF8u, 0, 61, 0);
    EXPECT_TRUE(v.ReleasedLongerThan(0x20u, 30));
    EXPECT_FALSE(v.ReleasedLongerThan(0x10u, 30));
    EXPECT_FALSE(v.ReleasedLongerThan(0xFFFFFFF0u, 30)) << "a release after now";
}

TEST(VoiceAllocation, PolyphonyIsClampedWhereTheVoiceListReadsIt) {
    const struct {
        int16_t setting;
        int32_t voices;
    } cases[] = {{30000, 200}, {201, 200}, {200, 200}, {6, 6}, {1, 1}, {0, 1}, {-3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ContainerEngine engine;
        engine.root->m_polyphony = c.setting;
        EXPECT_EQ(engine.root->Polyphony(), c.voices);
        auto* ns = engine.Add<KeyNoteSource>();
        auto* probe = engine.Add<Probe>();
        ug_base::Connect(ns->GetPlug(KeyNoteSource::PN_KEY), probe->GetPlug(0));
        engine.Build();
        EXPECT_EQ(engine.root->VoiceCount(), c.voices);
    }
}

TEST(VoiceAllocation, PolyphonyFromTheDocumentValue) {
    ContainerEngine engine;
    // The first plug: the spare pin makes none.
    UPlug* setting = engine.root->GetPlug(0);
    ASSERT_EQ(setting->m_variable, &engine.root->m_polyphony);
    setting->SetValueFromText("30000");
    EXPECT_EQ(engine.root->m_polyphony, 30000);
    EXPECT_EQ(engine.root->Polyphony(), 200);
}

TEST(VoiceAllocation, RetriggerAndNotesArriveAtTheVoicesNoteSources) {
    PolyRig rig(2);
    rig.feed->Send(10, MidiWord(0x90, 60, 100));
    rig.feed->Send(20, MidiWord(0x80, 60, 0));
    rig.feed->Send(30, MidiWord(0x90, 60, 90));
    rig.engine.Run(64);
    using note = KeyNoteSource::note;
    EXPECT_EQ(rig.SourceOf(0)->m_notes,
              (std::vector<note>{{'n', 10, 0, 60, 100}, {'f', 20, 0, 60, 0}, {'r', 30, 0, 60, 64}}));
    // Voice 1 has not played: it counts as released before voice 0.
    EXPECT_EQ(rig.SourceOf(1)->m_notes, (std::vector<note>{{'n', 30, 0, 60, 90}}));
}

TEST(VoiceAllocation, SustainPedalHoldsAndReleasesThroughMidi) {
    PolyRig rig(4);
    rig.feed->Send(10, MidiWord(0x90, 60, 100));
    rig.feed->Send(20, MidiWord(0xB0, 64, 127));
    rig.feed->Send(30, MidiWord(0x80, 60, 0));
    // A note-off under the pedal for a key no voice sounds does nothing.
    rig.feed->Send(35, MidiWord(0x80, 72, 0));
    rig.engine.Run(40);
    ug_container& voices = rig.Voices();
    EXPECT_TRUE(voices.GetVoice(0)->IsSounding());
    EXPECT_TRUE(voices.GetVoice(0)->IsHeld());
    rig.feed->Send(50, MidiWord(0xB0, 64, 0));
    rig.engine.Run(24);
    EXPECT_FALSE(voices.GetVoice(0)->IsSounding());
    using note = KeyNoteSource::note;
    EXPECT_EQ(rig.SourceOf(0)->m_notes, (std::vector<note>{{'n', 10, 0, 60, 100}, {'f', 50, 0, 60, 64}}));
    ASSERT_EQ(rig.probe->m_samples.size(), 64u);
    EXPECT_FLOAT_EQ(rig.probe->m_samples[49], 0.060f);
    EXPECT_EQ(rig.probe->m_samples[50], 0.0f);
}

TEST(VoiceAllocation, AVoiceIsAddedDuringPlayWhenPolyphonyGrew) {
    PolyRig rig(2);
    ug_container& voices = rig.Voices();
    ASSERT_EQ(voices.VoiceCount(), 2);
    rig.feed->Send(10, MidiWord(0x90, 60, 100));
    rig.feed->Send(20, MidiWord(0x90, 62, 100));
    rig.engine.Run(64);
    voices.m_polyphony = 3;
    rig.feed->Send(70, MidiWord(0x90, 64, 100));
    rig.engine.Run(64);
    ASSERT_EQ(voices.VoiceCount(), 3);
    const Voice* added = voices.GetVoice(2);
    EXPECT_TRUE(added->IsOpen());
    EXPECT_TRUE(added->IsSounding());
    using note = KeyNoteSource::note;
    EXPECT_EQ(rig.SourceOf(2)->m_notes, (std::vector<note>{{'n', 70, 0, 64, 100}}));
    for (ug_base* u : added->Units()) EXPECT_TRUE(u->m_flags & UGF_OPEN);
    // Its voice reaches the shared probe through the mixer.
    EXPECT_FLOAT_EQ(rig.probe->m_samples.back(), 0.060f + 0.062f + 0.064f);
}

}  // namespace
}  // namespace kv::test
