// Some routines compute in a rounding mode of their own (the state-variable
// filter rounds down, the amplifier's curve toward zero). A unit after one of
// them in the active list must still give exactly the samples it gives
// alone: the one-pole's recursion shows any mode left in force.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "modules/amplifiers/ug_vca.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_sv.h"
#include "tests/engine/support/test_engine.h"
#include "tests/modules/support/probe_units.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr uint32_t kLength = 3000;
constexpr int32_t kNeighbourOrder = (kFeedOrder + kUnitOrder) / 2;  // after the feeds, before the one-pole

enum class Neighbour { kNone, kSvFilter, kVca };

float Wobble(uint32_t t) { return static_cast<float>(0.3 * std::sin(0.013 * t) + 0.05 * std::sin(0.31 * t)); }

// A state-variable filter whose pitch and resonance stream: its general
// routine rounds down.
void AddSvFilter(TestEngine& e) {
    auto* svf = e.Add<ug_filter_sv>();
    svf->m_sort_order = kNeighbourOrder;
    const int inputs[] = {ug_filter_sv::PN_SIGNAL, ug_filter_sv::PN_PITCH, ug_filter_sv::PN_RESONANCE};
    for (const int pin : inputs) {
        auto* feed = e.Add<Feed>([pin](uint32_t t) { return 0.5f + 0.4f * Wobble(t + 97u * static_cast<uint32_t>(pin)); });
        ug_base::Connect(feed->GetPlug(Feed::PN_OUT), svf->GetPlug(pin));
    }
    ug_base::Connect(svf->GetPlug(ug_filter_sv::PN_LOW_PASS), e.Add<Recorder>()->GetPlug(Recorder::PN_IN));
}

// An amplifier on its exponential curve with a streaming volume: its table
// routine rounds toward zero.
void AddVca(TestEngine& e) {
    auto* vca = e.Add<ug_vca>();
    vca->m_sort_order = kNeighbourOrder;
    *static_cast<int16_t*>(vca->GetPlug(ug_vca::PN_RESPONSE_CURVE)->m_variable) = ug_vca::RC_EXPONENTIAL;
    auto* signal = e.Add<Feed>(Wave(Wobble));
    auto* volume = e.Add<Feed>([](uint32_t t) { return 0.6f + Wobble(t + 5); });
    ug_base::Connect(signal->GetPlug(Feed::PN_OUT), vca->GetPlug(ug_vca::PN_SIGNAL));
    ug_base::Connect(volume->GetPlug(Feed::PN_OUT), vca->GetPlug(ug_vca::PN_VOLUME));
    ug_base::Connect(vca->GetPlug(ug_vca::PN_OUTPUT), e.Add<Recorder>()->GetPlug(Recorder::PN_IN));
}

// The one-pole's output on a constant 0.5 (held or streamed) at 5 V, with
// the neighbour before it in the list.
std::vector<float> OnePoleAfter(Neighbour neighbour, bool input_streams) {
    TestEngine e(96);
    e.app.m_sample_rate = 48000.0f;
    if (neighbour == Neighbour::kSvFilter) AddSvFilter(e);
    if (neighbour == Neighbour::kVca) AddVca(e);
    auto* filter = e.Add<ug_filter_1pole>();
    filter->m_sort_order = kUnitOrder;
    auto* signal = input_streams ? e.Add<Feed>([](uint32_t) { return 0.5f; }) : e.Add<Feed>(0.5f);
    auto* pitch = e.Add<Feed>(0.5f);
    auto* out = e.Add<Recorder>();
    ug_base::Connect(signal->GetPlug(Feed::PN_OUT), filter->GetPlug(ug_filter_1pole::PN_SIGNAL));
    ug_base::Connect(pitch->GetPlug(Feed::PN_OUT), filter->GetPlug(ug_filter_1pole::PN_PITCH));
    ug_base::Connect(filter->GetPlug(ug_filter_1pole::PN_OUTPUT), out->GetPlug(Recorder::PN_IN));
    e.Start();
    while (e.master.SampleClock() < kLength) e.Run(250);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);  // the host's mode is back
    out->m_samples.resize(kLength);
    return out->m_samples;
}

TEST(RoundingNeighbours, AUnitAfterAnotherThatRoundsItsOwnWayGivesTheSamplesItGivesAlone) {
    struct Case {
        const char* name;
        Neighbour neighbour;
    };
    const Case cases[] = {
        {"after a state-variable filter", Neighbour::kSvFilter},
        {"after an amplifier on a curve", Neighbour::kVca},
    };
    for (const bool streams : {false, true}) {
        const std::vector<float> alone = OnePoleAfter(Neighbour::kNone, streams);
        ASSERT_NEAR(alone.back(), 0.5f, 1e-4f);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (streams ? ", streaming input" : ", held input"));
            const std::vector<float> after = OnePoleAfter(c.neighbour, streams);
            for (uint32_t t = 0; t < kLength; ++t) ASSERT_EQ(after[t], alone[t]) << "sample " << t;
        }
    }
}

}  // namespace
