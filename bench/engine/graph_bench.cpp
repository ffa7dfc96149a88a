// Cost of the unit-graph set-up and of voice allocation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/ug_container.h"

#include "builtin/builtin_modules.h"
#include "engine/core/uplug.h"
#include "engine/voices/ug_midi_to_cv.h"
#include "tests/engine/graph/graph_units.h"
#include "tests/engine/support/container_engine.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kSubBlock = 96;

benchmark::Counter PerItem(double items_per_iteration) {
    return benchmark::Counter(items_per_iteration,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A patch of 1,000 units: a note source feeding 20 chains of 10 polyphonic
// relays into one shared probe (through voice mixers), and 79 shared
// chains of 10 relays fed by static levels, 5 of them modulating the
// voice chains. 16 voices.
constexpr int kVoiceChains = 20;
constexpr int kSharedChains = 79;
constexpr int kChainLength = 10;

struct Patch {
    explicit Patch(ContainerEngine& engine) {
        engine.root->m_polyphony = 16;
        auto* ns = engine.Add<KeyNoteSource>();
        auto* probe = engine.Add<Probe>();
        std::vector<Node*> voice_heads;
        for (int c = 0; c < kVoiceChains; ++c) {
            UPlug* source = ns->GetPlug(KeyNoteSource::PN_KEY);
            for (int i = 0; i < kChainLength; ++i) {
                auto* node = engine.Add<Node>(2, 1);
                if (i == 0) voice_heads.push_back(node);
                ug_base::Connect(source, node->In(0));
                source = node->Out();
            }
            ug_base::Connect(source, probe->GetPlug(0));
        }
        for (int c = 0; c < kSharedChains; ++c) {
            UPlug* source = engine.Add<Level>(0.1f)->GetPlug(0);
            for (int i = 0; i < kChainLength - 1; ++i) {
                auto* node = engine.Add<Node>(2, 1);
                ug_base::Connect(source, node->In(0));
                source = node->Out();
            }
            if (c < kVoiceChains) ug_base::Connect(source, voice_heads[static_cast<size_t>(c)]->In(1));
        }
        units = 2 + kVoiceChains * kChainLength + kSharedChains * kChainLength;
        // Static levels feeding nothing make up the rest.
        for (; units < 1000; ++units) engine.Add<Level>(0.0f);
    }
    int units = 0;
};

// The module database stays attached across iterations, as it does across
// sound starts: its start-up is not part of a graph's set-up.
struct DatabaseAttached {
    DatabaseAttached() {
        RegisterBuiltinModules();
        AttachModuleDatabase("/tmp/");
    }
    ~DatabaseAttached() { ReleaseModuleDatabase(); }
};

// Making and wiring the units, the set-up steps and opening; the teardown
// is not timed.
void BM_GraphSetUp_1000Units_16Voices(benchmark::State& state) {
    DatabaseAttached database;
    int units = 0;
    int voices = 0;
    for (auto _ : state) {
        auto engine = std::make_unique<ContainerEngine>(kSubBlock);
        Patch patch(*engine);
        engine->Build();
        engine->Start();
        units = patch.units;
        voices = engine->root->VoiceCount();
        benchmark::DoNotOptimize(engine->master.FirstActive());
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["units"] = units;
    state.counters["voices"] = voices;
}
BENCHMARK(BM_GraphSetUp_1000Units_16Voices)->Unit(benchmark::kMillisecond);

// The set-up steps alone (polyphony, order, voices), without making,
// wiring and opening the units.
void BM_GraphBuildSteps_1000Units_16Voices(benchmark::State& state) {
    DatabaseAttached database;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ContainerEngine engine(kSubBlock);
            Patch patch(engine);
            state.ResumeTiming();
            engine.Build();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GraphBuildSteps_1000Units_16Voices)->Unit(benchmark::kMillisecond);

// Voice choice and note dispatch per note-on with 200 voices all sounding
// (every note steals the oldest one): MIDI-to-CV voices feeding a shared
// probe. The notes' events are handled by running a block every 64 notes
// (not timed).
void BM_NoteOn_200Voices(benchmark::State& state) {
    ContainerEngine engine(kSubBlock);
    engine.root->m_polyphony = 200;
    auto* ns = engine.Add<ug_midi_to_cv>();
    auto* probe = engine.Add<Probe>();
    ug_base::Connect(ns->GetPlug(ug_midi_to_cv::PN_GATE), probe->GetPlug(0));
    engine.Build();
    engine.Start();
    ug_container& voices = *engine.root;
    int key = 0;
    for (int i = 0; i < 200; ++i) voices.NoteOn(engine.master.SampleClock(), 0, 1 + (key++ % 127), 100);
    engine.Run(kSubBlock);
    int pending = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(voices.NoteOn(engine.master.SampleClock(), 0, 1 + (key++ % 127), 100));
        if (++pending == 64) {
            state.PauseTiming();
            engine.Run(kSubBlock);
            pending = 0;
            state.ResumeTiming();
        }
    }
    state.counters["voices"] = voices.VoiceCount();
    state.counters["ns_per_note_on"] = PerItem(1);
}
BENCHMARK(BM_NoteOn_200Voices);

}  // namespace

BENCHMARK_MAIN();
