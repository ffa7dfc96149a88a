// Trigger to MIDI: gate edges, static or streaming, become notes stamped at
// the edge's sample, with key and velocity read there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/uplug.h"
#include "modules/midi/ug_cv_midi.h"
#include "tests/modules/midi/midi_units_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

using Words = std::vector<std::pair<uint32_t, int32_t>>;

// A gate: static levels switched at given times (each change announced as
// a one-off at its sample), or a stream read from a table by clock time.
class GateSource : public ug_base {
public:
    enum { PN_OUT };
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        m_flags |= UGF_NEVER_SLEEP;
        SET_PROCESS(&GateSource::Write);
        ug_base::Open();
        for (size_t i = 0; i < m_steps.size(); ++i)
            AddEvent(NewEvent(m_steps[i].first, UET_UI_NOTIFY, 10, static_cast<int32_t>(i)));
        GetPlug(PN_OUT)->TransmitState(m_clock, m_stream.empty() ? ST_ONE_OFF : ST_RUN);
    }
    void OnUiNotify(int32_t code, int32_t value) override {
        if (code != 10) return ug_base::OnUiNotify(code, value);
        m_level = m_steps[static_cast<size_t>(value)].second;
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_ONE_OFF);
    }
    void Write(int offset, int n) {
        for (int i = 0; i < n; ++i) {
            const uint32_t t = m_clock + static_cast<uint32_t>(i);
            m_out[offset + i] = m_stream.empty() ? m_level : t < m_stream.size() ? m_stream[t] : 0.0f;
        }
    }

    std::vector<std::pair<uint32_t, float>> m_steps;  // static mode
    std::vector<float> m_stream;                      // stream mode when not empty
    float m_level = 0.0f;
    float* m_out = nullptr;
};

struct CvMidiRig {
    CvMidiRig() : e(1) {
        gate = e.Add<GateSource>();
        unit = e.Add<ug_cv_midi>();
        log = e.Add<MidiLog>();
        NotesEngine::Wire(gate, GateSource::PN_OUT, unit, ug_cv_midi::PN_GATE);
        NotesEngine::Wire(unit, ug_cv_midi::PN_MIDI_DATA, log, 0);
        // The pins' defaults, as the document gives them.
        Set(ug_cv_midi::PN_PITCH, "5");
        Set(ug_cv_midi::PN_VELOCITY, "5");
    }
    void Set(int pin, const char* text) { unit->GetPlug(pin)->SetValueFromText(text); }
    NotesEngine e;
    GateSource* gate;
    ug_cv_midi* unit;
    MidiLog* log;
};

TEST(TriggerToMidi, AStaticGateStepSendsTheNoteAndItsRelease) {
    CvMidiRig rig;
    rig.gate->m_steps = {{100, 1.0f}, {300, 0.0f}};
    rig.e.Start();
    rig.e.RunTo(1000);
    const Words expected = {{100, 0x3F4590}, {300, 0x404580}};
    EXPECT_EQ(rig.log->Words(), expected);
}

TEST(TriggerToMidi, KeysAndVelocitiesFromTheirVoltages) {
    struct Case {
        const char* pitch;
        const char* velocity;
        const char* channel;
        int32_t note_on;
    };
    const Case cases[] = {
        {"5", "0", "0", 0x014590},    // velocity 0 V: 1
        {"5", "10", "0", 0x7F4590},   // 10 V: 127
        {"10", "5", "0", 0x3F7F90},   // key 129 sent as 127
        {"0", "5", "0", 0x3F0990},    // key 9
        {"5", "5", "-1", 0x3F4590},   // "All": channel 1
        {"5", "5", "15", 0x3F459F},   // "16"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pitch) + " " + c.velocity + " " + c.channel);
        CvMidiRig rig;
        rig.Set(ug_cv_midi::PN_PITCH, c.pitch);
        rig.Set(ug_cv_midi::PN_VELOCITY, c.velocity);
        rig.Set(ug_cv_midi::PN_CHANNEL, c.channel);
        rig.gate->m_steps = {{50, 0.5f}};
        rig.e.Start();
        rig.e.RunTo(200);
        EXPECT_EQ(rig.log->Words(), (Words{{50, c.note_on}}));
    }
}

TEST(TriggerToMidi, KeyAndVelocityRules) {
    // 1 V per octave rounds to the nearest key; 1 V per kHz truncates.
    EXPECT_EQ(ug_cv_midi::KeyFor(5.0f, 0), 69);
    EXPECT_EQ(ug_cv_midi::KeyFor(5.0f + 0.49f / 12.0f, 0), 69);
    EXPECT_EQ(ug_cv_midi::KeyFor(5.0f + 0.51f / 12.0f, 0), 70);
    EXPECT_EQ(ug_cv_midi::KeyFor(-20.0f, 0), 0);
    EXPECT_EQ(ug_cv_midi::KeyFor(0.5f, 1), 71);     // 500 Hz: 71.2
    EXPECT_EQ(ug_cv_midi::KeyFor(0.4375f, 1), 68);  // 437.5 Hz: 68.9
    EXPECT_EQ(ug_cv_midi::KeyFor(0.0f, 1), 0);
    EXPECT_EQ(ug_cv_midi::KeyFor(-1.0f, 1), 0);
    EXPECT_EQ(ug_cv_midi::KeyFor(100.0f, 1), 127);
    // A pitch that is no number plays the key of 0 V.
    for (const float odd : {std::nanf(""), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
        for (const int16_t scale : {int16_t{0}, int16_t{1}}) {
            SCOPED_TRACE(std::to_string(odd) + " scale " + std::to_string(scale));
            EXPECT_EQ(ug_cv_midi::KeyFor(odd, scale), ug_cv_midi::KeyFor(0.0f, scale));
        }
    EXPECT_EQ(ug_cv_midi::KeyFor(0.0f, 0), 9);
    EXPECT_EQ(ug_cv_midi::VelocityFor(0.5f), 63);
    EXPECT_EQ(ug_cv_midi::VelocityFor(-1.0f), 1);
    EXPECT_EQ(ug_cv_midi::VelocityFor(2.0f), 127);
}

// A gate of exactly 0 is low; two edges inside one sub-block give two
// messages at their own samples; a stream that is high from its first
// sample sends the note at once.
TEST(TriggerToMidi, AStreamingGateSendsEveryEdgeAtItsSample) {
    CvMidiRig rig;
    std::vector<float> wave(400, 0.0f);
    for (int t = 0; t < 3; ++t) wave[static_cast<size_t>(t)] = 0.2f;
    for (int t = 70; t < 73; ++t) wave[static_cast<size_t>(t)] = 1e-6f;
    wave[200] = 1.0f;
    rig.gate->m_stream = wave;
    rig.e.Start();
    rig.e.RunTo(500, 96);
    const Words expected = {{0, 0x3F4590}, {3, 0x404580}, {70, 0x3F4590}, {73, 0x404580},
                            {200, 0x3F4590}, {201, 0x404580}};
    EXPECT_EQ(rig.log->Words(), expected);
}

// The release goes to the key and channel of the note it ends, whatever
// "Channel" and "Pitch" say at the fall.
TEST(TriggerToMidi, TheReleaseKeepsTheNoteOnsChannel) {
    CvMidiRig rig;
    rig.Set(ug_cv_midi::PN_CHANNEL, "2");
    rig.gate->m_steps = {{100, 1.0f}, {1000, 0.0f}};
    rig.e.Start();
    rig.e.RunTo(400);
    rig.Set(ug_cv_midi::PN_CHANNEL, "9");
    rig.Set(ug_cv_midi::PN_PITCH, "7");
    rig.e.RunTo(1200);
    const Words expected = {{100, 0x3F4592}, {1000, 0x404582}};
    EXPECT_EQ(rig.log->Words(), expected);
}

}  // namespace
