// Cost of closing a document: deleting a root container that holds N
// modules in wired chains and a tab box with tags on some of them. The
// time per module should stay flat from 500 to 2,000 modules (closing is
// linear in the children); the building is not timed.
#include <benchmark/benchmark.h>

#include <string>

#include "builtin/builtin_modules.h"
#include "document/containers/container.h"
#include "document/containers/panel_objects.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"

using namespace kv;

namespace {

struct DatabaseAttached {
    DatabaseAttached() {
        RegisterBuiltinModules();
        AttachModuleDatabase("/tmp/");
    }
    ~DatabaseAttached() { ReleaseModuleDatabase(); }
};

CUG* AddModule(CContainer* root, Module_Info* type) {
    CDocOb* made = type->CreateDocObject();
    auto* module = made ? dynamic_cast<CUG*>(made) : nullptr;
    if (!module) {
        delete made;
        module = new CUG(type);
    }
    root->AddChild(module);
    return module;
}

// Half oscillators, half VCAs: each oscillator feeds a VCA, each VCA the
// next oscillator's pitch, so there are about as many wires as modules.
CContainer* BuildDocument(int modules) {
    auto* root = new CContainer(FindBuiltInType("Container"));
    Module_Info* osc_type = FindBuiltInType("Oscillator");
    Module_Info* vca_type = FindBuiltInType("VCA");
    auto* tabs = dynamic_cast<CTabBox*>(CDocOb::CreateFromTypeName("Tabbed Box"));
    if (tabs) root->AddChild(tabs);
    CPlug2* previous_out = nullptr;
    for (int i = 0; i + 1 < modules; i += 2) {
        CUG* osc = AddModule(root, osc_type);
        CUG* vca = AddModule(root, vca_type);
        osc->FindPlugByName("Audio Out")->ConnectTo(vca->FindPlugByName("Signal"));
        if (previous_out) previous_out->ConnectTo(osc->FindPlugByName("Pitch"));
        previous_out = vca->FindPlugByName("Output");
        if (tabs && i % 20 == 0) tabs->AddTag(osc, (i / 20) % 2);
    }
    return root;
}

void BM_CloseDocument(benchmark::State& state) {
    static DatabaseAttached database;
    const int modules = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CContainer* root = BuildDocument(modules);
        state.ResumeTiming();
        delete root;
    }
    state.counters["per_module"] = benchmark::Counter(
        static_cast<double>(modules), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CloseDocument)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
