// The eight-stage envelope's pins, its segment mapping and its hold and end
// choices (including values outside their lists).
#include "modules/envelopes/ug_8_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/modules/envelopes/envelope_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

// Pins are checked by position because the rig sets defaults by index and NewRig reaches the
// segment pins by stepping from the first pair. The gate, eight rate and level pairs, the overall
// level, the output and two choices make 21. Texts must match exactly, down to the trailing space
// in the gate's note.
TEST(EightStage, ListsItsPinsInDocumentOrder) {
    ug_8_stage env;
    std::vector<InterfaceObject> pins;
    env.ListInterface(pins);
    // Stops the test on a short list, since the checks below index up to 20.
    ASSERT_EQ(pins.size(), 21u);
    EXPECT_EQ(pins[0].GetName(), "Gate");
    EXPECT_EQ(pins[0].GetDefault(), "1");
    EXPECT_EQ(pins[0].GetNotes(), "Triggers the Attack phase when greater then 0 V ");
    const char* rates[] = {"2", "5", "6", "3", "6", "6", "6", "6"};
    const char* levels[] = {"10", "6", "8", "2", "0", "0", "0", "0"};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // Rates and levels interleave after the gate: segment 3 has its rate at pin 7 and its
        // level at pin 8.
        const InterfaceObject& rate = pins[static_cast<size_t>(1 + 2 * k)];
        const InterfaceObject& level = pins[static_cast<size_t>(2 + 2 * k)];
        EXPECT_EQ(rate.GetName(), "Rate " + std::to_string(k));
        EXPECT_EQ(rate.GetDefault(), rates[k]);
        EXPECT_EQ(rate.GetNotes(), "Segment rate ( 0 - fastest, 10 - slowest )");
        EXPECT_EQ(level.GetName(), "Level " + std::to_string(k));
        EXPECT_EQ(level.GetDefault(), levels[k]);
        EXPECT_EQ(level.GetNotes(), "End level    (0 - 10V)");
        for (const InterfaceObject* p : {&rate, &level}) {
            EXPECT_EQ(p->GetDirection(), DR_IN);
            EXPECT_EQ(p->GetDatatype(), DT_AUDIO);
            EXPECT_EQ(p->GetFlags(), 0x1);
        }
    }
    EXPECT_EQ(pins[17].GetName(), "Overall Level");
    EXPECT_EQ(pins[17].GetDefault(), "10");
    EXPECT_EQ(pins[18].GetName(), "Signal Out");
    EXPECT_EQ(pins[18].GetDirection(), DR_OUT);
    EXPECT_EQ(pins[18].GetFlags(), 0);
    EXPECT_EQ(pins[19].GetName(), "Sus Seg");
    EXPECT_EQ(pins[19].GetDatatype(), DT_ENUM);
    EXPECT_EQ(pins[19].GetDefault(), "2");
    EXPECT_EQ(pins[19].GetEnumList(), "None=10,0=0,1,2,3,4,5,6,7");
    EXPECT_EQ(pins[19].GetNotes(), "Which segment to 'hold' at until key is released");
    EXPECT_EQ(pins[20].GetName(), "End Seg");
    EXPECT_EQ(pins[20].GetDatatype(), DT_ENUM);
    EXPECT_EQ(pins[20].GetDefault(), "4");
    EXPECT_EQ(pins[20].GetEnumList(), "range 0,7");
    EXPECT_EQ(pins[20].GetNotes(), "Which segment to stop at, subsequent segments are ignored.");
}

// Segment targets that alternate in direction, so each appears as a turning
// point of the output: 10, 4, 8, 2, 6, 1, 9, 3 V.
constexpr int kVolts[8] = {10, 4, 8, 2, 6, 1, 9, 3};

// A target as the engine reads it from its value text.
float Target(int segment) { return static_cast<float>(kVolts[segment]) * 0.1f; }

// Going through Target gives the expected values the same float rounding as a level set from text,
// so the tests can compare corners with exact equality.
std::vector<float> Targets(std::initializer_list<int> segments) {
    std::vector<float> t;
    for (int s : segments) t.push_back(Target(s));
    return t;
}

// Builds a rig that is wired but not started, so a test can still choose when to run it. The gate
// is high from clock 0 and falls once, at gate_fall. Without rates, every segment runs at 0 V,
// where a full 10 V change takes about 472 samples; otherwise rates must hold eight texts, one per
// segment.
std::unique_ptr<EnvelopeRig<ug_8_stage>> NewRig(const std::string& sus, const std::string& end, uint32_t gate_fall,
                                                const std::vector<std::string>& rates = {}) {
    auto rig = std::make_unique<EnvelopeRig<ug_8_stage>>();
    for (int k = 0; k < 8; ++k) {
        rig->Set(ug_8_stage::PN_RATE_0 + 2 * k, rates.empty() ? "0" : rates[static_cast<size_t>(k)]);
        rig->Set(ug_8_stage::PN_LEVEL_0 + 2 * k, std::to_string(kVolts[k]));
    }
    rig->Set(ug_8_stage::PN_SUS_SEG, sus);
    rig->Set(ug_8_stage::PN_END_SEG, end);
    ScriptedSource* gate = rig->Drive(ug_8_stage::PN_GATE, 0.5f);
    gate->SetAt(gate_fall, 0.0f);
    return rig;
}

// The envelope rests at its end segment's level before the first gate, so
// the attack starts from there.
TEST(EightStage, HoldAndEndChoicesDecideTheSegmentsPlayed) {
    struct Case {
        const char* name;
        const char* sus;
        const char* end;
        uint32_t gate_fall;
        std::vector<float> before_fall;  // targets reached while the gate is high
        std::vector<float> after_fall;
        int rest;  // the segment whose level the envelope ends at
    };
    // A corner needs movement before it, so the level at the start is not listed, and a segment
    // that begins on its own target leaves no corner. With the end at segment 0 the envelope
    // already rests at 1.0, so the attack has no distance to cover and both lists stay empty.
    const std::vector<Case> cases = {
        {"hold 2, end 4", "2", "4", 20000, Targets({0, 1, 2}), Targets({3, 4}), 4},
        {"hold 0, end 4", "0", "4", 20000, Targets({0}), Targets({1, 2, 3, 4}), 4},
        {"hold 2, end 7", "2", "7", 20000, Targets({0, 1, 2}), Targets({3, 4, 5, 6, 7}), 7},
        {"no hold: runs to the end while the gate is high", "10", "4", 20000, Targets({0, 1, 2, 3, 4}), {}, 4},
        {"end before the hold: never holds", "5", "3", 20000, Targets({0, 1, 2, 3}), {}, 3},
        {"hold equal to the end", "4", "4", 20000, Targets({0, 1, 2, 3, 4}), {}, 4},
        // Segments 0..4 end by about 1274; 1350 falls inside segment 5.
        {"a fall outside the hold jumps to the end", "6", "7", 1350, Targets({0, 1, 2, 3, 4}), Targets({7}), 7},
        // Values outside the lists (stored or wired).
        {"end above 7 is 7", "10", "12", 20000, Targets({0, 1, 2, 3, 4, 5, 6, 7}), {}, 7},
        {"a negative end is 0: it rests at 10 V", "2", "-3", 20000, {}, {}, 0},
        {"a negative hold holds nowhere", "-1", "4", 20000, Targets({0, 1, 2, 3, 4}), {}, 4},
        {"hold 8 holds nowhere", "8", "4", 20000, Targets({0, 1, 2, 3, 4}), {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<EnvelopeRig<ug_8_stage>> rig = NewRig(c.sus, c.end, c.gate_fall);
        rig->Start();
        rig->RunTo(40000);
        const std::vector<float>& out = rig->recorder->m_samples;
        // Reaching a hold or the end turns movement into flat, which records that target as a
        // corner. Leaving the flat part records nothing, so a held level is counted once.
        EXPECT_EQ(CornerValues(Corners(out, 0, c.gate_fall)), c.before_fall);
        // Starts one sample before the fall, so the step from the held level to the first released
        // sample sets the initial direction. In the jump case the output is near 0.44 on its way
        // down to 0.1 when the gate falls, and it goes on down to 0.3, leaving the single corner
        // of segment 7.
        EXPECT_EQ(CornerValues(Corners(out, c.gate_fall - 1)), c.after_fall);
        EXPECT_EQ(rig->Out(39999), Target(c.rest));
        EXPECT_FALSE(rig->Listed()) << "at rest it sleeps";
    }
}

// Half-volt steps give the eight segments different lengths, so a rate applied to the wrong
// segment would show up as a wrong duration. Segments 0 to 2 take about 1110 samples, well before
// the fall, and segments 3 to 7 about 9130 after it, well before the run ends.
TEST(EightStage, EachSegmentRampsAtItsOwnRate) {
    const std::vector<std::string> rates = {"0", "0.5", "1", "1.5", "2", "2.5", "3", "3.5"};
    const uint32_t fall = 40000;
    std::unique_ptr<EnvelopeRig<ug_8_stage>> rig = NewRig("2", "7", fall, rates);
    rig->Start();
    rig->RunTo(90000);
    const std::vector<Corner> c = Corners(rig->recorder->m_samples);
    ASSERT_EQ(c.size(), 8u);
    float level = Target(7);  // resting at the end level
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c[k].value, Target(static_cast<int>(k)));
        // The last sample before the ramp, so that the difference to the corner counts the ramp's
        // samples. Segment 0 starts at clock 0, hence -1. Segment 3 waits in the hold for the
        // gate, so it counts from the fall and not from corner 2.
        const double started = k == 0 ? -1.0 : (k == 3 ? fall - 1.0 : static_cast<double>(c[k - 1].time));
        // The rate sets a slope, not a duration, so the distance scales the time. Segment 3 covers
        // 0.6 at 1.5 V: 0.6 * 1336 is about 802 samples, which puts its corner near 40801.
        const double expected =
            std::fabs(Target(static_cast<int>(k)) - level) * RateLawSamples(std::stod(rates[k]), 48000.0);
        EXPECT_NEAR(c[k].time - started, expected, 2.0);
        level = Target(static_cast<int>(k));
    }
}

// The unchanged choices are hold 2 and end 4, which would play segments 3 and 4 after the fall.
// Each case changes one pin during the hold and must alter only what follows the fall.
TEST(EightStage, HoldAndEndChoicesChangedWhilePlayingTakeEffect) {
    struct Case {
        const char* name;
        int pin;
        const char* text;
        std::vector<float> after_fall;
    };
    const std::vector<Case> cases = {
        {"a later end", ug_8_stage::PN_END_SEG, "7", Targets({3, 4, 5, 6, 7})},
        {"an end beyond the list is the last segment", ug_8_stage::PN_END_SEG, "99", Targets({3, 4, 5, 6, 7})},
        {"an earlier end", ug_8_stage::PN_END_SEG, "3", Targets({3})},
        {"no hold any more: a fall jumps to the end", ug_8_stage::PN_SUS_SEG, "10", Targets({4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<EnvelopeRig<ug_8_stage>> rig = NewRig("2", "4", 20000);
        rig->Start();
        rig->RunTo(10000);  // holding segment 2
        ASSERT_EQ(rig->Out(10000), Target(2));
        // Set between host blocks, with the envelope already started and the gate still high, so
        // the new choice arrives with no gate edge beside it.
        rig->Set(c.pin, c.text);
        rig->RunTo(40000);
        EXPECT_EQ(rig->Out(19999), Target(2)) << "the hold in progress goes on";
        // With no hold, the fall from segment 2 skips segment 3 and moves straight from 0.8 to
        // 0.6, leaving one corner.
        EXPECT_EQ(CornerValues(Corners(rig->recorder->m_samples, 19999)), c.after_fall);
    }
}

}  // namespace
