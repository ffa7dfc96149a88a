// The ADSR's pins and how they map onto the segment engine.
#include "modules/envelopes/ug_adsr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/envelopes/envelope_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

// One expected pin per row, in list order. The datatype has no column because the test expects
// DT_AUDIO for all seven pins.
struct PinRow {
    const char* name;
    int32_t direction;
    const char* default_text;
    int32_t flags;
    const char* notes;
};

TEST(Adsr, ListsItsPinsInDocumentOrder) {
    const std::vector<PinRow> expected = {
        {"Gate", DR_IN, "1", 0x1, "Triggers the Attack phase when greater then 0 V "},
        {"Attack", DR_IN, "0", 0x1, "Controls the rate of the attack, 0 V is quickest, 10 V slowest"},
        {"Decay", DR_IN, "5", 0x1, "The Decay rate"},
        {"Sustain", DR_IN, "7", 0x1, "The 'hold' level, while the gate is high (key is down)"},
        {"Release", DR_IN, "4", 0x1, "The Release rate"},
        {"Overall Level", DR_IN, "10", 0x1,
         "Controls the overall output level.  Handy for adding Velocity sensitivity"},
        {"Signal Out", DR_OUT, "0", 0, ""},
    };
    ug_adsr adsr;
    std::vector<InterfaceObject> pins;
    adsr.ListInterface(pins);
    // Must stop on a mismatch, because the loop indexes expected by the position in pins.
    ASSERT_EQ(pins.size(), expected.size());
    for (size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(pins[i].GetName(), expected[i].name);
        EXPECT_EQ(pins[i].GetDirection(), expected[i].direction);
        EXPECT_EQ(pins[i].GetDatatype(), DT_AUDIO);
        EXPECT_EQ(pins[i].GetDefault(), expected[i].default_text);
        EXPECT_EQ(pins[i].GetFlags(), expected[i].flags);
        EXPECT_EQ(pins[i].GetNotes(), expected[i].notes);
    }
    // The rig connects its recorder through this constant, so it has to agree with the output's
    // row above.
    EXPECT_EQ(ug_adsr::PN_SIGNAL_OUT, 6);
}

// The four settings differ, so swapped pins would change a corner's value or time. The attack
// takes about 945 samples and the decay 1134, so the sustain is reached near 2079 and the release
// starts from a settled level.
TEST(Adsr, EachPinDrivesItsSegment) {
    // Attack 1 V to 10 V, decay 2 V to the sustain level 4 V, release 3 V to
    // 0, all scaled by an overall level of 5 V. The gate falls at 20000.
    EnvelopeRig<ug_adsr> rig;
    rig.Set(ug_adsr::PN_ATTACK, "1");
    rig.Set(ug_adsr::PN_DECAY, "2");
    rig.Set(ug_adsr::PN_SUSTAIN, "4");
    rig.Set(ug_adsr::PN_RELEASE, "3");
    rig.Set(ug_adsr::PN_OVERALL_LEVEL, "5");
    ScriptedSource* gate = rig.Drive(ug_adsr::PN_GATE, 0.5f);
    gate->SetAt(20000, 0.0f);
    rig.Start();
    rig.RunTo(30000);

    const std::vector<Corner> c = Corners(rig.recorder->m_samples);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].value, 0.5f);
    // The overall level multiplies the segment level: 0.4 * 0.5 gives 0.2. The product is written
    // in float because the comparison is exact.
    EXPECT_EQ(c[1].value, 0.4f * 0.5f);
    EXPECT_EQ(c[2].value, 0.0f);
    // The ramp starts at clock 0, so the corner's time plus one is its length in samples.
    EXPECT_NEAR(c[0].time + 1.0, 1.0 * RateLawSamples(1.0, 48000.0), 2.0);
    // The distance is the unscaled 0.6, from 1.0 to 0.4, although the output moves only 0.3: the
    // overall level changes the height of a ramp, not its duration.
    EXPECT_NEAR(c[1].time - c[0].time, 0.6 * RateLawSamples(2.0, 48000.0), 2.0);
    EXPECT_LT(c[1].time, 20000u);
    // Counted from the last held sample, 19999; 0.4 * 3780 is about 1512 samples, so zero is
    // reached near 21511.
    EXPECT_NEAR(c[2].time - 19999.0, 0.4 * RateLawSamples(3.0, 48000.0), 2.0);
}

// The gate's default of 1 V is above 0, so it counts as high from the first sample without an
// edge. It never falls, so there is no release and only two corners: the peak and the sustain
// level, reached near sample 5008 with the decay at 5 V.
TEST(Adsr, AnUnconnectedGateRunsTheAttackAtStartAndHolds) {
    EnvelopeRig<ug_adsr> rig;  // every input at its default
    rig.Start();
    rig.RunTo(48000);
    const std::vector<float> corners = CornerValues(Corners(rig.recorder->m_samples));
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0], 1.0f);
    EXPECT_EQ(corners[1], 0.7f);
    EXPECT_EQ(rig.Out(47999), 0.7f);
    // With fixed inputs the held level needs no further processing, so the envelope must have left
    // the engine's list.
    EXPECT_FALSE(rig.Listed());
}

}  // namespace
