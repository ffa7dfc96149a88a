// The spectrum analyser's two costs: on the audio thread, one analysis of
// 1024 samples (window, transform, magnitudes, 528 band areas, decibels,
// smoothing) as the unit runs it once 1024 samples are in; on the GUI
// thread, one redraw of a 300 x 150 display (grid, labelled log axis, 528
// curve points). Goals: 20 us and 0.3 ms (medians, one core). Run pinned:
//   taskset -c 2 build/bench/gui/bench_displays --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>

#include "modules/displays/ctl_freq_an.h"
#include "engine/core/uplug.h"
#include "modules/displays/ug_freq_anal.h"
#include "platform/canvas/canvas.h"
#include "tests/engine/support/container_engine.h"
#include "tests/modules/support/recording_window.h"

namespace {

using namespace kv;

// Feeds noise, so every band and bin holds a real value.
class Noise : public ug_base {
public:
    Noise() { m_flags |= UGF_NEVER_SLEEP; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out);
    }
    void Open() override {
        SET_PROCESS(&Noise::Play);
        ug_base::Open();
        GetPlug(0)->TransmitState(m_clock, ST_RUN);
    }
    void Play(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_noise(m_random);
    }

private:
    float* m_out = nullptr;
    std::mt19937 m_random{5};
    std::uniform_real_distribution<float> m_noise{-0.5f, 0.5f};
};

void BM_AnalyseOnce(benchmark::State& state) {
    test::ContainerEngine engine(64);
    engine.app.m_sample_rate = 44100.0f;
    std::array<std::atomic<float>, 1024> linear;
    std::array<std::atomic<float>, 528> log;
    for (auto& v : linear) v.store(-100.0f);
    for (auto& v : log) v.store(-100.0f);
    auto* noise = engine.Add<Noise>();
    auto* analyser = engine.Add<ug_freq_anal>();
    analyser->SetDisplays(linear.data(), log.data());
    ug_base::Connect(noise->GetPlug(0), analyser->GetPlug(ug_freq_anal::PN_SIGNAL_IN));
    engine.Build();
    engine.Start();
    // 1024 samples of noise in the input array.
    for (int b = 0; b < 16; ++b) engine.Run(64);
    for (auto _ : state) {
        analyser->Analyse();
        benchmark::DoNotOptimize(log[300].load(std::memory_order_relaxed));
    }
}
BENCHMARK(BM_AnalyseOnce)->Unit(benchmark::kMicrosecond);

void BM_RedrawAnalyser300x150(benchmark::State& state) {
    Ctl_FreqAn display;
    for (int i = 0; i < Ctl_FreqAn::kBands; ++i)
        display.Log()[static_cast<size_t>(i)].store(-60.0f + 40.0f * std::sin(i * 0.05f));
    test::RecordingWindow window({300, 150});
    platform::Canvas dc(300, 150);
    hasOwnerDrawn& owner = display;
    for (auto _ : state) {
        dc.FillSolidRect({0, 0, 300, 150}, 0);
        owner.Draw(window, dc);
        dc.ClearDrawnTexts();
        window.font_categories.clear();
    }
}
BENCHMARK(BM_RedrawAnalyser300x150)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
