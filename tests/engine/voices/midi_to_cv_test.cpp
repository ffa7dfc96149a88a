// The MIDI-to-CV unit driven by real MIDI words through the master: pitch,
// gate, velocity, aftertouch, pitch bend, portamento, mono mode, channel
// filtering and the registered-parameter bend range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/voices/ug_midi_to_cv.h"
#include "tests/engine/graph/graph_units.h"
#include "tests/engine/voices/notes_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// The bend and glide tests turn seconds into sample counts with this rate, so it has to equal the
// rate the engine runs at; a sixtieth of a second is then 800 samples.
constexpr float kSampleRate = 48000.0f;

// MIDI script -> MIDI to CV -> a probe per voice recording gate (input 0),
// pitch (1), velocity (2) and aftertouch (3).
struct CvRig {
    // The values serve twice: as the probe's input pins when wiring, and as the input to ask for
    // in At() and StatesOf(). Reordering them changes both together.
    enum { GATE, PITCH, VELOCITY, AFTERTOUCH };

    // Units are added and wired here, before the test calls Start(). A test sets the unit's pins
    // or adds further units between the two.
    explicit CvRig(int polyphony = 4) : e(polyphony) {
        midi = e.Add<MidiScript>();
        cv = e.Add<ug_midi_to_cv>();
        probe = e.Add<VoiceProbe>();
        NotesEngine::Wire(midi, MidiScript::PN_MIDI_OUT, cv, ug_midi_to_cv::PN_MIDI_IN);
        NotesEngine::Wire(cv, ug_midi_to_cv::PN_GATE, probe, GATE);
        NotesEngine::Wire(cv, ug_midi_to_cv::PN_PITCH, probe, PITCH);
        NotesEngine::Wire(cv, ug_midi_to_cv::PN_VELOCITY, probe, VELOCITY);
        NotesEngine::Wire(cv, ug_midi_to_cv::PN_AFTERTOUCH, probe, AFTERTOUCH);
    }
    void Set(int pin, const std::string& text) { cv->GetPlug(pin)->SetValueFromText(text); }
    // The copy of the probe that belongs to one voice. The tests look it up after running the
    // engine, since each voice records its own signals.
    VoiceProbe* Probe(int voice) { return e.InVoice<VoiceProbe>(voice); }
    ug_midi_to_cv* Cv(int voice) { return e.InVoice<ug_midi_to_cv>(voice); }

    NotesEngine e;
    MidiScript* midi;
    ug_midi_to_cv* cv;
    VoiceProbe* probe;
};

using States = std::vector<std::pair<uint32_t, state_type>>;

// Expected pitches come from the unit's own function, so tests that use it check bends and glides
// relative to a key. The absolute scale is checked by the next test, which spells the numbers out.
float Pitch(int key) { return ug_midi_to_cv::KeyPitch(key); }

TEST(MidiToCv, KeyPitchIsOneHundredTwentiethPerSemitoneWithKey69AtHalf) {
    struct Case {
        int key;
        float pitch;
    };
    // Key 60 is 9 semitones below 69: 0.5 - 0.075 = 0.425. Key 81 is an octave above: 0.5 + 12/120
    // = 0.6. Keys 0 and 127 are the ends of the MIDI range, and key 0 gives a negative pitch,
    // -0.075.
    const Case cases[] = {{69, 0.5f},
                          {60, 0.5f - 9.0f / 120.0f},
                          {81, 0.6f},
                          {0, 0.5f - 69.0f / 120.0f},
                          {127, 0.5f + 58.0f / 120.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new rig per case, so the note lands on voice 0 again and the pitch starts from 0.
        CvRig rig;
        rig.e.Start();
        rig.midi->Send(100, NoteOnWord(0, c.key, 100));
        rig.e.RunTo(300);
        VoiceProbe* p = rig.Probe(0);
        EXPECT_EQ(p->At(CvRig::PITCH, 99), 0.0f);
        EXPECT_NEAR(p->At(CvRig::PITCH, 100), c.pitch, 1e-6f);
        // The check above allows rounding against the written-out value; this one demands the
        // exact float that this order of operations gives.
        EXPECT_EQ(p->At(CvRig::PITCH, 100), (c.key - 69) * 0.008333334f + 0.5f);
        EXPECT_EQ(p->At(CvRig::PITCH, 299), p->At(CvRig::PITCH, 100));
        // Nothing to glide: the pitch jumps, announced once at the note's time.
        EXPECT_EQ(p->StatesOf(CvRig::PITCH), (States{{0, ST_ONE_OFF}, {100, ST_ONE_OFF}}));
    }
}

// The gate stays low on samples 100 to 102 and rises at 103; the second note pulls it down for 200
// to 202; the note-off at 300 ends it. The velocity does not wait for the gate: it changes on the
// note's own sample.
TEST(MidiToCv, GateDropsForThreeSamplesAndVelocityIsScaled) {
    CvRig rig(1);  // one voice: the second note steals it
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 100));
    rig.midi->Send(200, NoteOnWord(0, 62, 127));
    rig.midi->Send(300, NoteOffWord(0, 62));
    rig.e.RunTo(400);
    VoiceProbe* p = rig.Probe(0);
    for (uint32_t t : {99u, 100u, 101u, 102u}) EXPECT_EQ(p->At(CvRig::GATE, t), 0.0f) << t;
    for (uint32_t t : {103u, 199u}) EXPECT_EQ(p->At(CvRig::GATE, t), 1.0f) << t;
    // The stolen voice's gate drops again for 3 samples on the new note.
    for (uint32_t t : {200u, 202u}) EXPECT_EQ(p->At(CvRig::GATE, t), 0.0f) << t;
    for (uint32_t t : {203u, 299u}) EXPECT_EQ(p->At(CvRig::GATE, t), 1.0f) << t;
    // Sample 303 is where a new note would have raised the gate again; after a note-off it has to
    // stay low.
    for (uint32_t t : {300u, 303u, 399u}) EXPECT_EQ(p->At(CvRig::GATE, t), 0.0f) << t;
    // There is no entry at 100: the gate was already 0, so holding it low for the first note
    // changes nothing. The other steps are announced once each.
    EXPECT_EQ(p->StatesOf(CvRig::GATE),
              (States{{0, ST_ONE_OFF}, {103, ST_ONE_OFF}, {200, ST_ONE_OFF}, {203, ST_ONE_OFF}, {300, ST_ONE_OFF}}));

    EXPECT_EQ(p->At(CvRig::VELOCITY, 99), 0.0f);
    // 100 / 127 = 0.787402.
    EXPECT_NEAR(p->At(CvRig::VELOCITY, 100), 0.787402f, 1e-6f);
    EXPECT_NEAR(p->At(CvRig::VELOCITY, 200), 1.0f, 1e-6f);
    // A note-off leaves the velocity as it is.
    EXPECT_NEAR(p->At(CvRig::VELOCITY, 399), 1.0f, 1e-6f);
    EXPECT_EQ(p->At(CvRig::PITCH, 250), Pitch(62));
}

TEST(MidiToCv, NoteOnWithVelocityZeroIsANoteOff) {
    CvRig rig;
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));
    rig.midi->Send(200, NoteOnWord(0, 60, 0));
    rig.e.RunTo(300);
    EXPECT_EQ(rig.Probe(0)->At(CvRig::GATE, 199), 1.0f);
    EXPECT_EQ(rig.Probe(0)->At(CvRig::GATE, 200), 0.0f);
    // A low gate alone would not show this: the voice itself must have been released too.
    EXPECT_FALSE(rig.e.GetVoice(0)->IsSounding());
}

TEST(MidiToCv, AftertouchRampsLinearlyOverFourSamples) {
    CvRig rig;
    // -1 accepts every channel, which lets the note and pressure on channel index 2 through.
    rig.Set(ug_midi_to_cv::PN_CHANNEL, "-1");
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(2, 60, 90));
    rig.midi->Send(200, PressureWord(2, 127));
    rig.midi->Send(210, PressureWord(3, 10));  // another channel: no instance played there
    rig.e.RunTo(300);
    VoiceProbe* p = rig.Probe(0);
    EXPECT_EQ(p->At(CvRig::AFTERTOUCH, 199), 0.0f);
    // Pressure 127 is full scale, 1.0, reached in four steps of 0.25. The first step is already
    // taken on the message's own sample, so the ramp ends at 203, not 204.
    EXPECT_FLOAT_EQ(p->At(CvRig::AFTERTOUCH, 200), 0.25f);
    EXPECT_FLOAT_EQ(p->At(CvRig::AFTERTOUCH, 201), 0.5f);
    EXPECT_FLOAT_EQ(p->At(CvRig::AFTERTOUCH, 202), 0.75f);
    EXPECT_EQ(p->At(CvRig::AFTERTOUCH, 203), 1.0f);
    // Had the pressure on the other channel reached this voice, the value would have moved away
    // from 1.0 after sample 210.
    EXPECT_EQ(p->At(CvRig::AFTERTOUCH, 299), 1.0f);
    EXPECT_EQ(p->StatesOf(CvRig::AFTERTOUCH), (States{{0, ST_ONE_OFF}, {200, ST_RUN}, {203, ST_STOP}}));
}

TEST(MidiToCv, PitchBendMovesToTheRangeInOneSixtiethSecondThenStops) {
    struct Case {
        const char* range;
        float semitones;
    };
    for (const Case& c : {Case{"12", 12.0f}, Case{"2", 2.0f}}) {
        SCOPED_TRACE(c.range);
        CvRig rig;
        rig.Set(ug_midi_to_cv::PN_BEND_RANGE, c.range);
        rig.e.Start();
        rig.midi->Send(100, NoteOnWord(0, 60, 90));
        rig.midi->Send(200, BendWord(0, 127, 127));
        rig.e.RunTo(1200);
        VoiceProbe* p = rig.Probe(0);
        // The largest 14-bit bend is 16383, which is 8191 above the centre of 8192, so full up
        // falls just short of 1. Full down is 8192 below it and gives exactly -1.
        const float bend = static_cast<float>(8191) / 8192.0f;
        const float target = c.semitones * bend / 120.0f;
        const int slew = static_cast<int>(kSampleRate * 0.016666668f);  // 800 samples
        // For a range of 12 the target is about 0.1, so each of the 800 steps is about 0.000125.
        const float step = target / (kSampleRate * 0.016666668f);
        EXPECT_NEAR(p->At(CvRig::PITCH, 200), Pitch(60) + step, 1e-6f);
        // Sample 200 already holds one step, so sample 200 + n holds n + 1 of them: half the bend
        // is reached at 599 and the whole of it at 999.
        EXPECT_NEAR(p->At(CvRig::PITCH, 200 + slew / 2 - 1), Pitch(60) + target / 2, 1e-5f);
        EXPECT_NEAR(p->At(CvRig::PITCH, 200 + slew - 1), Pitch(60) + target, 1e-5f);
        // Added steps gather rounding error, so up to sample 999 the checks are approximate. From
        // sample 1000 the pitch must be the exact target.
        EXPECT_EQ(p->At(CvRig::PITCH, 200 + slew), target + Pitch(60));
        EXPECT_EQ(p->At(CvRig::PITCH, 1199), target + Pitch(60));
        // The stop is announced at 1001, one sample after the exact value is in place.
        EXPECT_EQ(p->StatesOf(CvRig::PITCH),
                  (States{{0, ST_ONE_OFF}, {100, ST_ONE_OFF}, {200, ST_RUN}, {200u + slew + 1, ST_STOP}}));
    }
}

TEST(MidiToCv, BendToWhereThePitchIsStreamsNothing) {
    // A bend range of 0 (or a repeated bend value) moves nothing: "Pitch"
    // must not start a stream that nothing would ever end.
    CvRig rig;
    rig.Set(ug_midi_to_cv::PN_BEND_RANGE, "0");
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));
    rig.midi->Send(200, BendWord(0, 0, 127));
    rig.e.RunTo(1200);
    EXPECT_EQ(rig.Probe(0)->StatesOf(CvRig::PITCH), (States{{0, ST_ONE_OFF}, {100, ST_ONE_OFF}}));
    EXPECT_EQ(rig.Probe(0)->At(CvRig::PITCH, 1199), Pitch(60));
}

TEST(MidiToCv, BendHeldBeforeANoteStartsTheNoteBent) {
    CvRig rig;
    rig.e.Start();
    rig.midi->Send(50, BendWord(0, 0, 0));  // full down: -1
    rig.midi->Send(100, NoteOnWord(0, 60, 90));
    rig.e.RunTo(300);
    // The bend pin is left alone here, and the unit's own range of 12 semitones applies: 0.425 -
    // 0.1 = 0.325 from the note's first sample.
    EXPECT_EQ(rig.Probe(0)->At(CvRig::PITCH, 100), -12.0f / 120.0f + Pitch(60));
    // No entry at 50: a bend with no note playing leaves this voice's pitch untouched, and the
    // note then jumps straight to the bent pitch.
    EXPECT_EQ(rig.Probe(0)->StatesOf(CvRig::PITCH), (States{{0, ST_ONE_OFF}, {100, ST_ONE_OFF}}));
}

TEST(MidiToCv, BendReachesOnlyVoicesWhoseNoteWasOnItsChannel) {
    CvRig rig;
    rig.Set(ug_midi_to_cv::PN_CHANNEL, "-1");
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));  // voice 0
    rig.midi->Send(110, NoteOnWord(1, 64, 90));  // voice 3
    rig.midi->Send(200, BendWord(1, 127, 127));
    rig.e.RunTo(1200);
    EXPECT_EQ(rig.Probe(0)->At(CvRig::PITCH, 1199), Pitch(60));
    // Full up is 8191/8192 of 12 semitones, about 0.00001 below 0.1, which the tolerance covers.
    EXPECT_NEAR(rig.Probe(3)->At(CvRig::PITCH, 1199), Pitch(64) + 0.1f, 1e-4f);
}

TEST(MidiToCv, LegatoGlideTakesThePortamentoTimeWhateverTheInterval) {
    // "Portamento Time" 5 V: 2^(5 - 8.667) s.
    const float seconds = ug_midi_to_cv::GlideSeconds(0.5f);
    EXPECT_NEAR(seconds, std::exp2(5.0f - 8.666667f), 1e-5f);
    // 2^-3.667 s is about 0.0787 s, or 3780 samples.
    const int glide = static_cast<int>(seconds * kSampleRate + 0.5f);
    // Up, up an octave and down: the duration is the same for each, so the step size has to grow
    // with the interval.
    for (int interval : {4, 12, -7}) {
        SCOPED_TRACE(interval);
        CvRig rig;
        rig.Set(ug_midi_to_cv::PN_PORTAMENTO_TIME, "5");
        rig.e.Start();
        rig.midi->Send(100, NoteOnWord(0, 60, 90));  // nothing held: no glide
        rig.midi->Send(200, NoteOnWord(0, 60 + interval, 90));  // legato: voice 3 glides
        rig.e.RunTo(200 + glide + 400);
        VoiceProbe* first = rig.Probe(0);
        VoiceProbe* second = rig.Probe(3);
        EXPECT_EQ(first->At(CvRig::PITCH, 100), Pitch(60));
        const float from = Pitch(60);
        const float to = Pitch(60 + interval);
        const float step = (to - from) / (seconds * kSampleRate);
        EXPECT_NEAR(second->At(CvRig::PITCH, 200), from + step, 1e-6f);
        // As with the bend, sample 200 holds the first step, so sample 200 + 1890 holds 1891 of
        // them.
        const float halfway = from + (to - from) * static_cast<float>(glide / 2 + 1) / (seconds * kSampleRate);
        EXPECT_NEAR(second->At(CvRig::PITCH, 200 + glide / 2), halfway, 1e-4f);
        // The glide lasts a fractional number of samples, about 3779.76; two samples past the
        // rounded length the pitch must be exactly the key's.
        EXPECT_EQ(second->At(CvRig::PITCH, 200 + glide + 2), to);
        const States states = second->StatesOf(CvRig::PITCH);
        // Stops the test here if the count is wrong, because the next lines index the list.
        ASSERT_EQ(states.size(), 3u);
        EXPECT_EQ(states[1], (std::pair<uint32_t, state_type>{200, ST_RUN}));
        EXPECT_EQ(states[2].second, ST_STOP);
        EXPECT_NEAR(static_cast<double>(states[2].first), 200.0 + glide + 1, 1.0);
    }
}

// A "Portamento Time" that is NaN reads as 0 V and one beyond +-10 V as
// +-10 V: the legato glide is then sample for sample the glide of that value,
// and "Pitch" never streams NaN or infinity.
TEST(MidiToCv, PortamentoTimeOutsideTheRangeIsHeldToIt) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        float reads_as;
    };
    // Here 1.0 is 10 V. At -10 V the glide time is 2^-18.667 s, about 0.12 of a sample, so the
    // pitch jumps. 0 V does not follow that formula, which would give about 118 samples: it turns
    // the glide off.
    const Case cases[] = {{std::nanf(""), 0.0f}, {1e30f, 1.0f}, {inf, 1.0f}, {-1e30f, -1.0f}, {-inf, -1.0f}};
    // Plays the same legato pair with the given portamento level and returns voice 3's pitch from
    // the second note to the end of the recording. The level comes from a unit's output, so NaN
    // and infinity arrive at the pin as floats.
    auto record = [](float portamento) {
        CvRig rig;
        Level* level = rig.e.Add<Level>(portamento);
        NotesEngine::Wire(level, Level::PN_OUT, rig.cv, ug_midi_to_cv::PN_PORTAMENTO_TIME);
        rig.e.Start();
        rig.midi->Send(100, NoteOnWord(0, 60, 90));
        rig.midi->Send(200, NoteOnWord(0, 67, 90));  // legato: voice 3 glides
        rig.e.RunTo(Recording::kLength);
        std::vector<float> pitch;
        for (uint32_t t = 200; t < Recording::kLength; ++t) pitch.push_back(rig.Probe(3)->At(CvRig::PITCH, t));
        return pitch;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::vector<float> pitch = record(c.value);
        const std::vector<float> expected = record(c.reads_as);
        ASSERT_EQ(pitch.size(), expected.size());
        for (size_t i = 0; i < pitch.size(); ++i) {
            // Needed besides the comparison below: two equal infinities would pass that one.
            ASSERT_TRUE(std::isfinite(pitch[i])) << "at " << 200 + i;
            ASSERT_EQ(pitch[i], expected[i]) << "at " << 200 + i;
        }
        // 0 V: no glide; -10 V: a glide shorter than a sample; 10 V: 2.52 s.
        EXPECT_EQ(pitch.front() == Pitch(67), c.reads_as <= 0.0f);
    }
}

// The second note arrives while the first is held. With retrigger on, the gate drops for samples
// 400 to 402; with it off, the gate stays high throughout. Both cases must be high again at 403.
TEST(MidiToCv, MonoModePlaysEveryNoteOnVoiceZero) {
    struct Case {
        const char* retrigger;
        float gate_at_second_note;
    };
    for (const Case& c : {Case{"1", 0.0f}, Case{"0", 1.0f}}) {
        SCOPED_TRACE(c.retrigger);
        CvRig rig;
        rig.Set(ug_midi_to_cv::PN_MONO_MODE, "1");
        rig.Set(ug_midi_to_cv::PN_RETRIGGER, c.retrigger);
        rig.e.Start();
        rig.midi->Send(100, NoteOnWord(0, 60, 127));
        rig.midi->Send(400, NoteOnWord(0, 64, 0x40));  // legato
        rig.e.RunTo(800);
        VoiceProbe* p = rig.Probe(0);
        EXPECT_EQ(rig.e.GetVoice(0)->Key(), 64);
        for (int v = 1; v < rig.e.VoiceCount(); ++v) EXPECT_FALSE(rig.e.GetVoice(v)->IsSounding()) << v;
        EXPECT_EQ(p->At(CvRig::PITCH, 450), Pitch(64));
        EXPECT_EQ(p->At(CvRig::GATE, 400), c.gate_at_second_note);
        EXPECT_EQ(p->At(CvRig::GATE, 403), 1.0f);
        // The velocity glides in mono mode: (|change| + 1) x 60 samples.
        const float first = 127 * 0.007874016f;
        // The first note moves the velocity from 0 to 1.0: (1 + 1) x 60 = 120 samples, ending on
        // sample 219, well before the second note.
        const int first_ramp = static_cast<int>((first + 1.0f) * 60.0f);
        EXPECT_GT(p->At(CvRig::VELOCITY, 100), 0.0f);
        EXPECT_LT(p->At(CvRig::VELOCITY, 100 + first_ramp / 2), first);
        EXPECT_EQ(p->At(CvRig::VELOCITY, 100 + first_ramp - 1), first);
        const float second = 0x40 * 0.007874016f;
        // 64 scales to about 0.504, a change of 0.496: 1.496 x 60 = 89.76, cut to 89 samples. The
        // velocity is still above its target at 487 and exactly on it at 488.
        const int second_ramp = static_cast<int>((std::fabs(second - first) + 1.0f) * 60.0f);
        const float second_ramp_start = p->At(CvRig::VELOCITY, 399);
        EXPECT_EQ(second_ramp_start, first);
        EXPECT_GT(p->At(CvRig::VELOCITY, 400 + second_ramp - 2), second);
        EXPECT_EQ(p->At(CvRig::VELOCITY, 400 + second_ramp - 1), second);
    }
}

TEST(MidiToCv, ChannelFilterPassesOnlyItsChannel) {
    CvRig rig;
    rig.Set(ug_midi_to_cv::PN_CHANNEL, "1");  // MIDI channel 2
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));  // channel 1: not ours
    rig.midi->Send(110, 0xF8);                   // clock: passes the filter, means nothing
    rig.midi->Send(200, NoteOnWord(1, 62, 90));
    rig.e.RunTo(300);
    // Sample 150 lies between the two notes, so a leak of the first one would show here as a pitch
    // and a raised gate.
    EXPECT_EQ(rig.Probe(0)->At(CvRig::PITCH, 150), 0.0f);
    EXPECT_EQ(rig.Probe(0)->At(CvRig::GATE, 150), 0.0f);
    EXPECT_EQ(rig.Probe(0)->At(CvRig::PITCH, 200), Pitch(62));
    // The rejected note claimed no voice, so the accepted one gets voice 0.
    EXPECT_EQ(rig.e.GetVoice(0)->Key(), 62);
    for (int v = 1; v < rig.e.VoiceCount(); ++v) EXPECT_FALSE(rig.e.GetVoice(v)->IsSounding()) << v;
}

// Once the filter is on channel 3, the note-offs for channels 0 and 5 no longer pass it. The notes
// have to be released by the change itself, or they would sound on.
TEST(MidiToCv, ChangingTheChannelWhileNotesSoundReleasesThem) {
    CvRig rig;
    rig.Set(ug_midi_to_cv::PN_CHANNEL, "-1");
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));
    rig.midi->Send(120, NoteOnWord(5, 67, 90));
    rig.e.RunTo(288);
    // Both voices must be sounding first, otherwise their silence after the change would prove
    // nothing.
    ASSERT_TRUE(rig.e.GetVoice(0)->IsSounding());
    ASSERT_TRUE(rig.e.GetVoice(3)->IsSounding());
    rig.cv->GetPlug(ug_midi_to_cv::PN_CHANNEL)->SetValueFromText("3");  // from the GUI
    rig.e.RunTo(480);
    EXPECT_FALSE(rig.e.GetVoice(0)->IsSounding());
    EXPECT_FALSE(rig.e.GetVoice(3)->IsSounding());
    EXPECT_EQ(rig.Probe(0)->At(CvRig::GATE, 479), 0.0f);
    EXPECT_EQ(rig.Probe(3)->At(CvRig::GATE, 479), 0.0f);
    EXPECT_EQ(rig.cv->m_channel, 3);
}

TEST(MidiToCv, RegisteredParameterZeroSetsTheChannelsBendRange) {
    CvRig rig;
    rig.e.Start();
    auto at = [&](uint32_t t, int controller, int value) { rig.midi->Send(t, ControllerWord(0, controller, value)); };
    // Controllers 101 and 100 select the registered parameter by its two halves, and controller 6
    // then writes its value, here 12 semitones.
    at(10, 101, 0);
    at(11, 100, 0);
    at(12, 6, 12);
    rig.e.RunTo(20);
    // The pointer is fetched once and read again after later runs, so the table has to stay in
    // place while the engine runs.
    const ug_notesource::channel_info* table = rig.cv->ChannelTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0].m_bend_range, 12.0f);
    // The other channels keep their own range; this one still has 2 semitones.
    EXPECT_EQ(table[1].m_bend_range, 2.0f);
    at(30, 38, 64);
    rig.e.RunTo(40);
    // Controller 38 adds the fraction, in 128ths of a semitone: 12 + 64/128 = 12.5.
    EXPECT_EQ(table[0].m_bend_range, 12.5f);
    // A non-registered parameter: data entry no longer applies ...
    at(50, 99, 1);
    at(51, 6, 3);
    rig.e.RunTo(60);
    EXPECT_EQ(table[0].m_bend_range, 12.5f);
    // ... until registered parameter 0 is selected again by both halves.
    at(70, 101, 0);
    at(71, 6, 4);
    at(72, 100, 0);
    at(73, 6, 3);
    rig.e.RunTo(80);
    // Controller 6 replaces the whole semitones only; the half set earlier through controller 38
    // remains: 3 + 0.5.
    EXPECT_EQ(table[0].m_bend_range, 3.5f);
    // Every voice's clone shares the table.
    EXPECT_EQ(rig.Cv(2)->ChannelTable(), table);
}

TEST(MidiToCv, RetriggerOfAReleasedVoiceReachesItsEnvelopes) {
    CvRig rig(2);
    auto* envelope = rig.e.Add<EnvelopeStandIn>();
    // Wired before Start(), so each voice gets its own envelope fed by its own gate.
    NotesEngine::Wire(rig.cv, ug_midi_to_cv::PN_GATE, envelope, EnvelopeStandIn::PN_GATE);
    rig.e.Start();
    rig.midi->Send(100, NoteOnWord(0, 60, 90));  // voice 0
    rig.midi->Send(150, NoteOffWord(0, 60));
    rig.midi->Send(200, NoteOnWord(0, 62, 90));  // voice 1
    rig.midi->Send(300, NoteOnWord(0, 60, 90));  // voice 0 again, retriggered first
    rig.e.RunTo(400);
    EnvelopeStandIn* env0 = rig.e.InVoice<EnvelopeStandIn>(0);
    EnvelopeStandIn* env1 = rig.e.InVoice<EnvelopeStandIn>(1);
    // If both lookups gave the same object, the two checks on the lists below could not tell the
    // voices apart.
    ASSERT_NE(env0, env1);
    // Only the note at 300 is logged. The first notes on voices 0 and 1 are not retriggers, since
    // neither voice had played before.
    EXPECT_EQ(env0->m_retriggers, (std::vector<EnvelopeStandIn::Retrigger>{{300, 0, 60, 64}}));
    EXPECT_TRUE(env1->m_retriggers.empty());
    EXPECT_EQ(rig.e.GetVoice(0)->Key(), 60);
    EXPECT_TRUE(rig.e.GetVoice(0)->IsSounding());
}

}  // namespace
