// The host saves the plug-in's state from its GUI thread while its audio
// thread keeps calling processReplacing: each getChunk brings the document up
// to date (host values the audio thread has not taken yet, and the refreshes
// the units queued) while the units run. No call races the audio thread, and
// once the audio thread is quiet the chunk holds the host's last value.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "document/programs/param_chunk.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv::test {
namespace {

constexpr int kFrames = 64;

Bytes SliderPatch() {
    AttachModuleDatabase("/tmp/kv-vst-values-threads-test/");
    Bytes document;
    {
        PluginPatch patch("Saved");
        CUG* slider = patch.Add("Slider", "Level");
        patch.ToHost(slider, "Signal Out");
        slider->SetName("Level");
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    return document;
}

// The volts the chunk holds for the slider; NaN when it holds none.
double ChunkVolts(const Bytes& chunk) {
    ChunkContents contents;
    if (ParseParamChunk(chunk, ChunkScope::CurrentProgram, contents) != ChunkParseResult::Ok ||
        contents.parameters.size() != 1 || contents.parameters[0].texts.size() != 1)
        return std::nan("");
    return std::stod(contents.parameters[0].texts[0]);
}

TEST(KvVstValuesThreads, ChunksTakenWhileTheAudioThreadRuns) {
    PluginFolder folder;
    vst2::VstPluginHost host;
    OpenPlugin(host, folder.Install("Saved", SliderPatch()), 48000.0f, kFrames);
    vst2::AEffect* effect = host.Effect();
    host.Resume();

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        Channels in(0, kFrames), out(1, kFrames);
        while (!done.load()) {
            effect->processReplacing(effect, in.Ptr(), out.Ptr(), kFrames);
            blocks.fetch_add(1);
        }
    });

    constexpr int kRounds = 200;
    int unreadable = 0;
    for (int k = 1; k <= kRounds; ++k) {
        const float position = static_cast<float>(k) / 256.0f;
        host.SetParameter(0, position);
        const double volts = ChunkVolts(host.GetChunk(true));
        // A value the audio thread takes at this very moment may reach the
        // chunk only at the next call; never anything but a value that was set.
        if (!(volts >= 0.0 && volts <= 10.0 * position + 0.006)) ++unreadable;
        if (k % 16 == 0) std::this_thread::yield();
    }
    while (blocks.load() < 20) std::this_thread::yield();
    done.store(true);
    audio.join();

    EXPECT_EQ(unreadable, 0);
    const float last = static_cast<float>(kRounds) / 256.0f;
    EXPECT_NEAR(ChunkVolts(host.GetChunk(true)), 10.0 * last, 0.006);
    EXPECT_NEAR(ChunkVolts(host.GetChunk(false)), 10.0 * last, 0.006);
    // The document keeps a unit's value as its text ("%.3f" volts): the
    // host reads its value back within that step.
    EXPECT_NEAR(host.GetParameter(0), last, 1e-3);
    host.Suspend();
    EXPECT_NEAR(ChunkVolts(host.GetChunk(false)), 10.0 * last, 0.006);
}

}  // namespace
}  // namespace kv::test
