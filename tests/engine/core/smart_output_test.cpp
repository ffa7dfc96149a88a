#include "engine/core/smart_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/signal_units.h"
#include "tests/engine/support/test_engine.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kSubBlock = 96;

// MIDI feed -> CcLevel (smart output) -> audio recorder, one engine with
// sub-block 96.
struct SmartOutputGraph {
    explicit SmartOutputGraph(int32_t shape, int32_t ramp_samples = 0) {
        feed = engine.Add<MidiScript>(kSourceOrder);
        level = engine.Add<CcLevel>(shape, ramp_samples);
        recorder = engine.Add<Recorder>();
        ug_base::Connect(feed->GetPlug(MidiScript::PN_MIDI_OUT), level->GetPlug(CcLevel::PN_MIDI_IN));
        ug_base::Connect(level->GetPlug(CcLevel::PN_OUT), recorder->GetPlug(Recorder::PN_IN));
        engine.Start();
    }
    // Controller ramp_samples with value v / 100.
    void Cc(uint32_t time, int ramp_samples, int value) { feed->Send(time, MidiWord(0xB0, ramp_samples, value)); }
    USampBlock* Block() const { return level->GetPlug(CcLevel::PN_OUT)->GetSampleBlock(); }
    bool LevelListed() const { return engine.master.IsListed(level); }
    // The states sent after the one every input gets when the engine starts.
    std::vector<StateSeen> States() const {
        std::vector<StateSeen> s = recorder->m_states;
        EXPECT_FALSE(s.empty());
        if (s.empty()) return s;
        EXPECT_EQ(s.front(), (StateSeen{0, ST_ONE_OFF}));
        s.erase(s.begin());
        return s;
    }

    TestEngine engine{kSubBlock};
    MidiScript* feed;
    CcLevel* level;
    Recorder* recorder;
};

struct Change {
    uint32_t time;
    int ramp_samples;  // 0: a jump
    int value;         // / 100
};

struct SmartCase {
    std::string name;
    int32_t shape;
    std::vector<Change> changes;
    std::vector<StateSeen> states;  // sent after the engine started
    uint32_t from;
    std::vector<float> samples;  // recorded from `from` on
    float settles_at;            // every later sample, up to 400
};

TEST(SmartOutput, RampsAndJumpsGiveTheExactSamplesAndStates) {
    const std::vector<SmartCase> cases = {
        {"linear ramp of 4", smart_output::RAMP_LINEAR, {{10, 4, 100}},
         {{10, ST_RUN}, {13, ST_STOP}}, 9, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 1.0f},
        {"smooth ramp of 4", smart_output::RAMP_SMOOTH, {{10, 4, 100}},
         {{10, ST_RUN}, {13, ST_STOP}}, 10, {0.15625f, 0.5f, 0.84375f, 1.0f}, 1.0f},
        {"0 samples on a linear output jump at once", smart_output::RAMP_LINEAR, {{10, 0, 50}},
         {{10, ST_ONE_OFF}}, 9, {0.0f, 0.5f}, 0.5f},
        {"the same value twice: one change", smart_output::RAMP_JUMP, {{10, 0, 50}, {150, 0, 50}},
         {{10, ST_ONE_OFF}}, 10, {0.5f}, 0.5f},
        {"a jump shape ignores the ramp length", smart_output::RAMP_JUMP, {{10, 8, 50}},
         {{10, ST_ONE_OFF}}, 10, {0.5f}, 0.5f},
        {"retarget mid-ramp starts from the value reached, no second ST_RUN", smart_output::RAMP_LINEAR,
         {{10, 8, 100}, {12, 4, 50}},
         {{10, ST_RUN}, {15, ST_STOP}}, 10, {0.125f, 0.25f, 0.3125f, 0.375f, 0.4375f, 0.5f}, 0.5f},
        // Compared with the end value, not the value reached: going back at
        // once is not lost.
        {"retarget back to the start at the same time", smart_output::RAMP_LINEAR,
         {{10, 8, 100}, {10, 8, 0}},
         {{10, ST_RUN}, {17, ST_STOP}}, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
        {"retarget to the same end keeps the ramp", smart_output::RAMP_LINEAR,
         {{10, 4, 100}, {11, 2, 100}},
         {{10, ST_RUN}, {13, ST_STOP}}, 10, {0.25f, 0.5f, 0.75f, 1.0f}, 1.0f},
        // A jump ends a running ramp: the ramp does not overwrite it later.
        {"a jump during a ramp ends the ramp", smart_output::RAMP_LINEAR,
         {{10, 8, 100}, {12, 0, 30}},
         {{10, ST_RUN}, {12, ST_ONE_OFF}}, 10, {0.125f, 0.25f, 0.3f}, 0.3f},
        {"a ramp after a jump across sub-blocks", smart_output::RAMP_SMOOTH,
         {{94, 0, 25}, {96 + 94, 4, 75}},
         {{94, ST_ONE_OFF}, {190, ST_RUN}, {193, ST_STOP}},
         189, {0.25f, 0.328125f, 0.5f, 0.671875f, 0.75f}, 0.75f},
    };
    for (const SmartCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmartOutputGraph g(c.shape, 0);
        for (const Change& ch : c.changes) g.Cc(ch.time, ch.ramp_samples, ch.value);
        for (int b = 0; b < 5; ++b) g.engine.Run(kSubBlock);
        EXPECT_EQ(g.States(), c.states);
        EXPECT_EQ(g.recorder->Samples(c.from, c.from + static_cast<uint32_t>(c.samples.size())), c.samples);
        for (uint32_t t = c.from + static_cast<uint32_t>(c.samples.size()); t < 400; ++t)
            ASSERT_EQ(g.recorder->m_samples.at(t), c.settles_at) << "at " << t;
        EXPECT_EQ(g.level->m_out.GetValue(), c.settles_at);
        EXPECT_FALSE(g.level->m_out.IsRamping());
    }
}

// A value that does not change is not rewritten: once a sub-block holds it
// the unit stops writing and leaves the active list; a new value wakes it.
TEST(SmartOutput, StopsWritingAndLetsItsUnitSleep) {
    SmartOutputGraph g(smart_output::RAMP_JUMP);
    g.Cc(0, 0, 50);
    g.engine.Run(64);
    g.engine.Run(32);
    EXPECT_EQ(g.recorder->Samples(0, 96), std::vector<float>(96, 0.5f));
    EXPECT_EQ(g.States(), (std::vector<StateSeen>{{0, ST_ONE_OFF}}));

    // From here on nothing writes the block: a mark put there stays.
    g.Block()->SetAll(-1.0f);
    g.engine.Run(kSubBlock);
    EXPECT_EQ(g.Block()->GetValue(0), -1.0f);
    EXPECT_EQ(g.Block()->GetValue(95), -1.0f);
    g.engine.Run(kSubBlock);
    EXPECT_FALSE(g.LevelListed());
    const int calls = g.level->m_calls;
    g.engine.Run(10 * kSubBlock);
    EXPECT_EQ(g.level->m_calls, calls);
    EXPECT_EQ(g.Block()->GetValue(50), -1.0f);

    // A new value arrives as MIDI: the unit runs again and writes a sub-block.
    const uint32_t t = g.engine.master.SampleClock() + 20;
    g.Cc(t, 0, 25);
    g.engine.Run(kSubBlock);
    EXPECT_TRUE(g.LevelListed());
    EXPECT_EQ(g.Block()->GetValue(19), -1.0f);
    EXPECT_EQ(g.Block()->GetValue(20), 0.25f);
    g.engine.Run(kSubBlock);
    EXPECT_EQ(g.Block()->GetValue(19), 0.25f);
    g.engine.Run(2 * kSubBlock);
    EXPECT_FALSE(g.LevelListed());
    EXPECT_EQ(g.recorder->m_states.back(), (StateSeen{t, ST_ONE_OFF}));
}

// After a ramp ends the end value is written for one more sub-block, then
// the unit sleeps.
TEST(SmartOutput, RampEndIsHeldForOneSubBlockThenSleeps) {
    SmartOutputGraph g(smart_output::RAMP_LINEAR);
    g.Cc(10, 4, 100);
    g.engine.Run(kSubBlock);  // the ramp ends at 13 and 14..95 hold 1.0
    g.Block()->SetAll(-1.0f);
    g.engine.Run(kSubBlock);  // one more sub-block of the end value
    EXPECT_EQ(g.Block()->GetValue(0), 1.0f);
    EXPECT_EQ(g.Block()->GetValue(95), 1.0f);
    g.Block()->SetAll(-1.0f);
    g.engine.Run(kSubBlock);
    g.engine.Run(kSubBlock);
    EXPECT_EQ(g.Block()->GetValue(0), -1.0f);
    EXPECT_FALSE(g.LevelListed());
}

// The countdown counts samples, whatever the spans: a span that starts with
// 16 samples left still writes all of its samples.
TEST(SmartOutput, ProcessFillsWholeSpansWhileTheCountdownRuns) {
    TestEngine engine(kSubBlock);
    auto* level = engine.Add<CcLevel>(smart_output::RAMP_JUMP);
    UPlug* plug = level->GetPlug(CcLevel::PN_OUT);
    smart_output out(smart_output::RAMP_JUMP, 0);
    out.SetPlug(plug);
    out.SetValue(0, 0.5f);
    struct Span {
        int index, count;
        bool idle;
    };
    const std::vector<Span> spans = {{0, 80, false}, {0, 40, false}, {40, 10, true}};
    for (const Span& s : spans) {
        plug->GetSampleBlock()->SetAll(-1.0f);
        bool idle = true;
        out.Process(s.index, s.count, idle);
        EXPECT_EQ(idle, s.idle);
        for (int i = 0; i < kSubBlock; ++i) {
            const bool inside = i >= s.index && i < s.index + s.count && !s.idle;
            ASSERT_EQ(plug->GetSampleBlock()->GetValue(i), inside ? 0.5f : -1.0f) << s.index << " " << i;
        }
    }
    out.ResetCountdown();  // no countdown running: stays idle
    bool idle = true;
    out.Process(0, 8, idle);
    EXPECT_TRUE(idle);
}

TEST(StateNames, NameEveryStateAndFlagOtherValues) {
    EXPECT_STREQ(GetStatString(ST_STOP), "ST_STOP");
    EXPECT_STREQ(GetStatString(ST_ONE_OFF), "ST_ONE_OFF");
    EXPECT_STREQ(GetStatString(ST_RUN), "ST_RUN");
    for (int32_t other : {3, 7, -1})
        EXPECT_STREQ(GetStatString(other), "GetStatString ERROR") << other;
}

TEST(ByteOrder, SwapsMidiChunkHeadersInPlace) {
    unsigned char header[9] = {0x00, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x10};  // unaligned "MTrk", 16
    const uint32_t first = ByteSwapPair32(header + 1);
    const unsigned char swapped[8] = {0x6B, 0x72, 0x54, 0x4D, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(header + 1, swapped, 8), 0);
    EXPECT_EQ(first, 0x4D54726Bu);
    EXPECT_EQ(header[0], 0x00);

    ByteSwapPair32NoResult(header + 1);
    const unsigned char original[8] = {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x10};
    EXPECT_EQ(std::memcmp(header + 1, original, 8), 0);

    unsigned char word[4] = {0x00, 0x00, 0x01, 0x02};
    ByteSwap32(word);
    const unsigned char word_swapped[4] = {0x02, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(word, word_swapped, 4), 0);
}

}  // namespace
