// Once warmed up, the signal units allocate nothing while they process:
// ramps live inside their smart outputs, the adders' lists are sized at
// open, and finding a shared table that exists takes no allocation.
#include <gtest/gtest.h>

#include "engine/graph/ug_adder.h"
#include "engine/graph/ug_adder_midi.h"
#include "engine/registry/lookup_table.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/signal_units.h"
#include "tests/engine/support/test_engine.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kSubBlock = 96;

// Fetches its tables on every UI code 20, as a voice opened during play does.
class TableReader : public TestUnit {
public:
    void Open() override {
        GetSharedTable("alloc curve", &m_table, TableKeyForSampleRate(SampleRate()));
        m_table->SetSize(514);
        m_table->SetFilled(true);
        GetInterpolationTable();
        ug_base::Open();
    }
    void OnUiNotify(int32_t code, int32_t value) override {
        if (code != 20) return ug_base::OnUiNotify(code, value);
        GetSharedTable("alloc curve", &m_table, TableKeyForSampleRate(SampleRate()));
        m_sum += m_table->InterpolateUnit(0.5f) + GetInterpolationTable()[3];
    }
    ULookup* m_table = nullptr;
    float m_sum = 0.0f;
};

TEST(SignalAllocations, SteadyStateProcessingAllocatesNothing) {
    TestEngine engine(kSubBlock);
    // Smart outputs ramping and jumping, driven by MIDI.
    auto* feed = engine.Add<MidiScript>(kSourceOrder);
    auto* level = engine.Add<CcLevel>(smart_output::RAMP_SMOOTH, 0);
    ug_base::Connect(feed->GetPlug(MidiScript::PN_MIDI_OUT), level->GetPlug(CcLevel::PN_MIDI_IN));
    // An audio adder whose sources keep changing state.
    auto* adder = engine.Add<ug_adder>();
    adder->m_sort_order = kMiddleOrder;
    auto* a = engine.Add<Source>(0.25f);
    auto* b = engine.Add<Source>(0.5f);
    ug_base::Connect(a->GetPlug(Source::PN_OUT), adder->GetPlug(ug_adder::PN_IN));
    ug_base::Connect(b->GetPlug(Source::PN_OUT), adder->GetPlug(ug_adder::PN_IN));
    ug_base::Connect(level->GetPlug(CcLevel::PN_OUT), adder->GetPlug(ug_adder::PN_IN));
    auto* sink = engine.Add<Recorder>();
    ug_base::Connect(adder->GetPlug(ug_adder::PN_OUT), sink->GetPlug(Recorder::PN_IN));
    // A MIDI adder merging two feeds.
    auto* midi_adder = engine.Add<ug_adder_midi>();
    midi_adder->m_sort_order = kMiddleOrder;
    auto* feed2 = engine.Add<MidiScript>(kSourceOrder);
    ug_base::Connect(feed->GetPlug(MidiScript::PN_MIDI_OUT), midi_adder->GetPlug(ug_adder_midi::PN_IN));
    ug_base::Connect(feed2->GetPlug(MidiScript::PN_MIDI_OUT), midi_adder->GetPlug(ug_adder_midi::PN_IN));
    auto* midi_sink = engine.Add<MidiRecorder>();
    midi_sink->m_seen.reserve(4096);
    ug_base::Connect(midi_adder->GetPlug(ug_adder_midi::PN_OUT), midi_sink->GetPlug(MidiRecorder::PN_IN));
    auto* reader = engine.Add<TableReader>();

    const int blocks = 40;
    for (int k = 0; k < blocks; ++k) {
        const uint32_t t = static_cast<uint32_t>(k * kSubBlock);
        feed->Send(t + 5, MidiWord(0xB0, (k % 3) * 20, (k * 7) % 100));
        feed2->Send(t + 5, MidiWord(0x90, 60, 100));
        a->At(t + 10, k % 2 ? Source::CODE_STREAM : Source::CODE_STATIC, 100 * k);
        b->At(t + 50, k % 3 ? Source::CODE_FREEZE : Source::CODE_STREAM);
        reader->AddEvent(reader->NewEvent(t + 1, UET_UI_NOTIFY, 20, 0));
    }
    sink->m_states.reserve(4096);
    // The recorder grows per sample: keep it from allocating.
    sink->m_samples.reserve(blocks * kSubBlock);
    engine.Start();
    engine.Run(10 * kSubBlock);

    ASSERT_EQ(ProbeAllocationCount(), 1) << "the counter must see allocations";
    EXPECT_EQ(AllocationsDuring([&] {
                  for (int k = 10; k < blocks; ++k) engine.Run(kSubBlock);
              }),
              0);
    EXPECT_GT(midi_sink->m_seen.size(), 50u);
    EXPECT_NE(reader->m_sum, 0.0f);
}

}  // namespace
