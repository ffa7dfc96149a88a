// The step sequencer and "Patch Select" built from a document and run
// through the engine master: a script plays into "MIDI In", a log reads
// "MIDI Out". Times are samples at 44.1 kHz unless a test says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/voices/ug_control.h"
#include "modules/controls/ctl_slider.h"
#include "modules/sequencers/ctl_patch_sel.h"
#include "modules/sequencers/patt_seq.h"
#include "modules/sequencers/ug_patch_sel.h"
#include "modules/sequencers/ug_step_sequencer.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/modules/midi/midi_units_fixture.h"

namespace kv {
namespace {

using test::EngineDocument;
using test::PlugOf;
using test::Wire;
using EngWords = std::vector<std::pair<uint32_t, int32_t>>;

// Packs a MIDI message with the status in the low byte and the data bytes above it: EngW(0x90, 48,
// 100) is 0x643090. The log filters below depend on this layout, since they mask the low byte to
// tell one kind of message from another.
constexpr int32_t EngW(int status, int d1 = 0, int d2 = 0) { return status | d1 << 8 | d2 << 16; }
// The time of tick k at 44.1 kHz and 120 bpm: 918.75 samples a tick.
constexpr uint32_t EngTick(int k) { return static_cast<uint32_t>(k * 3675 / 4); }

// Only the note and the slide flag are set. The other fields keep StepRecord's defaults, so the
// expected velocity of 100 and the five-tick note length rest on those. A note of -1 makes a rest.
StepRecord EngStep(int note, bool slide = false) {
    StepRecord s;
    s.note = note;
    s.slide = slide ? 1 : 0;
    return s;
}

class SeqEngine : public ::testing::Test {
protected:
    // Runs once per suite, and again for PatchSelect, which inherits it. It must refill both
    // statics each time, because the teardown releases the module database that the types came
    // from.
    static void SetUpTestSuite() {
        s_types = test::AttachContainerTypes("/tmp/kv-sequencers-engine-test/");
        s_log = test::AddUnitType("T MIDI Log", MTF_STRUCTURE, &test::MidiLog::CreateInstance);
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static CUG* AddModule(CContainer* container, Module_Info* type, const std::string& name) {
        return test::AddModuleOfType(container, type, name);
    }

    // Script -> "Step Sequencer" -> log; setup edits the sequencer before
    // the document is stored, read back, built and started.
    void BuildSeq(const std::function<void(CStepSeq2&)>& setup, const char* sync = "0", const char* channel = "0") {
        // The raw pointers taken here belong to the document as first built. StartDocument stores
        // it and reads it back, so tests afterwards look modules up again by name.
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        CUG* script = AddModule(root.get(), s_types.midi_script, "Script");
        auto* seq = dynamic_cast<CStepSeq2*>(AddModule(root.get(), FindBuiltInType("Step Sequencer"), "Seq"));
        // A fatal assertion in a helper leaves only the helper, so the calling test carries on
        // after a failure here.
        ASSERT_NE(seq, nullptr);
        CUG* log = AddModule(root.get(), s_log, "Log");
        Wire(PlugOf(script, "MIDI Out"), PlugOf(seq, "MIDI In"));
        Wire(PlugOf(seq, "MIDI Out"), PlugOf(log, "MIDI In"));
        PlugOf(seq, "Sync")->SetValueText(sync);
        PlugOf(seq, "Channel")->SetValueText(channel);
        // Runs before StartDocument so that the edits must survive the store and read back to be
        // heard.
        setup(*seq);
        StartDocument(std::move(root));
    }
    // Takes ownership of the root and replaces the previous engine document, which lets a test
    // build several times, each run starting again at time 0 with an empty log.
    void StartDocument(std::unique_ptr<CContainer> root) {
        m_e = std::make_unique<EngineDocument>();
        // Set before Build, because every expected time in these tests is worked out for 44100
        // samples a second.
        m_e->engine_app.m_sample_rate = 44100.0f;
        m_e->SetRoot(std::move(root));
        m_e->Reload();
        ASSERT_NE(m_e->Build(), nullptr);
        m_e->Start();
    }
    // Searches the current document on each call, so the result belongs to the latest build and
    // must not be kept across another one.
    CUG* Module(const std::string& name) { return test::Child(m_e->root.get(), name); }
    CStepSeq2* Seq() { return dynamic_cast<CStepSeq2*>(Module("Seq")); }
    // The cast is unchecked: the name "Script" has to belong to a module of the script type, as
    // both build helpers arrange. This is the running unit, whereas Seq() gives the document's
    // module.
    test::MidiScript* Script() { return static_cast<test::MidiScript*>(Module("Script")->GetUnit()); }
    test::MidiLog* Log() { return static_cast<test::MidiLog*>(Module("Log")->GetUnit()); }
    // The end time is not included: a run to EngTick(6) leaves tick 6 unplayed. Tests add 1 when
    // they want the tick at the end.
    void RunTo(uint32_t time) { m_e->RunTo(time); }
    // The log's channel messages (clock and start/stop left out).
    EngWords Notes() {
        EngWords out;
        for (const auto& w : Log()->Words())
            if ((w.second & 0xF0) != 0xF0) out.push_back(w);
        return out;
    }
    std::vector<uint32_t> ClockTimes() {
        std::vector<uint32_t> out;
        // Compares the whole word, since a clock message has no data bytes and no channel.
        for (const auto& w : Log()->Words())
            if (w.second == 0xF8) out.push_back(w.first);
        return out;
    }
    EngWords NoteOns() {
        EngWords out;
        // The mask drops the channel nibble, so note-ons of every channel are kept.
        for (const auto& w : Notes())
            if ((w.second & 0xF0) == 0x90) out.push_back(w);
        return out;
    }

    // Pattern 1 of four steps: 48, 50, a rest, 52.
    static void FourSteps(CStepSeq2& seq) {
        // A step lasts six ticks, so the steps fall at ticks 0, 6, 12 and 18 and the bar repeats
        // at tick 24.
        seq.SetStepCount(4);
        seq.SetStep(1, 0, EngStep(48));
        seq.SetStep(1, 1, EngStep(50));
        seq.SetStep(1, 2, EngStep(-1));
        seq.SetStep(1, 3, EngStep(52));
    }
    // Pattern 1 of one step.
    static std::function<void(CStepSeq2&)> OneStep(int note, bool slide = false) {
        // Captures by value because the returned function runs after OneStep's parameters are
        // gone.
        return [note, slide](CStepSeq2& seq) {
            seq.SetStepCount(1);
            seq.SetStep(1, 0, EngStep(note, slide));
        };
    }

    std::unique_ptr<EngineDocument> m_e;
    static test::ContainerTypes s_types;
    static Module_Info* s_log;
};

test::ContainerTypes SeqEngine::s_types;
Module_Info* SeqEngine::s_log = nullptr;

TEST_F(SeqEngine, TheInternalClockTicksAtTheTempo) {
    BuildSeq([](CStepSeq2&) {});  // 16 steps: a bar of 96 ticks
    // 96 ticks of 918.75 samples make 88200; the margin takes in tick 96 itself.
    RunTo(88200 + 10);
    const std::vector<uint32_t> clocks = ClockTimes();
    // Ticks 0 to 96 are 97 clocks, and the check also guards the index 96 below.
    ASSERT_GE(clocks.size(), 97u);
    EXPECT_EQ(std::vector<uint32_t>(clocks.begin(), clocks.begin() + 5), (std::vector<uint32_t>{0, 918, 1837, 2756, 3675}));
    EXPECT_EQ(clocks[96], 88200u) << "a bar of 96 ticks lasts two seconds";
    ASSERT_FALSE(Log()->Words().empty());
    // The start message has to come ahead of the first clock, although both are at time 0.
    EXPECT_EQ(Log()->Words().front(), (std::pair<uint32_t, int32_t>{0, 0xFA}));
    const EngWords ons = NoteOns();
    // The sixteen default steps each sound a note, so index 16 is the first note of the second
    // bar.
    ASSERT_GE(ons.size(), 17u);
    EXPECT_EQ(ons[16].first, 88200u) << "the second bar starts";
}

TEST_F(SeqEngine, TheDocumentsTempoSetsTheInterval) {
    // The interval is 110250 / bpm samples, so 60 gives 1837.5. The other two rows show the tempo
    // held to a range: 1000 ticks every 367.5 samples, as 300 bpm would, and 0 ticks every 110250,
    // as 1 bpm would.
    const struct {
        float bpm;
        std::vector<uint32_t> clocks;
    } cases[] = {{60.0f, {0, 1837, 3675, 5512}}, {1000.0f, {0, 367, 735, 1102}}, {0.0f, {0, 110250, 220500}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpm);
        BuildSeq([&](CStepSeq2& seq) { seq.SetStepValue(c.bpm); });
        RunTo(c.clocks.back() + 1);
        const std::vector<uint32_t> clocks = ClockTimes();
        // The shorter length bounds the copy, so too few clocks show up as a mismatch and not as a
        // read past the end.
        EXPECT_EQ(std::vector<uint32_t>(clocks.begin(), clocks.begin() + static_cast<std::ptrdiff_t>(std::min(clocks.size(), c.clocks.size()))), c.clocks);
    }
    // A change while playing takes effect at the next tick.
    BuildSeq([](CStepSeq2&) {});
    // Stops between tick 1 at 918 and tick 2 at 1837. Tick 2 keeps its old time, and the new
    // interval counts from it: 1837.5 + 1837.5 = 3675, then 5512.5.
    RunTo(1000);
    Seq()->SetStepValue(60.0f);
    RunTo(5513);
    // The fraction carried from 918.75 samples a tick goes on at 1837.5.
    EXPECT_EQ(ClockTimes(), (std::vector<uint32_t>{0, 918, 1837, 3675, 5512}));
}

TEST_F(SeqEngine, APatternPlaysAtItsTicks) {
    BuildSeq(FourSteps);
    RunTo(EngTick(24) + 1);
    // Each bar opens with controller 1 at 0, ahead of its first note. A plain step ends five ticks
    // after it starts, and the rest at tick 12 leaves no message.
    EXPECT_EQ(Notes(), (EngWords{{0, EngW(0xB0, 1, 0)},
                                 {0, EngW(0x90, 48, 100)},
                                 {EngTick(5), EngW(0x80, 48, 100)},
                                 {EngTick(6), EngW(0x90, 50, 100)},
                                 {EngTick(11), EngW(0x80, 50, 100)},
                                 {EngTick(18), EngW(0x90, 52, 100)},
                                 {EngTick(23), EngW(0x80, 52, 100)},
                                 {EngTick(24), EngW(0xB0, 1, 0)},
                                 {EngTick(24), EngW(0x90, 48, 100)}}));
}

TEST_F(SeqEngine, AKeyIntoMidiInTransposesFollowingNotes) {
    BuildSeq(FourSteps);
    // Key 60 means no shift, so 64 adds 4: 50 becomes 54 and 52 becomes 56. It arrives just after
    // tick 1, while 48 is sounding.
    Script()->Send(1000, test::NoteOnWord(0, 64, 100));
    RunTo(EngTick(19));
    // The note sounding across the change ends at its old key.
    EXPECT_EQ(Notes(), (EngWords{{0, EngW(0xB0, 1, 0)},
                                 {0, EngW(0x90, 48, 100)},
                                 {EngTick(5), EngW(0x80, 48, 100)},
                                 {EngTick(6), EngW(0x90, 54, 100)},
                                 {EngTick(11), EngW(0x80, 54, 100)},
                                 {EngTick(18), EngW(0x90, 56, 100)}}));
    // Keys stay inside 0..127.
    const struct {
        int played;
        int note;
        int out;
    } cases[] = {{127, 100, 127}, {0, 48, 0}, {60, 127, 127}};
    // Traced with key 60 as zero: 127 on note 100 gives 167, held to 127; 0 on note 48 gives -12,
    // held to 0; 60 leaves 127 alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.played);
        BuildSeq(OneStep(c.note));
        Script()->Send(0, test::NoteOnWord(0, c.played, 1));
        RunTo(EngTick(7));
        // The first tick ran before the key; the second bar is transposed.
        EXPECT_EQ(NoteOns().back(), (std::pair<uint32_t, int32_t>{EngTick(6), EngW(0x90, c.out, 100)}));
    }
}

TEST_F(SeqEngine, NoteOffsPastABarsEndFinishWhileTheNextBarPlays) {
    BuildSeq(OneStep(60, true));  // on at 0, off at 7, length 7
    RunTo(EngTick(14) + 1);
    // The slide stretches the one-step bar from six ticks to seven. At the shared tick the old
    // note's off must precede the new on, as both use key 60 and the reverse order would cut the
    // new note short.
    EXPECT_EQ(Notes(), (EngWords{{0, EngW(0xB0, 1, 0)},
                                 {0, EngW(0x90, 60, 100)},
                                 {EngTick(7), EngW(0x80, 60, 100)},
                                 {EngTick(7), EngW(0xB0, 1, 0)},
                                 {EngTick(7), EngW(0x90, 60, 100)},
                                 {EngTick(14), EngW(0x80, 60, 100)},
                                 {EngTick(14), EngW(0xB0, 1, 0)},
                                 {EngTick(14), EngW(0x90, 60, 100)}}));
}

TEST_F(SeqEngine, ASongPlaysItsChainThenRepeatsItsLastPattern) {
    BuildSeq([](CStepSeq2& seq) {
        seq.SetBarMode(true);
        seq.SelectPattern(2);
        seq.SetStepCount(1);
        seq.SetStep(2, 0, EngStep(60));
        // In song mode a chosen pattern is stored for the current bar, so the bar has to move
        // before pattern 3 is selected. The chain becomes pattern 2, then pattern 3. SetStepCount
        // names no pattern, which is why it follows each selection.
        seq.SetBar(1);
        seq.SelectPattern(3);
        seq.SetStepCount(1);
        seq.SetStep(3, 0, EngStep(62));
        seq.SetBar(5);  // the song starts at bar 0 whatever the document shows
    });
    RunTo(EngTick(18) + 1);
    EXPECT_EQ(NoteOns(), (EngWords{{0, EngW(0x90, 60, 100)},
                                   {EngTick(6), EngW(0x90, 62, 100)},
                                   {EngTick(12), EngW(0x90, 62, 100)},
                                   {EngTick(18), EngW(0x90, 62, 100)}}));
    // The document's bar and pattern are brought up to date in Idle. Four bars have started by
    // now, yet the bar stays 1 because the last one repeats.
    m_e->engine_app.Idle();
    EXPECT_EQ(Seq()->GetBar(), 1) << "the document follows the song";
    EXPECT_EQ(Seq()->GetPattern(), 3);
}

TEST_F(SeqEngine, AnEditReloadsTheNextBar) {
    BuildSeq(OneStep(60));
    // The edit lands in the middle of the first bar, so the note at tick 0 is unaffected and tick
    // 6 is the first to play 65.
    RunTo(EngTick(3));
    Seq()->SetStep(1, 0, EngStep(65));
    RunTo(EngTick(12) + 1);
    EXPECT_EQ(NoteOns(), (EngWords{{0, EngW(0x90, 60, 100)},
                                   {EngTick(6), EngW(0x90, 65, 100)},
                                   {EngTick(12), EngW(0x90, 65, 100)}}));
    // A pattern chosen out of song mode plays from the next bar.
    Seq()->SelectPattern(-1);
    RunTo(EngTick(24) + 1);
    // Selecting -1 just after tick 12 leaves the bars from tick 18 on without notes, so the count
    // stays at three.
    EXPECT_EQ(NoteOns().size(), 3u);
}

TEST_F(SeqEngine, TheChannelGoesIntoEveryMessage) {
    // Channels count from 0 in the plug's text, and -1 is sent with nibble 0 because a channel
    // message has to carry some channel.
    const struct {
        const char* channel;
        int nibble;
    } cases[] = {{"-1", 0}, {"0", 0}, {"4", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        BuildSeq(OneStep(60), "0", c.channel);
        RunTo(EngTick(6));
        EXPECT_EQ(Notes(), (EngWords{{0, EngW(0xB0 | c.nibble, 1, 0)},
                                     {0, EngW(0x90 | c.nibble, 60, 100)},
                                     {EngTick(5), EngW(0x80 | c.nibble, 60, 100)}}));
    }
}

TEST_F(SeqEngine, MidiSyncFollowsClockStartContinueAndStop) {
    BuildSeq(
        [](CStepSeq2& seq) {
            // The first step slides into a second one of the same key, so a single note is held
            // from tick 0 to tick 11 and no second note-on appears at tick 6.
            seq.SetStepCount(2);
            seq.SetStep(1, 0, EngStep(48, true));
            seq.SetStep(1, 1, EngStep(48));
        },
        "1");
    // Clocks are 100 samples apart, far from the internal 918.75, so ticks can only come from the
    // input. Ticks 0 to 2 run before the stop at 600, and the continue at 700 resumes at tick 3.
    const EngWords script = {{100, 0xF8}, {200, 0xFA}, {300, 0xF8}, {400, 0xF8}, {500, 0xF8}, {600, 0xFC},
                             {700, 0xFB}, {800, 0xF8}, {900, 0xF8}, {1000, 0xF8}, {1100, 0xF8}, {1200, 0xF8},
                             {1300, 0xF8}, {1400, 0xF8}, {1500, 0xF8}, {1600, 0xF8}, {1700, 0xF8}, {1800, 0xFA},
                             {1900, 0xF8}};
    for (const auto& w : script) Script()->Send(w.first, w.second);
    RunTo(2000);
    const EngWords expected = {
        {100, 0xF8},  // passed on, but no tick before a start
        {200, 0xFA},
        {300, 0xF8}, {300, EngW(0xB0, 1, 0)}, {300, EngW(0x90, 48, 100)},  // tick 0
        {400, 0xF8}, {500, 0xF8},
        {600, 0xFC}, {600, EngW(0x80, 48, 0)},  // every sounding note ends
        {700, 0xFB},
        {800, 0xF8}, {900, 0xF8}, {1000, 0xF8}, {1100, 0xF8}, {1200, 0xF8},  // ticks 3..7
        // tick 11: the held note's own off is dropped (the stop ended it)
        {1300, 0xF8}, {1400, 0xF8}, {1500, 0xF8}, {1600, 0xF8},
        {1700, 0xF8},  // tick 12: the bar ends; a new bar starts
        {1700, EngW(0xB0, 1, 0)}, {1700, EngW(0x90, 48, 100)},
        {1800, EngW(0x80, 48, 0)}, {1800, 0xFA},  // a start rewinds
        {1900, 0xF8}, {1900, EngW(0xB0, 1, 0)}, {1900, EngW(0x90, 48, 100)},
    };
    // Compares the complete log, so the order within one time counts too: a stop is passed on
    // before the note-off it causes, while a restart sends the note-off first.
    EXPECT_EQ(Log()->Words(), expected);
}

// ---- Patch Select ----------------------------------------------------------------

class PatchSelect : public SeqEngine {
protected:
    // Script -> "Patch Select" -> log, and a slider at 2 V in program 0 and
    // 7 V in program 5.
    void BuildPatch(const char* channel = "0") {
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        CUG* script = AddModule(root.get(), s_types.midi_script, "Script");
        CUG* select = AddModule(root.get(), FindBuiltInType("Patch Select"), "Select");
        CUG* log = AddModule(root.get(), s_log, "Log");
        auto* slider = dynamic_cast<Ctl_Slider*>(AddModule(root.get(), FindBuiltInType("Slider"), "Level"));
        ASSERT_NE(slider, nullptr);
        Wire(PlugOf(script, "MIDI Out"), PlugOf(select, "MIDI In"));
        Wire(PlugOf(select, "MIDI Out"), PlugOf(log, "MIDI In"));
        // The text counts from 0, so "2" listens to status nibble 2; "-1" means every channel.
        PlugOf(select, "Channel")->SetValueText(channel);
        PlugOf(slider, "Lo Value")->SetValueText("0");
        PlugOf(slider, "Hi Value")->SetValueText("10");
        // With this on, the slider would keep its value and Level() could not show a program
        // change.
        PlugOf(slider, "Ignore Program Change")->SetValueText("0");
        // Fills all programs, so it has to come before the line that gives program 5 its own
        // value.
        slider->SetAllPatchesText("2");
        slider->SetPatchDouble(5, 7.0);
        StartDocument(std::move(root));
    }
    // Reads the running unit and not the document, on a scale of 0 to 1: 2 V of the 0 to 10 range
    // reads 0.2, and 7 V reads 0.7.
    float Level() { return static_cast<ug_control*>(Module("Level")->GetUnit())->GetNormalisedValue(); }
    EngWords Sent() { return Log()->Words(); }
};

TEST_F(PatchSelect, AMidiProgramChangeSwitchesTheContainerOnce) {
    BuildPatch();
    RunTo(64);
    EXPECT_FLOAT_EQ(Level(), 0.2f);
    Script()->Send(100, EngW(0xC0, 5));
    RunTo(300);
    EXPECT_FLOAT_EQ(Level(), 0.7f) << "every unit recalled program 5";
    EXPECT_EQ(m_e->root->GetCurrentProgram(), 0) << "the document follows at its refresh";
    m_e->engine_app.Idle();
    EXPECT_EQ(m_e->root->GetCurrentProgram(), 5);
    Script()->Send(400, EngW(0xC0, 5));  // the same program again
    RunTo(600);
    m_e->engine_app.Idle();
    // The log is read after Idle has moved the document to program 5, so an echo of that move
    // would show here as a second word.
    EXPECT_EQ(Sent(), (EngWords{{100, EngW(0xC0, 5)}})) << "sent once, never echoed";
    EXPECT_FLOAT_EQ(Level(), 0.7f);
    // Not below 128: the document does not follow.
    Script()->Send(700, EngW(0xC0, 130));
    RunTo(800);
    m_e->engine_app.Idle();
    EXPECT_EQ(m_e->root->GetCurrentProgram(), 5);
}

TEST_F(PatchSelect, AnotherChannelsChangeIsNotSeen) {
    BuildPatch("2");
    Script()->Send(100, EngW(0xC0, 5));
    // Both messages ask for program 5, so the document alone cannot tell which one took effect;
    // the time 150 in the log does.
    Script()->Send(150, EngW(0xC2, 5) & ~0);  // channel 3: its own
    RunTo(300);
    m_e->engine_app.Idle();
    EXPECT_EQ(m_e->root->GetCurrentProgram(), 5);
    EXPECT_EQ(Sent(), (EngWords{{150, EngW(0xC2, 5)}}));

    // Repeats the case with only the foreign channel's message, to show that it neither switches
    // the document nor passes through.
    BuildPatch("2");
    Script()->Send(100, EngW(0xC0, 5));
    RunTo(300);
    m_e->engine_app.Idle();
    EXPECT_EQ(m_e->root->GetCurrentProgram(), 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PatchSelect, AContainerProgramChangeIsSentOnce) {
    BuildPatch("-1");
    RunTo(64);
    m_e->root->SetCurrentProgram(5);
    RunTo(256);
    // Setting the program it already has must add no message.
    m_e->root->SetCurrentProgram(5);
    RunTo(512);
    m_e->engine_app.Idle();
    // Runs on after Idle so that a message caused by the document's refresh would still reach the
    // log before the count.
    RunTo(768);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].second, EngW(0xC0, 5)) << "channel All sends on channel 1";
    EXPECT_FLOAT_EQ(Level(), 0.7f);
}

// A unit that is not open sends nothing: its "MIDI Out" ring stays empty
// and no program change reaches a voice.
TEST_F(PatchSelect, BeforeOpenNothingIsSent) {
    ug_patch_sel unit;
    std::vector<InterfaceObject> pins;
    unit.ListInterface(pins);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[ug_patch_sel::PN_MIDI_OUT].GetName(), "MIDI Out");
    // Points at the unit's own output buffer, so the write index can be read without any engine or
    // wire.
    const auto* out = static_cast<const UMidiBuffer*>(pins[ug_patch_sel::PN_MIDI_OUT].GetVariable());
    ASSERT_NE(out, nullptr);
    // Tries each route to a program change in turn. The number is still remembered, as the last
    // check shows, though nothing is written.
    unit.SetProgram(5);
    unit.OnUiNotify(ug_patch_sel::UI_PROGRAM_WRITTEN, 0);
    unit.SendProgramChange();
    EXPECT_EQ(out->WriteIndex(), 0) << "a program change was written";
    EXPECT_EQ(unit.GetProgram(), 5);
}

// A host restoring its state hands over the bank chunk (which holds no
// program number and switches nothing) and then sets the program: the
// container's program change goes out once, and every unit recalls it.
TEST_F(PatchSelect, AProgramChangeAfterAChunkRestoreIsSentOnce) {
    BuildPatch("-1");
    RunTo(64);
    m_e->root->SetCurrentProgram(5);
    // Taken while program 5 is current, so a bank that did carry its program number would be
    // caught by the later check for program 0.
    std::vector<uint8_t> bank = m_e->root->WriteParameterChunk(false);
    m_e->root->SetCurrentProgram(0);
    RunTo(256);
    m_e->engine_app.Idle();
    const EngWords before = Sent();
    // The changes to 5 and back to 0 are both sent, even though no samples ran between them.
    ASSERT_EQ(before.size(), 2u);

    EXPECT_EQ(m_e->root->SetChunk(bank.data(), static_cast<int32_t>(bank.size()), false), 0);
    RunTo(512);
    m_e->engine_app.Idle();
    EXPECT_EQ(Sent(), before) << "the chunk itself sends nothing";
    EXPECT_EQ(m_e->root->GetCurrentProgram(), 0);

    m_e->root->SetCurrentProgram(5);
    RunTo(768);
    m_e->engine_app.Idle();
    // A second round of running and refreshing gives a late duplicate time to appear before the
    // log is counted.
    RunTo(1024);
    m_e->engine_app.Idle();
    const EngWords sent = Sent();
    ASSERT_EQ(sent.size(), before.size() + 1);
    EXPECT_EQ(sent.back().second, EngW(0xC0, 5));
    EXPECT_FLOAT_EQ(Level(), 0.7f);
}

TEST_F(PatchSelect, DeletingTheModuleReturnsToProgramZero) {
    // Works on the document alone, without an engine, so the return to program 0 comes from the
    // deletion itself.
    std::unique_ptr<CContainer> root(test::NewContainer(s_types));
    CUG* select = AddModule(root.get(), FindBuiltInType("Patch Select"), "Select");
    root->SetCurrentProgram(5);
    select->Delete();
    EXPECT_EQ(root->GetCurrentProgram(), 0);
}

}  // namespace
}  // namespace kv
