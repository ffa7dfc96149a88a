// Voices that have gone quiet go to sleep; voices are combined into one
// shared signal. Driven in full sub-blocks (96 samples) through the master.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/voices/ug_midi_to_cv.h"
#include "engine/voices/ug_voice_combiner.h"
#include "engine/voices/ug_voice_monitor.h"
#include "tests/engine/voices/notes_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kSubBlock = 96;

// MIDI -> MIDI to CV -> (per voice) a unit chosen by the test -> voice
// combiner -> a shared sink.
struct MonitorRig {
    explicit MonitorRig(int polyphony) : e(polyphony, kSubBlock) {
        midi = e.Add<MidiScript>();
        cv = e.Add<ug_midi_to_cv>();
        combiner = e.Add<ug_voice_combiner>();
        sink = e.Add<SharedSink>();
        NotesEngine::Wire(midi, MidiScript::PN_MIDI_OUT, cv, ug_midi_to_cv::PN_MIDI_IN);
        NotesEngine::Wire(combiner, ug_voice_combiner::PN_OUT, sink, 0);
    }
    // "Pitch" through a probe into the combiner: at a note-off none of the
    // voice's outputs changes state.
    void PitchThroughProbe() {
        auto* probe = e.Add<VoiceProbe>();
        NotesEngine::Wire(cv, ug_midi_to_cv::PN_PITCH, probe, VoiceProbe::PN_IN0);
        NotesEngine::Wire(probe, VoiceProbe::PN_OUT, combiner, ug_voice_combiner::PN_IN);
    }
    // "Gate" through an envelope that streams until tail samples after the
    // note-off.
    EnvelopeStandIn* GateThroughEnvelope(int tail) {
        auto* envelope = e.Add<EnvelopeStandIn>();
        envelope->m_tail = tail;
        NotesEngine::Wire(cv, ug_midi_to_cv::PN_GATE, envelope, EnvelopeStandIn::PN_GATE);
        NotesEngine::Wire(envelope, EnvelopeStandIn::PN_OUT, combiner, ug_voice_combiner::PN_IN);
        return envelope;
    }
    void RunTo(uint32_t t) { e.RunTo(t, kSubBlock); }

    NotesEngine e;
    MidiScript* midi;
    ug_midi_to_cv* cv;
    ug_voice_combiner* combiner;
    SharedSink* sink;
};

TEST(VoiceMonitor, EachVoiceReachingSharedUnitsHasItsOwnMonitor) {
    MonitorRig rig(3);
    rig.PitchThroughProbe();
    rig.e.Start();
    for (int v = 0; v < 3; ++v) {
        ug_voice_monitor* monitor = rig.e.InVoice<ug_voice_monitor>(v);
        ASSERT_NE(monitor, nullptr) << v;
        EXPECT_EQ(monitor->WatchedVoice(), rig.e.GetVoice(v));
        EXPECT_EQ(monitor->m_sort_order, 0);
        EXPECT_TRUE(monitor->m_flags & UGF_POLYPHONIC);
    }
}

TEST(VoiceMonitor, ReleasedVoiceSleepsOneSubBlockAfterItsLastOutputStopped) {
    MonitorRig rig(2);
    EnvelopeStandIn* envelope = rig.GateThroughEnvelope(150);
    rig.e.Start();
    // Voices that never played sleep from the start.
    rig.RunTo(480);
    EXPECT_TRUE(rig.e.GetVoice(0)->IsAsleep());
    EXPECT_TRUE(rig.e.GetVoice(1)->IsAsleep());

    rig.midi->Send(960, NoteOnWord(0, 60, 90));
    rig.midi->Send(1920, NoteOffWord(0, 60));
    rig.RunTo(1920);
    ASSERT_FALSE(rig.e.GetVoice(0)->IsAsleep());
    EXPECT_FALSE(envelope->IsSleeping());
    // The envelope stops at 2070, inside the span [2016, 2112): the monitor
    // waits out that span and the next, then asks for sleep at 2208.
    rig.RunTo(2208);
    EXPECT_FALSE(rig.e.GetVoice(0)->IsAsleep());
    rig.RunTo(2208 + kSubBlock);
    EXPECT_TRUE(rig.e.GetVoice(0)->IsAsleep());
    EXPECT_TRUE(envelope->IsSleeping());
    EXPECT_TRUE(rig.e.InVoice<ug_voice_monitor>(0)->IsSleeping());
    // The note source stays awake for the next note, which wakes the voice.
    EXPECT_FALSE(rig.cv->IsSleeping());
    rig.midi->Send(2400, NoteOnWord(0, 62, 90));
    rig.RunTo(2496);
    // Of two sleeping voices the higher index plays; the other sleeps on.
    EXPECT_EQ(rig.e.GetVoice(1)->Key(), 62);
    EXPECT_FALSE(rig.e.GetVoice(1)->IsAsleep());
    EXPECT_TRUE(rig.e.GetVoice(0)->IsAsleep());
}

TEST(VoiceMonitor, NoteOffMustLieMoreThanThirtySamplesBeforeTheSpanEnd) {
    struct Case {
        uint32_t note_off;
        uint32_t suspend_at;  // end of the span whose check suspends the voice
    };
    const Case cases[] = {{2170, 2208}, {2177, 2208}, {2178, 2304}, {2200, 2304}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note_off);
        MonitorRig rig(2);
        rig.PitchThroughProbe();
        rig.e.Start();
        rig.midi->Send(960, NoteOnWord(0, 60, 90));
        rig.midi->Send(c.note_off, NoteOffWord(0, 60));
        rig.RunTo(c.suspend_at);
        EXPECT_FALSE(rig.e.GetVoice(0)->IsAsleep());
        rig.RunTo(c.suspend_at + kSubBlock);
        EXPECT_TRUE(rig.e.GetVoice(0)->IsAsleep());
    }
}

TEST(VoiceMonitor, HeldNoteKeepsItsVoiceAwake) {
    MonitorRig rig(2);
    rig.PitchThroughProbe();
    rig.e.Start();
    rig.midi->Send(900, ControllerWord(0, 64, 127));
    rig.midi->Send(960, NoteOnWord(0, 60, 90));
    rig.midi->Send(1000, NoteOffWord(0, 60));
    rig.RunTo(96 * 40);
    EXPECT_FALSE(rig.e.GetVoice(0)->IsAsleep());
    EXPECT_TRUE(rig.e.GetVoice(0)->IsHeld());
    rig.midi->Send(96 * 40, ControllerWord(0, 64, 0));
    rig.RunTo(96 * 43);
    EXPECT_TRUE(rig.e.GetVoice(0)->IsAsleep());
}

TEST(VoiceMonitor, VoiceFeedingOnlyDisplayUnitsHasNoMonitor) {
    MonitorRig rig(2);
    auto* probe = rig.e.Add<VoiceProbe>();
    auto* display = rig.e.Add<SharedSink>();
    display->m_flags |= UGF_DISPLAY;
    NotesEngine::Wire(rig.cv, ug_midi_to_cv::PN_PITCH, probe, VoiceProbe::PN_IN0);
    NotesEngine::Wire(probe, VoiceProbe::PN_OUT, display, 0);
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));
    rig.midi->Send(200, NoteOffWord(0, 60));
    rig.RunTo(96 * 20);
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(rig.e.InVoice<ug_voice_monitor>(v), nullptr) << v;
        EXPECT_FALSE(rig.e.GetVoice(v)->IsAsleep()) << v;
    }
    // The display still sees the voices, through a mixer.
    EXPECT_EQ(display->m_recorded.At(96 * 20 - 1), ug_midi_to_cv::KeyPitch(60));
}

TEST(VoiceCombiner, SumsTheVoicesIntoOneSharedSignal) {
    MonitorRig rig(3);
    rig.PitchThroughProbe();
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));
    rig.midi->Send(300, NoteOnWord(0, 64, 90));
    rig.midi->Send(500, NoteOnWord(0, 67, 90));
    rig.RunTo(700);
    const float p60 = ug_midi_to_cv::KeyPitch(60);
    const float p64 = ug_midi_to_cv::KeyPitch(64);
    const float p67 = ug_midi_to_cv::KeyPitch(67);
    EXPECT_EQ(rig.sink->m_recorded.At(99), 0.0f);
    EXPECT_EQ(rig.sink->m_recorded.At(100), p60);
    EXPECT_EQ(rig.sink->m_recorded.At(299), p60);
    EXPECT_EQ(rig.sink->m_recorded.At(300), p60 + p64);
    EXPECT_NEAR(rig.sink->m_recorded.At(500), p60 + p64 + p67, 1e-6f);
    EXPECT_NEAR(rig.sink->m_recorded.At(699), p60 + p64 + p67, 1e-6f);
    // The combiner is shared: one unit, in voice 0 only, not polyphonic.
    EXPECT_FALSE(rig.combiner->m_flags & UGF_POLYPHONIC);
    EXPECT_EQ(rig.e.InVoice<ug_voice_combiner>(1), nullptr);
}

}  // namespace
