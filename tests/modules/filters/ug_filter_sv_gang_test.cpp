// Filters that follow one another in the active list with the static
// low-pass routine are computed together, interleaved: every filter must
// still give exactly the samples it gives alone, whatever cuts the spans
// (events, other routines between them, host blocks of odd lengths).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "modules/filters/ug_filter_sv.h"
#include "tests/engine/support/test_engine.h"
#include "tests/modules/support/probe_units.h"

using namespace kv;
using namespace kv::test;

namespace {

// Checks that filters computed side by side match, bit for bit, the same filters computed another
// way. FilterVoice describes one filter and its inputs, AddVoice builds it in an engine as feeds,
// filter and recorder, Schedule queues its mid-run changes, and RunTo drives the engine to a fixed
// sample count. One test renders a mixed list in a shared engine and then each voice in an engine
// of its own. The other renders uniform banks once per lane width and compares each with the
// four-lane result. Both need the same order of steps: set the sample rate, add the voices, start,
// schedule, run.
constexpr int kSubBlock = 96;
constexpr int kHostBlock = 250;  // spans of several lengths
// An eighth of a second at 48 kHz, so the filter's settling check, one second after the last
// signal change, stays outside the run even for a voice whose signal stops streaming.
constexpr uint32_t kLength = 6000;

struct FilterVoice {
    std::string name = {};
    double tone_hz = 0.0;
    float pitch = 0.0f;
    float resonance = 0.0f;
    int16_t freq_scale = ug_filter_sv::FS_VOLT_PER_OCTAVE;
    int output = ug_filter_sv::PN_LOW_PASS;  // the one output connected
    bool pitch_streams = false;
    std::vector<std::pair<uint32_t, float>> pitch_changes = {};
    // Zero doubles as "no change", so a hold at sample 0 cannot be asked for.
    uint32_t signal_holds_at = 0;  // 0: streams throughout
};

// Plain pointers to units made by the engine's Add; a Unit must not be used once its engine is
// gone.
struct Unit {
    Feed* signal;
    Feed* pitch;
    ug_filter_sv* svf;
    Recorder* out;
};

// Adds one voice's feeds, filter and recorder to an engine.
Unit AddVoice(TestEngine& e, const FilterVoice& v) {
    // Read once here and captured by the signal feed, so the engine's sample rate has to be set
    // before the voice is added.
    const double rate = e.app.m_sample_rate;
    Unit u{};
    // The capture copies the whole voice, so the feed does not depend on the caller's object
    // staying alive. The two sines together stay within 0.5.
    u.signal = e.Add<Feed>([=](uint32_t t) {
        return static_cast<float>(0.4 * std::sin(2.0 * 3.141592653589793 * v.tone_hz * t / rate) +
                                  0.1 * std::sin(0.37 * t));
    });
    // The ripple of at most 6e-6 leaves the cutoff practically where it was, but still makes the
    // pitch a stream of differing samples, not a held value.
    u.pitch = v.pitch_streams ? e.Add<Feed>([p = v.pitch](uint32_t t) { return p + 1e-6f * static_cast<float>(t % 7); })
                              : e.Add<Feed>(v.pitch);
    auto* resonance = e.Add<Feed>(v.resonance);
    u.svf = e.Add<ug_filter_sv>();
    u.svf->m_sort_order = kUnitOrder;
    *static_cast<int16_t*>(u.svf->GetPlug(ug_filter_sv::PN_FREQ_SCALE)->m_variable) = v.freq_scale;
    u.out = e.Add<Recorder>();
    ug_base::Connect(u.signal->GetPlug(Feed::PN_OUT), u.svf->GetPlug(ug_filter_sv::PN_SIGNAL));
    ug_base::Connect(u.pitch->GetPlug(Feed::PN_OUT), u.svf->GetPlug(ug_filter_sv::PN_PITCH));
    ug_base::Connect(resonance->GetPlug(Feed::PN_OUT), u.svf->GetPlug(ug_filter_sv::PN_RESONANCE));
    ug_base::Connect(u.svf->GetPlug(v.output), u.out->GetPlug(Recorder::PN_IN));
    return u;
}

void Schedule(const Unit& u, const FilterVoice& v) {
    // A hold also ends a streaming pitch: from its first change on, such a voice has a constant
    // pitch.
    for (const auto& [time, value] : v.pitch_changes) u.pitch->HoldAt(time, value);
    if (v.signal_holds_at) u.signal->HoldAt(v.signal_holds_at, 0.25f);
}

void RunTo(TestEngine& e, uint32_t end) {
    // The clock is read again for each block and the last block is cut short, so the run ends
    // exactly at end and recordings from different engines have equal lengths.
    while (e.master.SampleClock() < end)
        e.Run(static_cast<int>(std::min<uint32_t>(kHostBlock, end - e.master.SampleClock())));
}

}  // namespace

TEST(SvFilterGang, EachFilterGivesTheSamplesItGivesAlone) {
    // The order matters: h and k use other routines and split the list into runs of 7, 2 and 9
    // static low-pass filters. The changes of d at 1000 and 1001 leave a stretch of a single
    // sample between them.
    const std::vector<FilterVoice> voices = {
        {.name = "a", .tone_hz = 110.0, .pitch = 0.50f, .resonance = 0.70f},
        {.name = "b", .tone_hz = 220.0, .pitch = 0.62f, .resonance = 0.00f},
        {.name = "c", .tone_hz = 330.0, .pitch = 0.45f, .resonance = 0.90f},
        {.name = "d: its pitch changes inside spans", .tone_hz = 415.0, .pitch = 0.58f, .resonance = 0.30f,
         .pitch_changes = {{1000, 0.66f}, {1001, 0.4f}, {3050, 0.7f}}},
        {.name = "e: 1 V/kHz", .tone_hz = 523.0, .pitch = 0.10f, .resonance = 0.70f,
         .freq_scale = ug_filter_sv::FS_VOLT_PER_KHZ},
        {.name = "f: its signal stops streaming", .tone_hz = 659.0, .pitch = 0.55f, .resonance = 0.50f,
         .signal_holds_at = 2345},
        {.name = "g", .tone_hz = 784.0, .pitch = 0.70f, .resonance = 0.20f},
        {.name = "h: streaming pitch, another routine", .tone_hz = 880.0, .pitch = 0.52f, .resonance = 0.60f,
         .pitch_streams = true},
        {.name = "i", .tone_hz = 988.0, .pitch = 0.48f, .resonance = 0.80f},
        {.name = "j", .tone_hz = 1047.0, .pitch = 0.53f, .resonance = 0.10f},
        {.name = "k: high pass, another routine", .tone_hz = 1175.0, .pitch = 0.57f, .resonance = 0.40f,
         .output = ug_filter_sv::PN_HI_PASS},
        {.name = "l", .tone_hz = 1319.0, .pitch = 0.61f, .resonance = 0.70f},
        {.name = "m", .tone_hz = 1397.0, .pitch = 0.63f, .resonance = 0.65f},
        {.name = "n", .tone_hz = 1568.0, .pitch = 0.67f, .resonance = 0.55f},
        {.name = "o", .tone_hz = 1760.0, .pitch = 0.69f, .resonance = 0.45f},
        {.name = "p", .tone_hz = 1976.0, .pitch = 0.71f, .resonance = 0.35f},
        {.name = "q", .tone_hz = 2093.0, .pitch = 0.73f, .resonance = 0.25f},
        {.name = "r", .tone_hz = 2349.0, .pitch = 0.75f, .resonance = 0.15f},
        {.name = "s", .tone_hz = 2637.0, .pitch = 0.77f, .resonance = 0.05f},
        {.name = "t", .tone_hz = 2794.0, .pitch = 0.79f, .resonance = 0.95f},
    };
    TestEngine together(kSubBlock);
    together.app.m_sample_rate = 48000.0f;
    std::vector<Unit> units;
    for (const FilterVoice& v : voices) units.push_back(AddVoice(together, v));
    together.Start();
    for (size_t k = 0; k < voices.size(); ++k) Schedule(units[k], voices[k]);
    RunTo(together, kLength);

    for (size_t k = 0; k < voices.size(); ++k) {
        SCOPED_TRACE(voices[k].name);
        TestEngine alone(kSubBlock);
        alone.app.m_sample_rate = 48000.0f;
        const Unit solo = AddVoice(alone, voices[k]);
        alone.Start();
        Schedule(solo, voices[k]);
        RunTo(alone, kLength);
        // Both are references into recorders; want is valid only while this iteration's engine
        // exists.
        const std::vector<float>& want = solo.out->m_samples;
        const std::vector<float>& got = units[k].out->m_samples;
        ASSERT_EQ(got.size(), want.size());
        uint32_t mismatches = 0;
        // Comparing bit patterns tells 0.0 from -0.0 and lets identical NaNs match, which == would
        // not. The counter is raised only on a mismatch, so just the first one is printed.
        for (size_t t = 0; t < want.size(); ++t)
            if (std::bit_cast<uint32_t>(got[t]) != std::bit_cast<uint32_t>(want[t]) && mismatches++ == 0)
                ADD_FAILURE() << "first difference at " << t << ": " << got[t] << " != " << want[t];
        EXPECT_EQ(mismatches, 0u);
        // Two silent outputs would also match. Adding two distant samples keeps a zero crossing in
        // one of them from failing the check.
        EXPECT_GT(std::fabs(want[kLength - 1]) + std::fabs(want[kLength / 2]), 1e-4f);  // it did filter
    }
}

namespace {

// The outputs of a bank of filters run with the given lane width.
std::vector<std::vector<float>> RenderBank(const std::vector<FilterVoice>& voices, filters::lane_width lanes) {
    TestEngine e(kSubBlock);
    e.app.m_sample_rate = 48000.0f;
    std::vector<Unit> units;
    for (const FilterVoice& v : voices) units.push_back(AddVoice(e, v));
    // Set on every filter before the start, so the whole run uses one width.
    for (const Unit& u : units) u.svf->SetLanes(lanes);
    e.Start();
    for (size_t k = 0; k < voices.size(); ++k) Schedule(units[k], voices[k]);
    RunTo(e, kLength);
    std::vector<std::vector<float>> out;
    // Copies the samples, because the engine ends with this function.
    for (const Unit& u : units) out.push_back(u.out->m_samples);
    return out;
}

// count voices, all with the static or all with the streaming low-pass
// routine; every fifth one's pitch changes inside spans.
std::vector<FilterVoice> Bank(int count, bool pitch_streams) {
    std::vector<FilterVoice> voices;
    for (int k = 0; k < count; ++k) {
        FilterVoice v;
        v.name = std::to_string(k);
        v.tone_hz = 97.0 + 61.0 * k;
        v.pitch = 0.35f + 0.006f * static_cast<float>(k);
        v.resonance = static_cast<float>(k % 10) * 0.1f;
        v.pitch_streams = pitch_streams;
        // The comma puts both assignments under the if. The new pitch of 0.05 to 0.09 means 500 to
        // 900 Hz at 1 V/kHz, and it must be set before the next line derives the changes from it.
        if (k % 7 == 3) v.freq_scale = ug_filter_sv::FS_VOLT_PER_KHZ, v.pitch = 0.05f + 0.01f * (k % 5);
        // Voice 2 changes at 726 and 2900. Voice 17 is also a 1 V/kHz one: its pitch goes from
        // 0.07 to 0.12 and then 0.03, still above zero.
        if (k % 5 == 2) v.pitch_changes = {{700u + 13u * k, v.pitch + 0.05f}, {2900u, v.pitch - 0.04f}};
        voices.push_back(v);
    }
    return voices;
}

}  // namespace

// The eight- and sixteen-lane routines give the four-lane routine's samples
// to the bit, for banks that fill no width exactly (idle lanes, narrower
// fall-backs), static and streaming pitch, and spans with a tail of fewer
// than four samples.
TEST(SvFilterGang, EveryLaneWidthGivesTheFourLaneSamples) {
    const filters::lane_width widest = filters::WidestLanes();
    if (widest == filters::lane_width::sse2) GTEST_SKIP() << "the processor runs four lanes only";
    for (const bool streams : {false, true}) {
        // 70 filters, for example, leave 6 over with sixteen or eight lanes and 2 with four.
        for (const int count : {11, 21, 45, 70}) {
            const std::vector<FilterVoice> voices = Bank(count, streams);
            const auto want = RenderBank(voices, filters::lane_width::sse2);
            for (const filters::lane_width lanes : {filters::lane_width::avx2, filters::lane_width::avx512}) {
                // Relies on the enumerators rising with the width; widths the processor lacks are
                // passed over.
                if (lanes > widest) continue;
                SCOPED_TRACE(::testing::Message() << (streams ? "streaming" : "static") << ", " << count
                                                  << " filters, lanes " << static_cast<int>(lanes));
                const auto got = RenderBank(voices, lanes);
                ASSERT_EQ(got.size(), want.size());
                for (size_t k = 0; k < want.size(); ++k) {
                    ASSERT_EQ(got[k].size(), want[k].size());
                    // The size stands for "no difference found"; the loop ends as soon as first
                    // moves off it.
                    size_t first = want[k].size();
                    for (size_t t = 0; t < want[k].size() && first == want[k].size(); ++t)
                        if (std::bit_cast<uint32_t>(got[k][t]) != std::bit_cast<uint32_t>(want[k][t])) first = t;
                    EXPECT_EQ(first, want[k].size()) << "filter " << k << " first differs at " << first;
                    EXPECT_GT(std::fabs(want[k][kLength - 1]) + std::fabs(want[k][kLength / 2]), 1e-5f);
                }
            }
        }
    }
}
