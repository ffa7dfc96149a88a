#include "modules/oscillators/ug_test_tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

using Tone = ug_test_tone;

struct ToneRig : UnitRig<Tone> {
    explicit ToneRig(int host_block_size = 96, float rate = 44100.0f)
        : UnitRig<Tone>(host_block_size, rate, Tone::PN_SIGNAL_OUT) {}
};

}  // namespace

TEST(TestTone, HasOneOutputPin) {
    Tone tone;
    std::vector<InterfaceObject> pins;
    tone.ListInterface(pins);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].GetName(), "Signal Out");
    EXPECT_EQ(pins[0].GetDirection(), DR_OUT);
    EXPECT_EQ(pins[0].GetDatatype(), DT_AUDIO);
    EXPECT_EQ(pins[0].GetDefault(), "0");
    EXPECT_EQ(pins[0].GetEnumList(), "");
    EXPECT_EQ(pins[0].GetFlags(), 0);
    EXPECT_EQ(pins[0].GetNotes(), "Output Signal");
}

// At 44.1 kHz the first sample is 0.5 sin(0.1424759) and a cycle lasts 44.1
// samples; at other rates the tone stays at 1 kHz, peak 0.5.
TEST(TestTone, PlaysOneKilohertzAtHalfScale) {
    {
        ToneRig rig;
        const std::vector<float> x = rig.Render(96);
        EXPECT_NEAR(x[0], 0.5 * std::sin(0.1424759), 1e-7);
        EXPECT_NEAR(x[0], 0.0709972, 1e-7);
    }
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f}) {
        SCOPED_TRACE(rate);
        ToneRig rig(96, rate);
        const std::vector<float> x = rig.Render(static_cast<size_t>(rate));
        const double hz = FrequencyByCrossings(x, rate);
        EXPECT_NEAR(hz, 1000.0, 0.01);
        if (rate == 44100.0f) {
            EXPECT_NEAR(rate / hz, 44.1, 1e-4);
        }
        EXPECT_NEAR(AmplitudeAt(x, 1000.0, rate), 0.5, 1e-3);
    }
}

// Sample for sample the angle moves on by the single-precision step, the
// sine is of the unrounded sum and the angle comes back by 2 pi (single
// precision) once past it; the angle stays within 0 .. 2 pi + step, over
// any block size. The sine is an inline polynomial: every sample within
// 1.5e-7 (a few units in the last place of the float, 3e-7 of the peak)
// of the double-precision 0.5 sin of the same angle, which the recurrence
// follows exactly. The unit computes runs of angles side by side; the
// rates include a step that lies halfway between two floats of a binade
// (8 kHz: 0.78539819 is 13176795 x 2^-24, odd, so in [1, 2), whose floats
// are 2^-23 apart, the sum rounds by the angle's last bit), a step of a
// whole cycle (1 kHz) and tiny ones.
TEST(TestTone, AngleStepsAndWrapsSampleBySample) {
    struct Case {
        int block;
        float rate;
    };
    const Case cases[] = {{96, 44100.0f}, {7, 44100.0f}, {1, 44100.0f}, {64, 48000.0f},   {512, 96000.0f},
                          {33, 8000.0f},  {64, 1000.0f}, {64, 11025.0f}, {128, 192000.0f}, {64, 1.0e7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", rate " << c.rate);
        ToneRig rig(c.block, c.rate);
        const size_t n = 200000;
        const std::vector<float> x = rig.Render(n);
        const float step = 6283.1855f / c.rate;
        EXPECT_EQ(rig.unit->Step(), step);
        float angle = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            const double sum = static_cast<double>(angle) + step;
            ASSERT_NEAR(x[i], 0.5 * std::sin(sum), 1.5e-7) << i;
            angle = static_cast<float>(sum);
            if (static_cast<double>(angle) > 6.283185307179586) angle -= 6.2831855f;
            ASSERT_GE(angle, 0.0f) << i;
            ASSERT_LE(angle, 6.2831855f + step) << i;
        }
        EXPECT_EQ(rig.unit->Angle(), angle);
    }
}
