#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "modules/oscillators/ug_oscillator2.h"
#include "modules/oscillators/uwavetable.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

// Plug-in instances open their engines on their own threads, possibly at
// the same moment and at different rates, and render at once: the wave sets
// are built by whichever comes first, exactly once, and every engine plays
// from the same immutable tables.
TEST(WaveSetsThreads, EnginesOnSeveralThreadsShareOneBuild) {
    constexpr int kThreads = 12;
    std::vector<std::vector<float>> renders(kThreads);
    std::vector<const WaveSet*> sets(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            UnitRig<ug_oscillator2> rig(64, i % 2 ? 48000.0f : 44100.0f, ug_oscillator2::PN_AUDIO_OUT);
            rig.Set(ug_oscillator2::PN_WAVEFORM, i % 3 == 0 ? "3" : "1");
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            rig.Render(4096);
            renders[static_cast<size_t>(i)] = rig.Samples();
            sets[static_cast<size_t>(i)] = rig.unit->CurrentWaveSet();
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        const int same = i % 6;  // same rate and waveform as thread `same`
        EXPECT_EQ(renders[static_cast<size_t>(i)], renders[static_cast<size_t>(same)]);
        EXPECT_EQ(sets[static_cast<size_t>(i)], i % 3 == 0 ? &TriangleWaveSet() : &SmoothSawWaveSet());
    }
}
