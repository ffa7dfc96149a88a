// Once warmed up, host blocks through the loaded plug-in make no heap
// allocation and take no lock: host audio in and out, host MIDI into the patch and back to
// the host, and host parameter values applied by the audio thread. The
// counter replaces operator new for the whole process, the plug-in library
// included.
#include <gtest/gtest.h>

#include "tests/engine/support/alloc_counter.h"

#include <vector>

#include "platform/vst2/vst_event_list.h"
#include "tests/plugin/vst_effect_fixture.h"

using kv::test::g_allocations;
using kv::test::g_counting;
using kv::test::g_lock_calls;

namespace kv::test {
namespace {

TEST(KvVstSteadyState, HostBlocksDoNotAllocate) {
    PluginFolder folder;
    const std::string path =
        folder.Install("Steady", ThroughAndSliderPatch("Steady", "/tmp/kv-vst-alloc-test/"));

    vst2::VstPluginHost host;
    g_allocations = 0;
    g_lock_calls = 0;
    g_counting = true;
    OpenPlugin(host, path, 48000.0f, 256);
    g_counting = false;
    // The counter sees what the plug-in allocates and locks.
    ASSERT_GT(g_allocations.exchange(0), 0);
    ASSERT_GT(g_lock_calls.exchange(0), 0);
    host.Resume();

    vst2::vst_event_list events(64);
    Channels in(3, 300, 0.25f), out(3, 300);
    std::vector<vst2::VstMidiEvent> sent;
    sent.reserve(100000);
    auto cycle = [&](int round) {
        const int frames = 100 + round % 200;
        events.Clear();
        for (int i = 0; i < 20; ++i) events.AddMidi(i * 5, 0x90, uint8_t(i), 100);
        host.ProcessEvents(events.Events());
        host.SetParameter(0, float(round % 10) / 10.0f);
        host.ProcessReplacing(in.Ptr(), out.Ptr(), frames);
        host.TakeMidiOutput(sent);
    };
    for (int round = 0; round < 100; ++round) cycle(round);
    sent.clear();
    g_lock_calls = 0;
    g_counting = true;
    for (int round = 100; round < 1100; ++round) cycle(round);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(g_lock_calls.load(), 0);
    EXPECT_EQ(sent.size(), 1000u * 20u);
    EXPECT_EQ(out.data[1][150], 0.25f);
}

}  // namespace
}  // namespace kv::test
