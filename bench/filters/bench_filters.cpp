// The filters' cost per instance: N instances (64 and 256), each on its own
// saw, in one engine at 48 kHz, host blocks of 64 and 512 samples, with a
// static cutoff and with one swept by an LFO (the per-sample routines). The
// cost per instance-sample is the slope from 64 to 256 instances, with the
// saws' own slope subtracted, so start-up and the engine's fixed costs
// cancel out.
//
//   bench_filters [SECONDS] [RUNS] [UNIT]   (default: 10 s of audio, median of 3,
//                                            every unit; UNIT: those whose name
//                                            starts with it, for a profile)
//
// Prints one line per unit, block size and cutoff case: ns per
// instance-sample, and the share of a 48 kHz core one instance takes.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "modules/filters/ug_filter_sv.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr float kRate = 48000.0f;

// A naive rising saw at its own frequency, streaming.
class BenchSaw : public TestUnit {
public:
    enum { PN_OUT };
    explicit BenchSaw(float hz) : m_step(2.0f * hz / kRate) { m_sort_order = kSourceOrder; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        SET_PROCESS(&BenchSaw::Run);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
    }
    void Run(int offset, int n) {
        float phase = m_phase;
        for (int i = 0; i < n; ++i) {
            phase += m_step;
            phase -= phase >= 1.0f ? 2.0f : 0.0f;
            m_out[offset + i] = 0.5f * phase;
        }
        m_phase = phase;
    }

private:
    float m_step;
    float m_phase = 0.0f;
    float* m_out = nullptr;
};

// A 0.5 Hz sine sweep of the pitch, 3..7 V, streaming.
class BenchLfo : public BenchSaw {
public:
    BenchLfo() : BenchSaw(0.5f) { m_sort_order = kSourceOrder + 1; }
    void Open() override {
        m_out = GetPlug(PN_OUT)->GetSamplePtr();
        SET_PROCESS(&BenchLfo::Sweep);
        ug_base::Open();
        GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
    }
    void Sweep(int offset, int n) {
        for (int i = 0; i < n; ++i) {
            m_t += 1.0;
            m_out[offset + i] = static_cast<float>(0.5 + 0.2 * std::sin(2.0 * 3.141592653589793 * 0.5 * m_t / kRate));
        }
    }

private:
    double m_t = 0.0;
    float* m_out = nullptr;
};

struct UnitKind {
    const char* name;
    // Adds one filter fed by the saw (and the pitch source, when swept).
    std::function<void(TestEngine&, BenchSaw*, BenchLfo*)> add;
};

template <class T>
void AddFilter(TestEngine& engine, BenchSaw* saw, BenchLfo* lfo) {
    auto* f = engine.Add<InTestRoot<T>>();
    f->m_io = engine.root->GetIoModule();
    f->m_sort_order = kUnitOrder;
    ug_base::Connect(saw->GetPlug(BenchSaw::PN_OUT), f->GetPlug(T::PN_SIGNAL));
    if (lfo) ug_base::Connect(lfo->GetPlug(BenchSaw::PN_OUT), f->GetPlug(T::PN_PITCH));
    std::vector<InterfaceObject> pins;
    f->ListInterface(pins);
    for (size_t i = 0; i < pins.size(); ++i) {
        UPlug* plug = f->GetPlug(static_cast<int>(i));
        if (pins[i].m_direction == DR_OUT || plug->IsConnected()) continue;
        std::string text = pins[i].m_default;
        if (pins[i].m_name == "Pitch") text = "6";
        if (pins[i].m_name == "Boost/Cut") text = "3";
        if (pins[i].m_name == "Resonance") text = "3";
        plug->SetValueFromText(text);
    }
}

// CPU seconds this thread has run: a render's cost, whatever else the
// machine does meanwhile.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds to render `seconds` of audio with n instances.
double Time(const UnitKind* kind, int n, bool swept, int block, double seconds) {
    TestEngine engine(block);
    engine.app.m_sample_rate = kRate;
    BenchLfo* lfo = swept ? engine.Add<BenchLfo>() : nullptr;
    for (int i = 0; i < n; ++i) {
        auto* saw = engine.Add<BenchSaw>(55.0f * std::exp2(static_cast<float>(i % 48) / 12.0f));
        if (kind) kind->add(engine, saw, lfo);
    }
    engine.Start();
    const long total = static_cast<long>(seconds * kRate);
    const double start = ThreadCpuSeconds();
    for (long done = 0; done < total; done += block) engine.Run(block);
    return ThreadCpuSeconds() - start;
}

// The median of the runs, the statistic the side-by-side script takes for
// the peers too.
double Median(const UnitKind* kind, int n, bool swept, int block, double seconds, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(Time(kind, n, swept, block, seconds));
    std::sort(times.begin(), times.end());
    const std::size_t mid = times.size() / 2;
    return times.size() % 2 ? times[mid] : 0.5 * (times[mid - 1] + times[mid]);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    const std::vector<UnitKind> kinds = {
        {"1 Pole LP", AddFilter<ug_filter_1pole>},
        {"1 Pole HP", AddFilter<ug_filter_1pole_hp>},
        {"All Pass", AddFilter<ug_filter_allpass>},
        {"Moog Filter", AddFilter<ug_filter_biquad>},
        {"Parametric EQ", AddFilter<ug_filter_eq_parametric>},
        {"SV Filter (reference)", AddFilter<ug_filter_sv>},
    };
    const double samples = seconds * kRate;
    std::printf("%-22s %6s %-7s %14s %12s\n", "unit", "block", "cutoff", "ns/inst-samp", "core share");
    for (const int block : {64, 512}) {
        for (const bool swept : {false, true}) {
            const double saw_slope =
                (Median(nullptr, 256, swept, block, seconds, runs) - Median(nullptr, 64, swept, block, seconds, runs)) / 192.0;
            for (const UnitKind& k : kinds) {
                if (std::string(k.name).rfind(only, 0) != 0) continue;
                const double slope = (Median(&k, 256, swept, block, seconds, runs) -
                                      Median(&k, 64, swept, block, seconds, runs)) / 192.0;
                const double ns = (slope - saw_slope) / samples * 1e9;
                std::printf("%-22s %6d %-7s %14.2f %11.4f%%\n", k.name, block, swept ? "swept" : "static", ns,
                            ns * 1e-9 * kRate * 100.0);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
