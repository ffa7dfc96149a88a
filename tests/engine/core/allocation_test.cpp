// Once warmed up, processing makes no heap allocation: events come from the
// engine's pool and every buffer exists from set-up on.
#include <gtest/gtest.h>

#include "engine/core/midi_buffer.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_units.h"

using namespace kv;
using namespace kv::test;

namespace {

// Exercises the event paths every span: MIDI through a ring, deferred
// calls, program changes.
class Busy : public TestUnit {
public:
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
        pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&Busy::Work);
        ug_base::Open();
    }
    void Work(int, int n) {
        UMidiBuffer* ring = GetPlug(0)->GetMidiBuffer();
        for (int i = 0; i < 8; ++i) ring->Add(m_clock + static_cast<uint32_t>(i * n / 8), 0x403C90);
        QueueMidiEvents(&m_midi_in, -1, 0);
        QueueFunctionCall(m_clock + static_cast<uint32_t>(n / 2), static_cast<ug_func>(&Busy::Tick));
        AddProgramChangeEvent(m_clock + static_cast<uint32_t>(n - 1), 3);
    }
    void Tick() { ++m_ticks; }
    midi_input m_midi_in;
    int m_ticks = 0;
};

}  // namespace

TEST(SteadyState, ProcessingDoesNotAllocate) {
    TestEngine engine(128);
    auto* gen = engine.Add<Generator>();
    UPlug* source = gen->GetPlug(Generator::PN_OUT);
    PassThrough* last = nullptr;
    for (int i = 0; i < 20; ++i) {
        last = engine.Add<PassThrough>();
        last->m_sort_order = 100 - i;
        ug_base::Connect(source, last->GetPlug(PassThrough::PN_IN));
        source = last->GetPlug(PassThrough::PN_OUT);
    }
    gen->m_sort_order = 200;
    auto* busy = engine.Add<Busy>();
    busy->GetPlug(0)->CreateBuffer();
    ug_base::Connect(busy->GetPlug(0), busy->GetPlug(1));
    engine.Start();
    auto cycle = [&](int round) {
        // The source goes static, the chain sleeps, the source streams again.
        if (round % 40 == 10) gen->SendUiNotify(10, round);
        if (round % 40 == 30) gen->SendUiNotify(11, 0);
        engine.Run(100 + round % 7);
    };
    for (int round = 0; round < 200; ++round) cycle(round);
    ASSERT_EQ(ProbeAllocationCount(), 1) << "the counter must see allocations";
    EXPECT_EQ(AllocationsDuring([&] {
                  for (int round = 200; round < 1200; ++round) cycle(round);
              }),
              0);
    EXPECT_GT(busy->m_ticks, 1000);
    EXPECT_TRUE(engine.master.IsListed(last));
}
