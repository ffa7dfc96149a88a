// Cost of the engine itself: units run per sub-block, sleeping units, events.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/uplug.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_units.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kUnits = 1000;
constexpr int kSubBlock = 96;

// Time per unit-block or per event (printed with an SI prefix: 40ns).
benchmark::Counter PerItem(double items_per_iteration) {
    return benchmark::Counter(items_per_iteration,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A streaming source feeding a chain of pass-through units.
void BM_ChainOfPassThroughUnits(benchmark::State& state) {
    TestEngine engine(kSubBlock);
    auto* gen = engine.Add<Generator>();
    gen->m_sort_order = 10 * kUnits + 10;
    UPlug* source = gen->GetPlug(Generator::PN_OUT);
    for (int i = 0; i < kUnits; ++i) {
        auto* pass = engine.Add<PassThrough>();
        pass->m_sort_order = 10 * (kUnits - i);
        ug_base::Connect(source, pass->GetPlug(PassThrough::PN_IN));
        source = pass->GetPlug(PassThrough::PN_OUT);
    }
    engine.Start();
    for (int i = 0; i < 10; ++i) engine.Run(kSubBlock);
    for (auto _ : state) {
        engine.Run(kSubBlock);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_unit_block"] = PerItem(kUnits);
}
BENCHMARK(BM_ChainOfPassThroughUnits);

// Units with static inputs: after one sub-block they leave the active list.
void BM_SleepingUnits(benchmark::State& state) {
    TestEngine engine(kSubBlock);
    for (int i = 0; i < kUnits; ++i) engine.Add<PassThrough>()->GetPlug(PassThrough::PN_IN)->SetValueFromText("1");
    engine.Start();
    for (int i = 0; i < 10; ++i) engine.Run(kSubBlock);
    if (engine.master.FirstActive() != nullptr) state.SkipWithError("units did not go to sleep");
    for (auto _ : state) {
        engine.Run(kSubBlock);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_unit_block"] = PerItem(kUnits);
}
BENCHMARK(BM_SleepingUnits);

class EventSink : public TestUnit {
public:
    void Open() override {
        SET_PROCESS(&EventSink::Work);
        ug_base::Open();
    }
    void Work(int, int n) { m_samples += n; }
    void HandleEvent(ug_event* e) override {
        m_sum += e->m_value1;
        ug_base::HandleEvent(e);
    }
    long m_samples = 0;
    long m_sum = 0;
};

// Events queued on a unit and handled at their times inside the span.
void BM_EventDispatch(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    TestEngine engine(kSubBlock);
    auto* sink = engine.Add<EventSink>();
    engine.Start();
    engine.Run(kSubBlock);
    for (auto _ : state) {
        const uint32_t start = engine.master.SampleClock();
        for (int i = 0; i < events; ++i)
            sink->AddEvent(sink->NewEvent(start + static_cast<uint32_t>(i * kSubBlock / events), UET_MIDI, i));
        engine.Run(kSubBlock);
    }
    benchmark::DoNotOptimize(sink->m_sum);
    state.counters["ns_per_event"] = PerItem(events);
}
BENCHMARK(BM_EventDispatch)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
