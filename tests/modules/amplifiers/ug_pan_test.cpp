/*
 * Renders a pan unit with noise or a held level at its input and compares both outputs with gains
 * worked out here from law, pan and volume. PanRig joins the unit to two recorders; a test using
 * it drives or sets pins first, then renders, then reads samples, states and the routine in use. A
 * pin set by text is static and a pin driven by a stream is streaming, which decides the routine.
 * Further tests look at the shared tables and at when the unit counts as polyphonic.
 */
#include "modules/amplifiers/ug_pan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

// A pure function of the sample clock, so a test can compute the input at any t again after
// rendering. The hash is scaled to the range -0.4 to 0.4; t = 0 hashes to 0 and gives -0.4.
float PanNoise(uint32_t t) {
    uint32_t x = t * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<float>(0.4 * (static_cast<double>(x) / 4294967296.0 * 2.0 - 1.0));
}

// Input -> pan -> two recorders. Pins not driven take their value texts.
struct PanRig {
    // The unit rig records the left output itself; the right one needs a second recorder in the
    // same engine.
    PanRig() : rig(96, 44100.0f, ug_pan::PN_LEFT_OUT) {
        right = rig.engine.Add<Recorder>();
        ug_base::Connect(rig.unit->GetPlug(ug_pan::PN_RIGHT_OUT), right->GetPlug(Recorder::PN_IN));
    }
    const std::vector<float>& Left() const { return rig.Samples(); }
    const std::vector<float>& Right() const { return right->m_samples; }
    bool Listed() const { return rig.engine.master.IsListed(rig.unit); }
    bool Runs(void (ug_pan::*routine)(int, int)) const {
        // The cast turns the ug_pan member pointer into the type GetProcess returns, so that the
        // two compare.
        return rig.unit->GetProcess() == static_cast<process_func>(routine);
    }

    UnitRig<ug_pan> rig;
    Recorder* right;
};

}  // namespace

// Gains per law, pan and volume, with pan and volume static and streaming
// (the static routine and the per-sample routines agree).
TEST(Pan, GainsFollowLawPanAndVolume) {
    const double sin45 = std::sin(std::numbers::pi / 4);
    struct Case {
        int law;
        float pan_v, volume_v;
        double left, right;
    };
    // Law 0 is linear, 1 a sine, 2 a square root. Pan -2.5 V gives the left a share of (5 + 2.5) /
    // 10 = 0.75, so law 2 expects sqrt(0.75) and sqrt(0.25). The volume gain multiplies both
    // sides: 12 V is 10^(5 * 1.2 - 5) = 10, halved to 5 by the centred linear pan.
    const std::vector<Case> cases = {
        {0, 0.0f, 10.0f, 0.5, 0.5},
        {1, 0.0f, 10.0f, sin45, sin45},
        {2, 0.0f, 10.0f, std::sqrt(0.5), std::sqrt(0.5)},
        {0, -5.0f, 10.0f, 1.0, 0.0},
        {1, -5.0f, 10.0f, 1.0, 0.0},
        {2, 5.0f, 10.0f, 0.0, 1.0},
        {1, 5.0f, 10.0f, 0.0, 1.0},
        {1, 7.0f, 10.0f, 0.0, 1.0},   // beyond +5 V acts as +5 V
        {0, -9.0f, 10.0f, 1.0, 0.0},  // and beyond -5 V as -5 V
        {0, 0.0f, 12.0f, 5.0, 5.0},   // above 10 V: 10^(5v - 5)
        {2, -2.5f, 10.0f, std::sqrt(0.75), std::sqrt(0.25)},
        {0, 0.0f, 5.0f, 0.5 * std::pow(10.0, -2.5), 0.5 * std::pow(10.0, -2.5)},
    };
    for (const Case& c : cases) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE("law " + std::to_string(c.law) + " pan " + std::to_string(c.pan_v) + " V, volume " +
                         std::to_string(c.volume_v) + (streaming ? " V, streaming" : " V, static"));
            PanRig pan;
            pan.rig.Drive(ug_pan::PN_INPUT)->Stream(0, &PanNoise);
            pan.rig.Set(ug_pan::PN_FADE_LAW, std::to_string(c.law));
            if (streaming) {
                // Streams carry signal units, a tenth of the volts used in the texts: -2.5 V is
                // streamed as -0.25.
                pan.rig.Drive(ug_pan::PN_PAN)->Stream(0, [v = c.pan_v / 10.0f](uint32_t) { return v; });
                pan.rig.Drive(ug_pan::PN_VOLUME)->Stream(0, [v = c.volume_v / 10.0f](uint32_t) { return v; });
            } else {
                pan.rig.Set(ug_pan::PN_PAN, std::to_string(c.pan_v));
                pan.rig.Set(ug_pan::PN_VOLUME, std::to_string(c.volume_v));
            }
            pan.rig.Render(500);
            for (const uint32_t t : {1u, 200u, 499u}) {
                const double in = PanNoise(t);
                // The added 1e-7 keeps the tolerance above zero where the expected gain is 0.
                EXPECT_NEAR(pan.Left()[t], c.left * in, 2e-4 * std::abs(c.left * in) + 1e-7) << t;
                EXPECT_NEAR(pan.Right()[t], c.right * in, 2e-4 * std::abs(c.right * in) + 1e-7) << t;
            }
            if (streaming)
                EXPECT_TRUE(pan.Runs(c.law == 0 ? &ug_pan::ProcessLinear : &ug_pan::ProcessCurve));
            else
                EXPECT_TRUE(pan.Runs(&ug_pan::ProcessStaticGains));
        }
    }
}

// The pan fills "db Curve" itself: in a patch without an amplifier, 10 V
// of volume still passes the signal (an unfilled table reads silence).
TEST(Pan, FillsTheDecibelTableWithoutAnAmplifier) {
    PanRig pan;
    pan.rig.Drive(ug_pan::PN_INPUT)->Stream(0, &PanNoise);
    pan.rig.Set(ug_pan::PN_VOLUME, "10");
    pan.rig.Set(ug_pan::PN_FADE_LAW, "0");
    pan.rig.Render(100);
    EXPECT_FLOAT_EQ(pan.Left()[50], 0.5f * PanNoise(50));
    ULookup* db = pan.rig.engine.app.m_tables.GetFloatTable("db Curve", kTableKeyNone);
    ASSERT_TRUE(db && db->IsFilled());
    EXPECT_FLOAT_EQ(db->GetValue(512), 1.0f);
    ULookup* sine = pan.rig.engine.app.m_tables.GetFloatTable("Sin Equal Power Curve", kTableKeyNone);
    ULookup* root = pan.rig.engine.app.m_tables.GetFloatTable("Equal Power Curve", kTableKeyNone);
    ASSERT_TRUE(sine && root && sine->IsFilled() && root->IsFilled());
    ASSERT_EQ(sine->Size(), 514);
    // Index 512 is the full share, so 256 is the centre, sin(pi / 4), and 128 a quarter,
    // sqrt(0.25) = 0.5. The comparison is exact, hence the float literal for pi.
    EXPECT_EQ(sine->GetValue(256), std::sin(256 * 3.1415927f / 1024.0f));
    EXPECT_EQ(root->GetValue(128), 0.5f);
}

TEST(Pan, StaticZeroVolumeGoesStaticAndSleeps) {
    PanRig pan;
    pan.rig.Drive(ug_pan::PN_INPUT)->Stream(0, &PanNoise);
    pan.rig.Set(ug_pan::PN_VOLUME, "0");
    pan.rig.Render(1000);
    EXPECT_FALSE(pan.Listed());
    ASSERT_FALSE(pan.rig.recorder->m_states.empty());
    EXPECT_EQ(pan.rig.recorder->m_states.back().state, ST_ONE_OFF);
    // The bound leaves room for a tiny remainder, such as 1e-7 of the input, instead of asking for
    // exact zero.
    for (uint32_t t = 0; t < 1000; ++t) ASSERT_LT(std::abs(pan.Left()[t]), 1e-6f) << t;
}

TEST(Pan, StreamingPanSendsRun) {
    PanRig pan;
    pan.rig.Drive(ug_pan::PN_INPUT)->Hold(0, 0.5f);
    // An amplitude of 0.5 is 5 V, so the pan covers its whole range: 500 samples reach 5 radians,
    // past the extremes near t = 157 and t = 471.
    pan.rig.Drive(ug_pan::PN_PAN)->Stream(0, [](uint32_t t) { return 0.5f * std::sin(0.01f * t); });
    pan.rig.Render(500);
    EXPECT_TRUE(pan.Runs(&ug_pan::ProcessCurve));
    EXPECT_TRUE(pan.Listed());
    EXPECT_EQ(pan.rig.recorder->m_states.back().state, ST_RUN);
    EXPECT_EQ(pan.right->m_states.back().state, ST_RUN);
    // Equal power: left² + right² stays at the volume gain squared.
    const float g = pan.rig.unit->VolumeGain(0.8f);
    for (uint32_t t = 1; t < 500; t += 37) {
        // The input is held at 0.5, so dividing by it leaves the bare gains.
        const double l = pan.Left()[t] / 0.5, r = pan.Right()[t] / 0.5;
        EXPECT_NEAR(l * l + r * r, g * g, 2e-3 * g * g) << t;
    }
}

TEST(Pan, PolyphonicOnlyWithAVoiceOnInputAndPanOrVolume) {
    struct Case {
        bool input, pan, volume, polyphonic;
    };
    for (const Case& c : {Case{true, false, false, false}, Case{false, true, true, false},
                          Case{true, true, false, true}, Case{true, false, true, true}}) {
        TestEngine engine(96);
        auto* pan = engine.Add<ug_pan>();
        // The flags are set by hand and the engine is not started, so the answer rests on them
        // alone.
        if (c.input) pan->GetPlug(ug_pan::PN_INPUT)->m_flags |= PF_WALKED;
        if (c.pan) pan->GetPlug(ug_pan::PN_PAN)->m_flags |= PF_WALKED;
        if (c.volume) pan->GetPlug(ug_pan::PN_VOLUME)->m_flags |= PF_WALKED;
        EXPECT_EQ(pan->HasPolyphonicInput(), c.polyphonic);
    }
}
