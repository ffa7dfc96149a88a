// The genetic programmer's units through the engine: the trigger's notes,
// the band map and band levels, the reference and clone captures with
// their timing, the waits for the GUI and for silence, the message without
// a trigger, and no allocation on the audio thread.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/engine/support/alloc_counter.h"
#include "tests/modules/genprog/genprog_rig.h"

namespace kv::test {
namespace {

constexpr int32_t Word(int status, int d1, int d2) { return status | d1 << 8 | d2 << 16; }
constexpr uint32_t kHop = 512;
constexpr uint32_t kCapture = kHop * ug_genprog::kFrames;  // note to last frame

TEST(GenProgBands, At44100TheFirstBinsSpreadOverTheLowBands) {
    std::vector<int32_t> map(ug_genprog::kBins);
    ug_genprog::BuildBandMap(44100.0f, map.data());
    EXPECT_EQ(map[0], -1);  // 0 Hz
    EXPECT_EQ(map[1], 2);   // 43.07 Hz
    EXPECT_EQ(map[2], 31);  // 86.13 Hz
    EXPECT_EQ(map[511], 255);
    for (int k = 2; k < ug_genprog::kBins; ++k) EXPECT_GE(map[k], map[k - 1]) << k;
    // At a rate whose top bins would land beyond the last band, the map
    // still stays inside the row.
    ug_genprog::BuildBandMap(1e9f, map.data());
    for (int k = 0; k < ug_genprog::kBins; ++k) EXPECT_LE(map[k], 255);
}

TEST(GenProgBands, BandLevelIsDecibelsOfSixteenTimesTheAmplitude) {
    struct Case {
        double sixteen_a;
        float level;
    };
    const Case cases[] = {{1.0, 1.0f}, {0.1, 0.75f}, {1e-4, 0.0f}, {1e-6, 0.0f}, {0.0, 0.0f}, {10.0, 1.25f}};
    for (const Case& c : cases) {
        const double a = c.sixteen_a / 16.0;
        EXPECT_NEAR(ug_genprog::BandLevel(static_cast<float>(a * a)), c.level, 1e-5) << c.sixteen_a;
    }
}

// A tone on bin 2 (86.13 Hz) leaks into bins 1 and 3 through the window:
// bin 1's power lands a third each on bands 0-2, bin 2's a 29th each on
// bands 3-31.
TEST(GenProgBands, ACapturedFrameSharesABinOverItsBands) {
    GenProgRig rig(64);
    rig.original->m_freq_hz = 2.0f * 44100.0f / 1024.0f;
    // Frame 4: its window lies wholly inside the note.
    rig.RunTo(5 * kHop + 1);
    const float* frame0 = rig.target.data() + 4 * ug_genprog::kBands;
    EXPECT_GT(frame0[0], 0.0f);
    EXPECT_FLOAT_EQ(frame0[1], frame0[0]);
    EXPECT_FLOAT_EQ(frame0[2], frame0[0]);
    // Bin 1 holds a quarter of bin 2's power (the window's neighbour
    // bin): a third of it against a 29th of bin 2's, as levels.
    EXPECT_NEAR(frame0[2] - frame0[3], 0.125 * std::log10(29.0 / 12.0), 0.002);
    for (int b = 4; b <= 31; ++b) EXPECT_FLOAT_EQ(frame0[b], frame0[3]) << b;
    EXPECT_NE(frame0[32], frame0[31]);
    EXPECT_EQ(rig.target[5 * ug_genprog::kBands], GenProgRig::kUntouched);  // frame 5 not yet
}

TEST(GenProgTrigger, NotesGoOutOnTheTestedSynthsOutputWithTheirNoteOffLater) {
    GenProgRig rig(64);
    rig.RunTo(2 * kCapture);
    const std::vector<ToneSynth::Seen>& seen = rig.original->m_log;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].time, 0u);  // the trigger's clock at the start
    EXPECT_EQ(seen[0].word, Word(0x90, 0x26, 0x64));
    EXPECT_EQ(seen[1].time, 10000u);
    EXPECT_EQ(seen[1].word, Word(0x80, 0x26, 0x41));
    const std::vector<ToneSynth::Seen>& cloned = rig.clone->m_log;
    ASSERT_EQ(cloned.size(), 2u);
    EXPECT_EQ(cloned[0].word, Word(0x90, 0x26, 0x64));
    EXPECT_EQ(cloned[1].word, Word(0x80, 0x26, 0x41));
    EXPECT_EQ(cloned[1].time, cloned[0].time + 10000u);
}

// The reference's 100 frames: the first one hop after the note, the last
// 51200 samples after it; then the clone at once, at the trigger's clock.
TEST(GenProgCapture, HundredFramesFromOneHopToFiftyOneThousandTwoHundred) {
    GenProgRig rig(1);
    rig.RunTo(kHop);
    EXPECT_EQ(rig.genprog->FrameCounter(), 0);
    rig.RunTo(kHop + 1);
    EXPECT_EQ(rig.genprog->FrameCounter(), 1);
    rig.RunTo(kCapture);
    EXPECT_EQ(rig.genprog->FrameCounter(), 99);
    EXPECT_EQ(rig.reference[0], GenProgRig::kUntouched);
    rig.RunTo(kCapture + 1);
    EXPECT_EQ(rig.reference, rig.target);  // the reference is kept
    EXPECT_NE(rig.reference[99 * ug_genprog::kBands + 40], GenProgRig::kUntouched);
    EXPECT_EQ(rig.genprog->FrameCounter(), 0);  // the clone's test began
    rig.RunTo(kCapture + 2);
    const std::vector<uint32_t> clone_notes = rig.NoteOnTimes(rig.clone);
    ASSERT_EQ(clone_notes.size(), 1u);
    EXPECT_EQ(clone_notes[0], kCapture + 1);  // the trigger ran this sample already
    EXPECT_EQ(rig.genprog->FinishedCloneTests(), 0u);
    rig.RunTo(clone_notes[0] + kCapture);
    EXPECT_EQ(rig.genprog->FinishedCloneTests(), 0u);
    rig.RunTo(clone_notes[0] + kCapture + 1);
    EXPECT_EQ(rig.genprog->FinishedCloneTests(), 1u);
    EXPECT_TRUE(rig.genprog->IsDone());
    EXPECT_FALSE(rig.engine.master.IsStopping());
}

TEST(GenProgCapture, WithoutATriggerItSaysSoAsksToStopAndRecordsNothing) {
    GenProgRig rig(64, false);
    rig.RunTo(3 * kCapture);
    EXPECT_TRUE(rig.engine.master.IsStopping());
    std::vector<std::string> messages;
    rig.engine.app.m_queue.WithLock([&] { messages = rig.engine.app.m_messages; });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "My GenProg : You need a 'GenProg Trigger unit' to trigger the two synths");
    EXPECT_EQ(rig.target, std::vector<float>(ug_genprog::kValues, GenProgRig::kUntouched));
    EXPECT_EQ(rig.reference, rig.target);
}

// Program mode with the GUI not answering: once the clone is silent, each
// processing call waits 10 x 10 ms, never more; a request from the GUI
// ends the wait, and UI event 3 starts the next test after 100 silent
// samples.
TEST(GenProgWaits, AtMostTenWaitsOfTenMillisecondsPerCall) {
    GenProgRig rig(64);
    SleepCounter sleeps;
    rig.RunTo(2 * kCapture + 64 * 3);
    ASSERT_EQ(rig.genprog->FinishedCloneTests(), 1u);
    const uint32_t finished = 2 * kCapture + 64;  // within a block of it
    (void)finished;
    SleepCounter::s_calls = 0;
    SleepCounter::s_total_ms = 0;
    for (int call = 0; call < 5; ++call) {
        const int before = SleepCounter::s_calls;
        rig.engine.Run(64);
        EXPECT_EQ(SleepCounter::s_calls - before, 10) << call;
    }
    EXPECT_EQ(SleepCounter::s_total_ms, 5 * 100);

    // A posted request ends the wait of the call that sees it: here the
    // "GUI" posts during the third sleep.
    static GenProgRig* s_rig;
    s_rig = &rig;
    platform::SetSleepFunction([](unsigned ms) {
        SleepCounter::Count(ms);
        if (SleepCounter::s_calls == 3) s_rig->engine.master.PostUiNotify(s_rig->original, 0x7777, 0);
    });
    SleepCounter::s_calls = 0;
    rig.engine.Run(64);
    EXPECT_EQ(SleepCounter::s_calls, 3);

    platform::SetSleepFunction(&SleepCounter::Count);
    const uint32_t next = rig.engine.master.SampleClock();
    rig.engine.master.PostUiNotify(rig.genprog, ug_genprog::kUiNextCandidate, 0);
    SleepCounter::s_calls = 0;
    rig.RunTo(next + 64 * 3);
    EXPECT_EQ(SleepCounter::s_calls, 0);
    const std::vector<uint32_t> notes = rig.NoteOnTimes(rig.clone);
    ASSERT_EQ(notes.size(), 2u);
    // Drained at the block's start, the event resets the countdown; the
    // silent clone counts 100 samples (within the block that reaches them).
    EXPECT_GE(notes[1], next + 100);
    EXPECT_LE(notes[1], next + 128);
    EXPECT_FALSE(rig.genprog->IsDone());
}

TEST(GenProgWaits, ADroningCloneIsNeverRetested) {
    for (const int mode : {ug_genprog::MODE_PROGRAM, ug_genprog::MODE_COMPARE}) {
        SCOPED_TRACE(mode);
        GenProgRig rig(64, true, mode, true);
        SleepCounter sleeps;
        rig.RunTo(2 * kCapture + 128);
        if (mode == ug_genprog::MODE_PROGRAM) rig.engine.master.PostUiNotify(rig.genprog, ug_genprog::kUiNextCandidate, 0);
        rig.RunTo(6 * kCapture);
        EXPECT_EQ(rig.NoteOnTimes(rig.clone).size(), 1u);
        EXPECT_EQ(SleepCounter::s_calls, 0);
        EXPECT_EQ(rig.genprog->SilenceCountdown(), ug_genprog::kSilence);
    }
}

// Compare mode: the silence countdown starts at 100 (it is set at the
// start and at each capture), so every retest follows 100 silent samples,
// the engine is asked to stop after each test and nobody waits.
TEST(GenProgWaits, CompareModeRetestsAfterAHundredSilentSamples) {
    GenProgRig rig(1, true, ug_genprog::MODE_COMPARE);
    SleepCounter sleeps;
    EXPECT_EQ(rig.genprog->SilenceCountdown(), ug_genprog::kSilence);
    rig.RunTo(4 * kCapture);
    const std::vector<uint32_t> notes = rig.NoteOnTimes(rig.clone);
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0], kCapture + 1);
    // The test ends at note + 51200; 100 silent samples later (the clone
    // stopped 10000 samples after its note) the trigger plays again at its
    // clock, one sample on.
    EXPECT_EQ(notes[1], notes[0] + kCapture + 100);
    EXPECT_EQ(notes[2], notes[1] + kCapture + 100);
    EXPECT_TRUE(rig.engine.master.IsStopping());
    EXPECT_EQ(rig.genprog->FinishedCloneTests(), 0u);  // nothing to score
    EXPECT_EQ(SleepCounter::s_calls, 0);
}

TEST(GenProgAudio, CapturingAndRetestingAllocateNothing) {
    ASSERT_EQ(ProbeAllocationCount(), 1);
    GenProgRig rig(64, true, ug_genprog::MODE_COMPARE);
    rig.RunTo(1024);  // the first blocks settle
    const long allocations = AllocationsDuring([&] { rig.RunTo(5 * kCapture); });
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(rig.NoteOnTimes(rig.clone).size(), 3u);
}

}  // namespace
}  // namespace kv::test
