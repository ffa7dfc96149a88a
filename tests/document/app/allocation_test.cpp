// Once warmed up, host blocks through the application make no heap
// allocation: host audio and MIDI through a patch read from a document,
// with the host-parameter hook reaching the effect every block.
#include <gtest/gtest.h>

#include "tests/engine/support/alloc_counter.h"

#include <vector>

#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"

namespace kv::test {
namespace {

TEST(AppSteadyState, HostBlocksDoNotAllocate) {
    const AppTypes types = AttachAppTypes("/tmp/kv-app-alloc-test-types/");
    {
        platform::MessageRecorder messages;
        TempDir folder;
        const std::string library = folder.Path() + "/MySynth.so";
        {
            PatchBuilder patch(types);
            CUG* left = patch.Add(types.relay, "Left");
            CUG* midi = patch.Add(types.midi_relay, "Midi");
            patch.FromHost(left, "In");
            patch.FromHost(midi, "MIDI In");
            patch.ToHost(left, "Out");
            patch.ToHost(midi, "MIDI Out");
            patch.WriteBeside(library);
        }
        FakeEffect effect;
        ASSERT_TRUE(effect.Start(library));
        effect.m_block_size = 256;
        effect.Resume();
        ASSERT_TRUE(effect.IsActive());

        std::vector<float> in(256, 0.5f);
        std::vector<float> out(256, 0.0f);
        const std::vector<const float*> ins{in.data()};
        const std::vector<float*> outs{out.data()};
        std::vector<HostMidiEvent> events;
        for (int i = 0; i < 20; ++i) events.push_back({i * 11, (0x90 | (i << 8) | (100 << 16))});
        auto run = [&](int blocks) {
            for (int b = 0; b < blocks; ++b) {
                effect.App().GetEngineMaster()->RequestHostParameterHook();
                effect.Block(ins, outs, 256, events);
                effect.m_sent.clear();
            }
        };
        run(8);
        g_allocations = 0;
        g_counting = true;
        run(64);
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0);
        EXPECT_EQ(out[17], 0.5f);
        EXPECT_EQ(effect.m_parameter_applies.load(), 72);
    }
    ReleaseModuleDatabase();
}

}  // namespace
}  // namespace kv::test
