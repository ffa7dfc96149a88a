// The classic module libraries built here (ramplet, rediru, arpeggiator,
// detune, unison) as the engine meets them: loaded from disk through their
// module type, bound, opened and run through the engine master in
// sub-blocks of odd sizes, with their outputs recorded and measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/registry/module_info.h"
#include "tests/engine/support/test_engine.h"
#include "tests/plugins/host/host_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

// One sample of `height` at clock `at`, 0 elsewhere (a streaming output).
class ClickSource : public TestUnit {
public:
    ClickSource(uint32_t at, float height = 1.0f) : m_at(at), m_height(height) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(0)->GetSamplePtr();
        SET_PROCESS(&ClickSource::ProcessClick);
        ug_base::Open();
        GetPlug(0)->TransmitState(m_clock, ST_RUN);
    }
    void ProcessClick(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_clock + uint32_t(i) == m_at ? m_height : 0.0f;
    }
    uint32_t m_at;
    float m_height;
    float* m_out = nullptr;
};

struct MidiSeen {
    uint32_t time;
    int32_t word;
    bool operator==(const MidiSeen&) const = default;
};

// Records the MIDI it receives, with the time each message takes effect.
class MidiRecorder : public TestUnit {
public:
    MidiRecorder() {
        UseOwnProcessBlock();
        m_sort_order = 100;  // after the units it listens to
    }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
    }
    void SetupPlugs() override { CreateAllBuffers(); }
    void Open() override {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        ug_base::Open();
    }
    void ProcessBlock(int sample_frames) override {
        QueueMidiEvents(GetPlug(0)->GetMidiReader(), -1, 0);
        ug_base::ProcessBlock(sample_frames);
    }
    void HandleEvent(ug_event* e) override {
        if (e->m_type == UET_MIDI)
            m_seen.push_back({e->m_time, e->m_value1});
        else
            ug_base::HandleEvent(e);
    }
    std::vector<MidiSeen> m_seen;
};

// A bound module unit whose unconnected inputs take fixed values from the
// test root's IO unit, as a document module's do from its container.
class RootedPlugin : public BoundPlugin {
public:
    RootedPlugin(Module_Info_Plugin* type, TestRoot* root) : BoundPlugin(type), m_root(root) {}
    ug_base* GetIoModuleForParameters() override { return m_root->GetIoModule(); }
    TestRoot* m_root;
};

// A module library's type, an engine at a chosen rate and one bound unit.
struct ClassicRig {
    ClassicRig(const char* path, const char* name, float sample_rate = 44100.0f)
        : type(std::make_unique<Module_Info_Plugin>(path, name, "", MTF_STRUCTURE, "", 126)),
          engine(std::make_unique<TestEngine>(96)) {
        engine->app.m_sample_rate = sample_rate;
        unit = engine->Add<RootedPlugin>(type.get(), engine->root.get());
        unit->m_sort_order = 200;
    }
    ~ClassicRig() { engine.reset(); }
    void Set(int pin, const std::string& text) { unit->GetPlug(pin)->SetValueFromText(text); }
    // A source that streams one value.
    StepSource* Constant(float value) { return engine->Add<StepSource>(value, value, 0); }
    // Sort orders run the sources first, then the unit, then the recorders
    // (higher first), so each sees this block's samples.
    void Feed(ug_base* source, int pin) {
        source->m_sort_order = 300;
        ASSERT_NE(ug_base::Connect(source->GetPlug(0), unit->GetPlug(pin)), nullptr);
    }
    Recorder* Record(int pin) {
        auto* recorder = engine->Add<Recorder>();
        recorder->m_sort_order = 100;  // after the unit it listens to, in the same block
        EXPECT_NE(ug_base::Connect(unit->GetPlug(pin), recorder->GetPlug(0)), nullptr);
        return recorder;
    }
    MidiRecorder* RecordMidi(int pin) {
        auto* recorder = engine->Add<MidiRecorder>();
        EXPECT_NE(ug_base::Connect(unit->GetPlug(pin), recorder->GetPlug(0)), nullptr);
        return recorder;
    }
    // Every input left unconnected takes its pin's default (as a document
    // module's plugs give it), then the engine starts.
    void Start() {
        const std::vector<InterfaceObject>& pins = type->GetPins();
        for (size_t i = 0; i < pins.size(); ++i) {
            const InterfaceObject& pin = pins[i];
            UPlug* plug = unit->GetPlug(static_cast<int>(i));
            if (pin.GetDirection() == DR_OUT || pin.GetDatatype() == DT_MIDI || !plug || plug->IsConnected()) continue;
            plug->SetValueFromText(pin.GetDefault());
        }
        engine->Start();
    }
    // Exactly `samples` more samples, in host blocks of changing sizes.
    void Run(size_t samples) {
        static const int blocks[] = {96, 37, 128, 1, 500, 255};
        while (samples > 0) {
            const int n = static_cast<int>(std::min<size_t>(samples, size_t(blocks[m_next_block++ % std::size(blocks)])));
            engine->Run(n);
            samples -= size_t(n);
        }
    }
    std::unique_ptr<Module_Info_Plugin> type;  // outlives the engine
    std::unique_ptr<TestEngine> engine;
    RootedPlugin* unit = nullptr;
    size_t m_next_block = 0;
};

// ---- ramplet ---------------------------------------------------------------

enum RampletPin { R_GATE, R_START, R_END, R_RATE, R_RELEASE, R_LOOP, R_CURVE, R_GATE_OUT, R_LEVEL, R_ENVELOPE };

float RampletLength(float rate_value, double sample_rate) {
    const double length = std::exp2(10.0 * rate_value - 6.6666665) * sample_rate;
    return length >= 1.0 ? float(length) : 1.0f;
}

struct RampletRun {
    Recorder* gate_out;
    Recorder* level;
    Recorder* envelope;
};

// Gate rises at sample 100; start 0 V, end 10 V (1.0).
RampletRun RunRamplet(ClassicRig& rig, ug_base* rate, size_t samples, const char* curve = "0",
                      ug_base* release = nullptr, const char* loop = "0", float gate_before = 0.0f) {
    rig.Feed(rig.engine->Add<StepSource>(gate_before, 0.1f, 100), R_GATE);
    if (rate) rig.Feed(rate, R_RATE);
    if (release) rig.Feed(release, R_RELEASE);
    rig.Set(R_START, "0");
    rig.Set(R_END, "10");
    rig.Set(R_CURVE, curve);
    rig.Set(R_LOOP, loop);
    RampletRun run{rig.Record(R_GATE_OUT), rig.Record(R_LEVEL), rig.Record(R_ENVELOPE)};
    rig.Start();
    rig.Run(samples);
    return run;
}

std::vector<size_t> HighSamples(const std::vector<float>& s) {
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == 1.0f) at.push_back(i);
    return at;
}

TEST(Ramplet, TheSegmentLastsTheLengthItsRateGivesAndPulsesOnceAtItsEnd) {
    // Rate values: about 3.5 k samples, 433 samples, and far below one sample.
    for (const float rate : {0.3f, 0.0f, -2.0f}) {
        SCOPED_TRACE(rate);
        ClassicRig rig(KV_RAMPLET_PATH, "ramplet");
        ASSERT_TRUE(rig.unit->m_bound);
        const RampletRun run = RunRamplet(rig, rig.Constant(rate), 8000);
        const float length = RampletLength(rate, 44100.0);
        const size_t end = 100 + size_t(std::ceil(length));
        EXPECT_EQ(HighSamples(run.gate_out->m_samples), std::vector<size_t>{end});
        const std::vector<float>& env = run.envelope->m_samples;
        EXPECT_EQ(env[99], 0.0f);
        EXPECT_EQ(env[end], 0.0f);  // over at the pulse
        EXPECT_EQ(env.back(), 0.0f);
        // Linear: 1 / length per sample, held on "Level Out" after the end.
        if (end - 100 > 2) EXPECT_NEAR(env[101], 1.0f / length, 1e-6);
        EXPECT_NEAR(run.level->m_samples[end], 1.0f, 2.0f / length);
        EXPECT_EQ(run.level->m_samples.back(), run.level->m_samples[end]);
    }
}

double CurveValue(int curve, double x) {
    switch (curve) {
    case 1: return (std::exp(x) - 1.0) / (std::exp(10.0) - 1.0);
    case 2: return std::log(x + 1.0) / std::log(11.0);
    case 3: return 0.25 * (std::tanh(x - 5.0) - std::cos(x / M_PI)) + 0.50005;
    default: return x / 10.0;
    }
}

// Each curve follows its function (the tables hold it at steps of 0.01 and
// are interpolated between); from m > 1000 on the level is the end level.
TEST(Ramplet, TheCurvesFollowTheirFunctions) {
    const float rate = 0.3f;
    const float length = RampletLength(rate, 44100.0);
    for (int curve = 0; curve < 4; ++curve) {
        SCOPED_TRACE(curve);
        ClassicRig rig(KV_RAMPLET_PATH, "ramplet");
        const RampletRun run =
            RunRamplet(rig, rig.Constant(rate), 4000, std::to_string(curve).c_str());
        const std::vector<float>& env = run.envelope->m_samples;
        for (size_t count = 0; 100 + count < 100 + size_t(length); count += 37) {
            const double m = double(count) * (1000.0f / length);
            EXPECT_NEAR(env[100 + count], CurveValue(curve, 0.01 * m), 2e-4) << "count " << count;
        }
        EXPECT_EQ(env[100], 0.0f);  // the start level
        if (curve != 0) {
            const size_t end = 100 + size_t(std::ceil(length));
            EXPECT_EQ(run.level->m_samples[end], 1.0f);
        }
    }
}

TEST(Ramplet, ReleaseGateZeroEndsTheSegmentAndLoopRestartsIt) {
    {
        ClassicRig rig(KV_RAMPLET_PATH, "ramplet");
        auto* release = rig.engine->Add<StepSource>(0.1f, 0.0f, 300);
        const RampletRun run = RunRamplet(rig, rig.Constant(0.5f), 2000, "0", release);
        EXPECT_EQ(HighSamples(run.gate_out->m_samples), std::vector<size_t>{300});
        EXPECT_GT(run.envelope->m_samples[299], 0.0f);
        EXPECT_EQ(run.envelope->m_samples[400], 0.0f);
        EXPECT_EQ(run.level->m_samples[1999], run.level->m_samples[301]);
    }
    {
        ClassicRig rig(KV_RAMPLET_PATH, "ramplet");
        const float rate = 0.0f;
        const RampletRun run = RunRamplet(rig, rig.Constant(rate), 3000, "0", nullptr, "1");
        EXPECT_TRUE(HighSamples(run.gate_out->m_samples).empty());
        const size_t again = 100 + size_t(std::ceil(RampletLength(rate, 44100.0)));
        const std::vector<float>& env = run.envelope->m_samples;
        EXPECT_GT(env[again - 1], 0.9f);
        EXPECT_EQ(env[again], 0.0f);  // started again from the start level
        EXPECT_GT(env[again + 100], 0.0f);
    }
}

TEST(Ramplet, WithoutARateItNeverEndsAndANegativeGateDoesNotStartIt) {
    {
        ClassicRig rig(KV_RAMPLET_PATH, "ramplet");
        const RampletRun run = RunRamplet(rig, nullptr, 20000);
        EXPECT_TRUE(HighSamples(run.gate_out->m_samples).empty());
        // Running, and the level does not move from the start.
        EXPECT_EQ(run.envelope->m_samples[19999], 0.0f);
        EXPECT_EQ(run.level->m_samples[19999], 0.0f);
    }
    {
        // Start 0, end 10 V: a started segment shows a rising envelope.
        ClassicRig rig(KV_RAMPLET_PATH, "ramplet");
        const RampletRun run = RunRamplet(rig, rig.Constant(0.3f), 1000, "0", nullptr, "0", -0.1f);
        EXPECT_EQ(*std::max_element(run.envelope->m_samples.begin(), run.envelope->m_samples.end()), 0.0f);
        EXPECT_TRUE(HighSamples(run.gate_out->m_samples).empty());
    }
}

// ---- rediru ----------------------------------------------------------------

enum RediruPin { D_IN, D_PRE1, D_PRE2, D_MOD1, D_MOD2, D_DEPTH, D_FBK, D_OUT1, D_OUT2, D_MAX, D_MODE, D_ACTIVE };

std::vector<std::pair<size_t, float>> NonZero(const std::vector<float>& s) {
    std::vector<std::pair<size_t, float>> found;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > 1e-6f) found.emplace_back(i, s[i]);
    return found;
}

TEST(Rediru, TapOneIsThePreDelayPlusTheModulatedDepth) {
    struct Case {
        const char* mod_volts;
        std::vector<std::pair<size_t, float>> expected;
    };
    // A click at 1000: 441 samples of pre-delay (10 ms at 44.1 kHz); at
    // +5 V the 4 ms depth adds 176.4 samples, interpolated.
    const Case cases[] = {
        {"-5", {{1441, 1.0f}}},
        {"5", {{1617, 0.6f}, {1618, 0.4f}}},
        {"0", {{1529, 0.8f}, {1530, 0.2f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod_volts);
        ClassicRig rig(KV_REDIRU_PATH, "rediru");
        rig.Feed(rig.engine->Add<ClickSource>(1000), D_IN);
        rig.Set(D_MOD1, c.mod_volts);
        Recorder* out = rig.Record(D_OUT1);
        rig.Start();
        rig.Run(3000);
        const auto found = NonZero(out->m_samples);
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].first, c.expected[i].first);
            EXPECT_NEAR(found[i].second, c.expected[i].second, 1e-5);
        }
    }
}

TEST(Rediru, FeedbackReachesTheTapsInBothModes) {
    // "PreDly": tap 1 feeds the write position, so the echo repeats every
    // 441 samples at half the level.
    {
        ClassicRig rig(KV_REDIRU_PATH, "rediru");
        rig.Feed(rig.engine->Add<ClickSource>(1000), D_IN);
        rig.Set(D_FBK, "5");
        rig.Set(D_MODE, "0");
        Recorder* out = rig.Record(D_OUT1);
        rig.Start();
        rig.Run(3000);
        const auto found = NonZero(out->m_samples);
        ASSERT_GE(found.size(), 3u);
        EXPECT_EQ(found[0], (std::pair<size_t, float>{1441, 1.0f}));
        EXPECT_EQ(found[1], (std::pair<size_t, float>{1882, 0.5f}));
        EXPECT_EQ(found[2], (std::pair<size_t, float>{2323, 0.25f}));
    }
    // "Rediru": tap 1 feeds back where it read, which tap 2 (20 ms) reads later.
    {
        ClassicRig rig(KV_REDIRU_PATH, "rediru");
        rig.Feed(rig.engine->Add<ClickSource>(1000), D_IN);
        rig.Set(D_FBK, "5");
        Recorder* out1 = rig.Record(D_OUT1);
        Recorder* out2 = rig.Record(D_OUT2);
        rig.Start();
        rig.Run(3000);
        EXPECT_EQ(NonZero(out1->m_samples), (std::vector<std::pair<size_t, float>>{{1441, 1.0f}}));
        EXPECT_EQ(NonZero(out2->m_samples), (std::vector<std::pair<size_t, float>>{{1882, 1.5f}}));
    }
}

// A streaming depth takes the modulated routine, which feeds nothing back
// in "PreDly" mode: one interpolated click, no echoes.
TEST(Rediru, AStreamingDepthInPreDelayModeChorusesWithoutFeedback) {
    ClassicRig rig(KV_REDIRU_PATH, "rediru");
    rig.Feed(rig.engine->Add<ClickSource>(1000), D_IN);
    rig.Feed(rig.Constant(0.4f), D_DEPTH);
    rig.Set(D_MOD1, "5");
    rig.Set(D_FBK, "5");
    rig.Set(D_MODE, "0");
    Recorder* out = rig.Record(D_OUT1);
    rig.Start();
    rig.Run(4000);
    const auto found = NonZero(out->m_samples);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, 1617u);
    EXPECT_NEAR(found[0].second, 0.6f, 1e-5);
    EXPECT_EQ(found[1].first, 1618u);
    EXPECT_NEAR(found[1].second, 0.4f, 1e-5);
}

TEST(Rediru, InactiveOutputsZeroAndSleeps) {
    ClassicRig rig(KV_REDIRU_PATH, "rediru");
    rig.Set(D_IN, "5");
    rig.Set(D_ACTIVE, "0");
    Recorder* out = rig.Record(D_OUT1);
    rig.Start();
    rig.Run(4000);
    EXPECT_TRUE(NonZero(out->m_samples).empty());
    EXPECT_TRUE(rig.unit->m_suspended);
}

// At 96 kHz choice 0 is a ring of 1048576 samples: a pre-delay 100.5
// samples longer wraps round to a delay of 100.
TEST(Rediru, TheRingDoublesAbove48kHzAndLongerDelaysWrap) {
    ClassicRig rig(KV_REDIRU_PATH, "rediru", 96000.0f);
    rig.Feed(rig.engine->Add<ClickSource>(1000), D_IN);
    rig.Set(D_MAX, "0");
    rig.Set(D_PRE1, std::to_string((1048576.0 + 100.5) / 96000.0));
    Recorder* out = rig.Record(D_OUT1);
    rig.Start();
    rig.Run(3000);
    EXPECT_EQ(NonZero(out->m_samples), (std::vector<std::pair<size_t, float>>{{1100, 1.0f}}));
}

// ---- arpeggiator -----------------------------------------------------------

enum ArpPin { A_MIDI_IN, A_CHANNEL, A_TEMPO, A_RATIO, A_PLAY, A_MODE, A_RANGE, A_VELOCITY, A_HOLD, A_GATE, A_MIDI_OUT };

int32_t Word(int status, int d1, int d2) { return status | d1 << 8 | d2 << 16; }

struct ArpRig : ClassicRig {
    ArpRig() : ClassicRig(KV_ARPEGGIATOR_PATH, "arpeggiator") {
        source = engine->Add<MidiSource>();
        Feed(source, A_MIDI_IN);
        out = RecordMidi(A_MIDI_OUT);
    }
    std::vector<int> NoteOnKeys() const {
        std::vector<int> keys;
        for (const MidiSeen& m : out->m_seen)
            if ((m.word & 0xF0) == 0x90) keys.push_back((m.word >> 8) & 0x7F);
        return keys;
    }
    std::vector<uint32_t> TimesOf(int kind) const {
        std::vector<uint32_t> times;
        for (const MidiSeen& m : out->m_seen)
            if ((m.word & 0xF0) == kind) times.push_back(m.time);
        return times;
    }
    MidiSource* source;
    MidiRecorder* out;
};

TEST(Arpeggiator, StepsAtTheTempoWithTheGateLength) {
    ArpRig rig;
    rig.Set(A_MODE, "1");
    rig.Start();
    rig.Run(1000);
    rig.source->Send(1000, Word(0x90, 60, 100));
    rig.Run(100000);
    const std::vector<uint32_t> ons = rig.TimesOf(0x90), offs = rig.TimesOf(0x80);
    ASSERT_EQ(ons.size(), 5u);
    ASSERT_GE(offs.size(), 4u);
    for (size_t i = 0; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i], 1000 + 22050 * i);
        if (i < offs.size()) EXPECT_EQ(offs[i], ons[i] + 11025);
    }
    EXPECT_EQ(rig.out->m_seen[1].word, Word(0x90, 60, 100));
}

TEST(Arpeggiator, AStepUnderTenSamplesBecomesOneHundred) {
    ArpRig rig;
    rig.Set(A_MODE, "1");
    rig.Set(A_TEMPO, "300000");
    rig.Start();
    rig.source->Send(0, Word(0x90, 60, 100));
    rig.Run(1000);
    const std::vector<uint32_t> ons = rig.TimesOf(0x90);
    ASSERT_GE(ons.size(), 9u);
    for (size_t i = 1; i < ons.size(); ++i) EXPECT_EQ(ons[i] - ons[i - 1], 100u);
}

TEST(Arpeggiator, PlaysTheHeldKeysInTheModesOrderOverTheOctaveRange) {
    struct Case {
        const char* mode;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"1", {60, 64, 72, 76, 60, 64, 72, 76}},
        {"3", {60, 64, 72, 76, 72, 64, 60, 64}},
        {"2", {72, 64, 60, 76, 72, 64, 60, 76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ArpRig rig;
        rig.Set(A_MODE, c.mode);
        rig.Set(A_RANGE, "12");
        rig.Set(A_TEMPO, "26460");  // a step of 100 samples at ratio 1 (values are volts / 10)
        rig.Start();
        rig.source->Send(10, Word(0x90, 60, 100));
        rig.source->Send(10, Word(0x90, 64, 100));
        rig.Run(10 + 100 * c.expected.size() - 50);
        EXPECT_EQ(rig.NoteOnKeys(), c.expected);
    }
}

TEST(Arpeggiator, ReleasingStopsItUnlessHeld) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold);
        ArpRig rig;
        rig.Set(A_MODE, "1");
        rig.Set(A_TEMPO, "26460");
        rig.Set(A_HOLD, hold ? "1" : "0");
        rig.Start();
        rig.source->Send(0, Word(0x90, 60, 100));
        rig.Run(250);
        rig.source->Send(250, Word(0x80, 60, 0));
        rig.Run(1000);
        EXPECT_EQ(rig.TimesOf(0x90).size(), hold ? 13u : 3u);
        // Every note that started also ended (the last one at its own time).
        if (!hold) EXPECT_EQ(rig.TimesOf(0x80).size(), 3u);
    }
}

TEST(Arpeggiator, OtherMessagesAndChannelsPassAtTheirOwnTime) {
    ArpRig rig;
    rig.Set(A_MODE, "1");
    rig.Start();
    const std::vector<MidiSeen> sent = {
        {30, Word(0xB0, 7, 100)},   // controller on the arpeggio's channel
        {40, Word(0x92, 61, 90)},   // a note on another channel
        {50, Word(0xE0, 0, 64)},    // pitch bend
        {60, Word(0xC0, 5, 0)},     // program
        {70, Word(0x82, 61, 0)},
    };
    for (const MidiSeen& m : sent) rig.source->Send(m.time, m.word);
    rig.Run(500);
    std::vector<MidiSeen> expected = sent;
    // The play mode's first status (at open) sends All Notes Off.
    expected.insert(expected.begin(), MidiSeen{0, Word(0xB0, 123, 0)});
    EXPECT_EQ(rig.out->m_seen, expected);
}

// Keys held while the mode goes OFF are released through the pass-through:
// they play again once the mode is back on.
TEST(Arpeggiator, KeysHeldWhenTheModeGoesOffPlayAgainLater) {
    ArpRig rig;
    rig.Set(A_MODE, "1");
    rig.Set(A_TEMPO, "26460");
    rig.Start();
    rig.source->Send(0, Word(0x90, 60, 100));
    rig.Run(150);
    rig.Set(A_MODE, "0");
    rig.Run(50);
    rig.source->Send(200, Word(0x80, 60, 0));
    rig.Run(100);
    rig.Set(A_MODE, "1");
    rig.Run(100);
    const size_t before = rig.NoteOnKeys().size();
    rig.source->Send(400, Word(0x90, 60, 100));
    rig.Run(300);
    const std::vector<int> keys = rig.NoteOnKeys();
    ASSERT_GT(keys.size(), before);
    EXPECT_EQ(keys.back(), 60);
}

// ---- unison ----------------------------------------------------------------

enum UnisonPin { U_MIDI_IN, U_CHANNEL, U_VOICES, U_MODE, U_MIDI_OUT };

TEST(Unison, SendsTheChosenChannelsNotesOncePerVoice) {
    struct Case {
        const char* channel;
        int32_t word;
        size_t copies;
    };
    const Case cases[] = {
        {"-1", Word(0x90, 60, 100), 4}, {"-1", Word(0x85, 60, 0), 4}, {"2", Word(0x92, 60, 100), 4},
        {"2", Word(0x82, 60, 0), 4},    {"2", Word(0x94, 60, 100), 1}, {"2", Word(0xB2, 7, 100), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.word));
        ClassicRig rig(KV_UNISON_PATH, "unison");
        auto* source = rig.engine->Add<MidiSource>();
        rig.Feed(source, U_MIDI_IN);
        MidiRecorder* out = rig.RecordMidi(U_MIDI_OUT);
        rig.Set(U_CHANNEL, c.channel);
        rig.Set(U_VOICES, "4");
        rig.Start();
        rig.Run(100);
        source->Send(123, c.word);
        rig.Run(200);
        EXPECT_EQ(out->m_seen, std::vector<MidiSeen>(c.copies, MidiSeen{123, c.word}));
    }
}

// ---- detune ----------------------------------------------------------------

enum DetunePin { T_GATE, T_PITCH, T_DETUNE, T_OUT };

// Without voices the unit is its own clone chain: a gate opening on a pitch
// that no open voice holds gets no detune; a detune of 0 gives the pitch.
TEST(Detune, ASingleVoiceKeepsItsPitch) {
    for (const char* detune : {"0", "1"}) {
        ClassicRig rig(KV_DETUNE_PATH, "detune");
        rig.Feed(rig.engine->Add<StepSource>(0.0f, 1.0f, 100), T_GATE);
        rig.Feed(rig.Constant(0.45f), T_PITCH);
        rig.Set(T_DETUNE, detune);
        Recorder* out = rig.Record(T_OUT);
        rig.Start();
        rig.Run(1000);
        EXPECT_EQ(out->m_samples[50], 0.45f);
        EXPECT_EQ(out->m_samples[999], 0.45f);
    }
}


}  // namespace
