// The host's GUI thread suspends and resumes the effect (and changes its
// sample rate, which restarts it) while the host's audio thread keeps
// calling processEvents, setParameter and processReplacing. No call
// crashes, and no block is torn: each output block is either the whole
// input passed through (active) or whole silence (inactive).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/vst2/vst_event_list.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv::test {
namespace {

TEST(KvVstThreads, SuspendAndResumeAgainstTheAudioThread) {
    PluginFolder folder;
    vst2::VstPluginHost host;
    OpenPlugin(host, folder.Install("Hammered", ThroughAndSliderPatch("Hammered", "/tmp/kv-vst-threads-test/")),
               48000.0f, 128);
    vst2::AEffect* effect = host.Effect();
    host.Resume();

    constexpr int kFrames = 128;
    std::atomic<bool> done{false};
    std::atomic<int> active_blocks{0}, silent_blocks{0}, torn_blocks{0};
    std::thread audio([&] {
        vst2::vst_event_list events(8);
        Channels in(3, kFrames), out(3, kFrames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kFrames; ++i) in.data[size_t(c)][size_t(i)] = 0.5f + 0.1f * float(c) + 1e-4f * float(i);
        int round = 0;
        while (!done.load() || active_blocks.load() < 50) {
            events.Clear();
            events.AddMidi(round % kFrames, 0x90, uint8_t(round % 128), 64);
            effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, events.Events(), 0.0f);
            effect->setParameter(effect, 0, float(round % 7) / 7.0f);
            effect->processReplacing(effect, in.Ptr(), out.Ptr(), kFrames);
            bool all_input = true, all_zero = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kFrames; ++i) {
                    const float v = out.data[size_t(c)][size_t(i)];
                    all_input = all_input && v == in.data[size_t(c)][size_t(i)];
                    all_zero = all_zero && v == 0.0f;
                }
            if (all_input)
                active_blocks.fetch_add(1);
            else if (all_zero)
                silent_blocks.fetch_add(1);
            else
                torn_blocks.fetch_add(1);
            std::vector<vst2::VstMidiEvent> sent;
            host.TakeMidiOutput(sent);
            ++round;
            if (round > 2000000) break;
        }
    });

    for (int i = 0; i < 300; ++i) {
        const auto dispatch = [&](int32_t opcode, intptr_t value, float opt = 0.0f) {
            effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
        };
        switch (i % 5) {
            case 0: dispatch(vst2::effMainsChanged, 0); break;
            case 1: dispatch(vst2::effMainsChanged, 1); break;
            case 2: dispatch(vst2::effMainsChanged, 1); break;  // a resume without a suspend
            case 3: dispatch(vst2::effSetSampleRate, 0, i % 2 ? 44100.0f : 48000.0f); break;
            case 4: dispatch(vst2::effIdle, 0); break;
        }
        std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(torn_blocks.load(), 0);
    EXPECT_GE(active_blocks.load(), 50);
    EXPECT_GT(silent_blocks.load(), 0);
}

}  // namespace
}  // namespace kv::test
