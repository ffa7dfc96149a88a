// The spectrum analyser's transform and unit: the transform against a
// direct DFT, then the unit in a container engine fed by a test source,
// with a refresh target whose refreshes the tests run by hand (the GUI).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "base/refresh_queue.h"
#include "engine/core/uplug.h"
#include "modules/displays/real_fft.h"
#include "modules/displays/ug_freq_anal.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/container_engine.h"

namespace kv {
namespace {

// 10 log10(1e-11 x 105 / 1024) and 10 log10(1e-11 x 0.00839843787): what
// silence reads in a band and where the linear bins settle.
const float kSilentBandDb = static_cast<float>(10.0 * std::log10(1e-11 * 0.1025390625));
const float kSilentBinDb = static_cast<float>(10.0 * std::log10(1e-11 * 0.00839843787));

// ---- the transform ----------------------------------------------------------

// The packed spectrum by the definition, in double.
std::vector<double> DirectDft(const std::vector<float>& x) {
    const int n = real_fft::kPoints;
    std::vector<double> out(static_cast<size_t>(n));
    for (int k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            const double a = -2.0 * std::numbers::pi * k * i / n;
            re += x[static_cast<size_t>(i)] * std::cos(a);
            im += x[static_cast<size_t>(i)] * std::sin(a);
        }
        if (k == 0) {
            out[0] = re;
        } else if (k == n / 2) {
            out[1] = re;
        } else {
            out[static_cast<size_t>(2 * k)] = re;
            out[static_cast<size_t>(2 * k + 1)] = im;
        }
    }
    return out;
}

TEST(RealFft, MatchesADirectDftWithinAThousandth) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    struct Case {
        const char* name;
        float (*sample)(int i, std::mt19937& r, std::uniform_real_distribution<float>& d);
    };
    const Case cases[] = {
        {"noise", [](int, std::mt19937& r, std::uniform_real_distribution<float>& d) { return d(r); }},
        {"impulse at 0", [](int i, std::mt19937&, std::uniform_real_distribution<float>&) { return i == 0 ? 1.0f : 0.0f; }},
        {"impulse at 5", [](int i, std::mt19937&, std::uniform_real_distribution<float>&) { return i == 5 ? 1.0f : 0.0f; }},
        {"constant", [](int, std::mt19937&, std::uniform_real_distribution<float>&) { return 1.0f; }},
        {"alternating", [](int i, std::mt19937&, std::uniform_real_distribution<float>&) { return i % 2 ? -1.0f : 1.0f; }},
        {"sine at bin 37.3", [](int i, std::mt19937&, std::uniform_real_distribution<float>&) {
             return static_cast<float>(std::sin(2.0 * std::numbers::pi * 37.3 * i / 1024.0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x(real_fft::kPoints);
        for (int i = 0; i < real_fft::kPoints; ++i) x[static_cast<size_t>(i)] = c.sample(i, random, noise);
        const std::vector<double> expected = DirectDft(x);
        std::vector<float> data = x;
        real_fft::Forward(data.data());
        double worst = 0.0;
        for (size_t i = 0; i < data.size(); ++i) worst = std::max(worst, std::fabs(data[i] - expected[i]));
        // Values reach 1024; float rounding over ten stages stays far below.
        EXPECT_LT(worst, 1e-3) << "largest difference from the direct transform";
    }
}

// ---- the unit ---------------------------------------------------------------

// Sends one of a few signals, sample-exact from the engine's clock.
class Source : public ug_base {
public:
    enum Kind { SILENCE, SINE, RAMP };
    Source() { m_flags |= UGF_NEVER_SLEEP; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &m_out);
    }
    void Open() override {
        SET_PROCESS(&Source::Play);
        ug_base::Open();
        GetPlug(0)->TransmitState(m_clock, ST_RUN);
    }
    void Play(int offset, int n) {
        for (int i = 0; i < n; ++i) {
            const uint32_t t = m_clock + static_cast<uint32_t>(i);
            float v = 0.0f;
            if (m_kind == SINE) {
                v = static_cast<float>(m_level * std::sin(2.0 * std::numbers::pi * m_freq_hz * t / SampleRate()));
            } else if (m_kind == RAMP) {
                v = static_cast<float>(t);
            }
            m_out[offset + i] = v;
        }
    }
    Kind m_kind = SILENCE;
    double m_freq_hz = 1000.0;
    double m_level = 0.5;

private:
    float* m_out = nullptr;
};

struct AnalyserRig {
    explicit AnalyserRig(float rate = 44100.0f, int block = 64, Source::Kind kind = Source::SILENCE,
                         double freq_hz = 1000.0, bool displays = true)
        : block(block), engine(block) {
        engine.app.m_sample_rate = rate;
        for (auto& v : linear) v.store(-100.0f);
        for (auto& v : log) v.store(-100.0f);
        source = engine.Add<Source>();
        source->m_kind = kind;
        source->m_freq_hz = freq_hz;
        analyser = engine.Add<ug_freq_anal>();
        if (displays) analyser->SetDisplays(linear.data(), log.data());
        analyser->SetDocumentModule(nullptr, &module);
        ug_base::Connect(source->GetPlug(0), analyser->GetPlug(ug_freq_anal::PN_SIGNAL_IN));
        engine.Build();
        engine.Start();
    }
    // Runs host blocks up to (not including) the clock `until`.
    void RunTo(uint32_t until) {
        while (ClockBefore(engine.master.SampleClock(), until)) {
            const uint32_t left = until - engine.master.SampleClock();
            engine.Run(static_cast<int>(std::min<uint32_t>(left, static_cast<uint32_t>(block))));
        }
    }
    // The GUI's idle: refreshes what the unit queued.
    void Refresh() { engine.app.GetRefreshQueue().RefreshAll(); }
    // Runs block by block, refreshing after each, until the unit has made
    // `count` more analyses.
    void RunAnalyses(uint32_t count) {
        const uint32_t target = analyser->AnalysisCount() + count;
        for (int guard = 0; analyser->AnalysisCount() < target && guard < 100000; ++guard) {
            engine.Run(block);
            Refresh();
        }
        ASSERT_GE(analyser->AnalysisCount(), target);
    }
    int Bin(double freq_hz) const { return static_cast<int>(std::lround(freq_hz * 1024.0 / engine.app.m_sample_rate)); }

    int block;
    test::ContainerEngine engine;
    Refreshable module;
    std::array<std::atomic<float>, 1024> linear;
    std::array<std::atomic<float>, 528> log;
    Source* source = nullptr;
    ug_freq_anal* analyser = nullptr;
};

TEST(FreqAnalyser, SilenceReadsTheFloorInEveryBandAndDrivesTheBinsTowardsIt) {
    AnalyserRig rig;
    rig.RunAnalyses(2);
    // The block collected and the analysis Open queued: the bins moved
    // twice a quarter of the way from -100.
    const float twice = -100.0f + (kSilentBinDb + 100.0f) * (1.0f - 0.75f * 0.75f);
    EXPECT_NEAR(rig.linear[0].load(), twice, 1e-3);
    EXPECT_NEAR(rig.linear[511].load(), twice, 1e-3);
    EXPECT_EQ(rig.linear[512].load(), -100.0f) << "only the first 512 entries are written";
    for (int i = 0; i < 528; ++i) ASSERT_NEAR(rig.log[static_cast<size_t>(i)].load(), kSilentBandDb, 1e-3) << i;
    rig.RunAnalyses(60);
    EXPECT_NEAR(rig.linear[100].load(), kSilentBinDb, 0.01);
    EXPECT_NEAR(kSilentBandDb, -119.89f, 0.01);
    EXPECT_NEAR(kSilentBinDb, -130.76f, 0.01);
}

// A sine at bin 40 (bin-centred: every analysis sees the same magnitude)
// moves its bin a quarter of the remaining way per analysis; its level is
// 0.5 x 1024 / 2 x 0.5 (the window's mean) = 128 before the scale.
TEST(FreqAnalyser, ASteadySineClosesAQuarterOfTheGapPerAnalysis) {
    const double freq = 40.0 * 44100.0 / 1024.0;
    AnalyserRig rig(44100.0f, 64, Source::SINE, freq);
    std::vector<float> levels;
    for (int i = 0; i < 8; ++i) {
        rig.RunAnalyses(1);
        levels.push_back(rig.linear[40].load());
    }
    for (size_t i = 2; i < levels.size(); ++i) {
        const float step = levels[i] - levels[i - 1];
        const float previous = levels[i - 1] - levels[i - 2];
        EXPECT_NEAR(step / previous, 0.75f, 1e-3) << "analysis " << i;
    }
    rig.RunAnalyses(60);
    EXPECT_NEAR(rig.linear[40].load(), 10.0 * std::log10(128.0 * 0.00839843787), 0.01);
    // The band holding 1 kHz-ish (bin 40 = 1722.7 Hz) is the loudest.
    const auto loudest = std::max_element(rig.log.begin(), rig.log.end(),
                                          [](const auto& a, const auto& b) { return a.load() < b.load(); });
    const double band_hz = 10.0 * std::exp2((loudest - rig.log.begin()) * 11.0 / 528.0);
    EXPECT_NEAR(band_hz, freq, freq * 0.02);
}

// The bands span 10 Hz to 20480 Hz: at 44100 the top band ends at bin
// 472 (20 336 Hz); at 22050 the bands from 486 up (about 11.2 kHz) start
// beyond bin 512 and read the floor whatever the input.
TEST(FreqAnalyser, TheBandsEndAtTheirBinsForTheSampleRate) {
    {
        AnalyserRig inside(44100.0f, 64, Source::SINE, 472.0 * 44100.0 / 1024.0);
        inside.RunAnalyses(2);
        AnalyserRig outside(44100.0f, 64, Source::SINE, 476.0 * 44100.0 / 1024.0);
        outside.RunAnalyses(2);
        EXPECT_GT(inside.log[527].load(), -10.0f);
        EXPECT_LT(outside.log[527].load(), inside.log[527].load() - 60.0f);
        EXPECT_GT(outside.log[526].load(), outside.log[527].load()) << "the sine lies above the top band";
    }
    AnalyserRig low(22050.0f, 64, Source::SINE, 11000.0);
    low.source->m_level = 0.9;
    low.RunAnalyses(2);
    EXPECT_GT(low.log[485].load(), -40.0f) << "band 485 reaches bins 508..512";
    for (int i = 486; i < 528; ++i) EXPECT_FLOAT_EQ(low.log[static_cast<size_t>(i)].load(), kSilentBandDb) << i;
}

// Blocks of 80: the 1024th sample is the 64th of the block [960, 1040),
// which is analysed there; the rest of that block is dropped, and so is
// the block in which the unit sees the refresh.
TEST(FreqAnalyser, The1024thSampleMidBlockAnalysesThereAndDropsTheRest) {
    AnalyserRig rig(44100.0f, 80, Source::RAMP);
    rig.RunTo(960);
    EXPECT_EQ(rig.analyser->AnalysisCount(), 0u);
    EXPECT_EQ(rig.analyser->FillCount(), 960);
    rig.RunTo(1040);
    EXPECT_EQ(rig.analyser->AnalysisCount(), 2u) << "collected at 1023, and Open's at 1024";
    EXPECT_EQ(rig.analyser->Input()[1023], 1023.0f);
    EXPECT_TRUE(rig.analyser->IsWaiting());
    rig.Refresh();
    rig.RunTo(1120);  // sees the refresh
    EXPECT_EQ(rig.analyser->FillCount(), 0);
    rig.RunTo(2160);
    EXPECT_EQ(rig.analyser->AnalysisCount(), 3u);
    EXPECT_EQ(rig.analyser->Input()[0], 1120.0f);
    EXPECT_EQ(rig.analyser->Input()[1023], 2143.0f);
}

// With nobody refreshing (editor closed) the unit analyses once, the
// queued analysis runs once at 1024 samples, and then nothing happens.
TEST(FreqAnalyser, WithoutRefreshesItAnalysesOnceAndWaits) {
    AnalyserRig rig(44100.0f, 64, Source::SINE);
    rig.RunTo(1024);
    EXPECT_EQ(rig.analyser->AnalysisCount(), 1u);
    EXPECT_TRUE(rig.module.m_queued.load());
    rig.RunTo(1088);
    EXPECT_EQ(rig.analyser->AnalysisCount(), 2u);
    rig.RunTo(44100);
    EXPECT_EQ(rig.analyser->AnalysisCount(), 2u);
    EXPECT_TRUE(rig.analyser->IsWaiting());
    rig.Refresh();
    rig.RunTo(44100 + 64 + 1024 + 64);
    EXPECT_EQ(rig.analyser->AnalysisCount(), 3u) << "collecting again after the refresh";
}

// Silence into a small block size, the queued analysis too: none of it
// allocates or locks on the audio thread.
TEST(FreqAnalyser, TheAudioThreadNeitherAllocatesNorLocks) {
    AnalyserRig rig(48000.0f, 32, Source::SINE);
    rig.RunTo(64);
    long allocations = 0, locks = 0;
    for (int i = 0; i < 400; ++i) {
        allocations += test::AllocationsDuring([&] { rig.engine.Run(32); });
        locks += test::LockCallsDuring([&] { rig.engine.Run(32); });
        rig.Refresh();
    }
    EXPECT_GE(rig.analyser->AnalysisCount(), 5u);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}

TEST(FreqAnalyser, WithoutDisplaysItWritesNothingAndQueuesNoRefresh) {
    AnalyserRig rig(44100.0f, 64, Source::SINE, 1000.0, false);
    rig.RunTo(10000);
    EXPECT_FALSE(rig.module.m_queued.load());
    EXPECT_TRUE(rig.engine.app.GetRefreshQueue().Empty());
    EXPECT_EQ(rig.analyser->AnalysisCount(), 0u);
}

}  // namespace
}  // namespace kv
