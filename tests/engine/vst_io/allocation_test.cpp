// Once warmed up, host blocks through the VST input and output units make
// no heap allocation: host audio in and out, host MIDI into the patch and
// the patch's MIDI back to the host.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/vst_io/vst_io_fixture.h"

namespace kv::test {
namespace {

TEST(VstIoSteadyState, HostBlocksDoNotAllocate) {
    FakeEffect effect;
    ContainerEngine engine(512);
    auto* in = AddVstIo<ug_vst_in>(engine, &effect, 2);
    auto* out = AddVstIo<ug_vst_out>(engine, &effect, 2);
    auto* relay = engine.Add<Relay>(IOF_NO_POLY);
    ug_base::Connect(in->GetPlug(1), out->GetPlug(1));
    ug_base::Connect(in->GetPlug(2), relay->GetPlug(Relay::PN_IN));
    ug_base::Connect(relay->GetPlug(Relay::PN_OUT), out->GetPlug(2));
    ug_base::Connect(in->GetPlug(ug_vst_in::PN_MIDI_OUT), out->GetPlug(ug_vst_out::PN_MIDI_IN));
    engine.Build();
    engine.Start();

    std::vector<std::vector<float>> inputs(2, std::vector<float>(300, 0.25f));
    std::vector<std::vector<float>> outputs(2, std::vector<float>(300, 0.0f));
    const std::vector<float*> ins{inputs[0].data(), inputs[1].data()};
    const std::vector<float*> outs{outputs[0].data(), outputs[1].data()};
    std::vector<HostMidiEvent> events;
    for (int i = 0; i < 40; ++i) events.push_back({i * 7, MidiWord(0x90, i, 100)});
    auto cycle = [&](int round) {
        const int frames = 100 + round % 200;
        effect.m_sent.clear();
        effect.Block(engine.master, ins, outs, frames, events, round % 3 == 1);
    };
    for (int round = 0; round < 100; ++round) cycle(round);
    ASSERT_EQ(ProbeAllocationCount(), 1) << "the counter must see allocations";
    EXPECT_EQ(AllocationsDuring([&] {
                  for (int round = 100; round < 1100; ++round) cycle(round);
              }),
              0);
    EXPECT_FALSE(effect.m_sent.empty());
    EXPECT_EQ(outputs[1][150], 0.25f);
}

}  // namespace
}  // namespace kv::test
