// The genetic programmer's two costs: on the GUI thread, what one refresh
// runs for a finished clone test (scoring 100 x 256 bands against the
// reference, breeding one child over ten parameters of a population of
// 100, ranking, installing the next candidate, the redraw request); on the
// audio thread, the capture units' cost per 64-sample block while they
// capture (the ring writes every block, one 1024-point transform every
// eighth block), measured through the engine master with only the trigger
// and the listening unit in the container. Run pinned to one core:
//   taskset -c 2 build/bench/gui/bench_genprog --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "builtin/builtin_modules.h"
#include "engine/core/uplug.h"
#include "engine/registry/module_info_list.h"
#include "modules/genprog/ctl_genprog.h"
#include "modules/genprog/ug_genprog.h"
#include "modules/genprog/ug_genprog_trigger.h"
#include "tests/engine/support/container_engine.h"

namespace {

using namespace kv;

class Volts : public generic_parameter {
public:
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return true; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return m_value; }
    void SetValueText(const std::string& text) override { m_value = text; }
    std::string GetName() override { return "Volts"; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return DT_DOUBLE; }
    std::string GetEnumList() override { return {}; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    std::string m_value;
};

class Synth : public CUG {
public:
    Synth() {
        for (auto& p : m_volts) m_list.push_back(&p);
    }
    GenericIterator<generic_parameter>* CreateParameterIterator() override { return new it_parameter_list(m_list); }
    Volts m_volts[10];
    std::vector<generic_parameter*> m_list;
};

void BM_RefreshScoresAndBreeds(benchmark::State& state) {
    Synth synth;
    Ctl_GenProg ctl(nullptr);
    ctl.SetFixedSeed(3);
    ctl.SetCloneSynth(&synth);
    ctl.Setup();
    for (size_t i = 0; i < ctl.Latest().size(); ++i) {
        ctl.Latest()[i] = static_cast<float>(i % 97) / 97.0f;
        ctl.Reference()[i] = static_cast<float>(i % 89) / 89.0f;
    }
    for (auto _ : state) {
        ctl.EvaluateCandidate();
        ctl.Redraw();
        benchmark::DoNotOptimize(ctl.GetEvaluationCount());
    }
    ctl.SetCloneSynth(nullptr);
}
BENCHMARK(BM_RefreshScoresAndBreeds)->Unit(benchmark::kMicrosecond);

void BM_CaptureUnitsPerBlock(benchmark::State& state) {
    RegisterBuiltinModules();
    test::ContainerEngine engine(64);
    engine.app.m_sample_rate = 44100.0f;
    std::vector<float> target(ug_genprog::kValues), reference(ug_genprog::kValues);
    engine.Add<ug_genprog_trigger>();
    auto* genprog = engine.Add<ug_genprog>();
    genprog->SetArrays(target.data(), reference.data());
    // Compare mode: a silent clone is retested after 100 samples, so the
    // unit is almost always capturing.
    *static_cast<int16_t*>(genprog->GetPlug(ug_genprog::PN_MODE)->m_variable) = ug_genprog::MODE_COMPARE;
    engine.Build();
    engine.Start();
    for (int b = 0; b < 100; ++b) engine.Run(64);
    for (auto _ : state) engine.Run(64);
}
BENCHMARK(BM_CaptureUnitsPerBlock)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
