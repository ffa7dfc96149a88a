#include "modules/oscillators/ug_test_tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// The unit's recurrence written out: the angle in single precision, the
// sine of the unrounded sum in double precision.
struct ToneReference {
    explicit ToneReference(float rate) : step(6283.1855f / rate) {}
    double Next() {
        const double sum = static_cast<double>(angle) + step;
        angle = static_cast<float>(sum);
        if (static_cast<double>(angle) > 6.283185307179586) angle -= 6.2831855f;
        return 0.5 * std::sin(sum);
    }
    float step;
    float angle = 0.0f;
};

// The sine routines this processor can run: the baseline always, the AVX2
// one where the processor has it.
std::vector<Tone::SineKernel> Kernels() {
    std::vector<Tone::SineKernel> kernels = {Tone::SineKernel::Baseline};
    Tone probe;
    if (probe.UseSineKernel(Tone::SineKernel::Avx2Fma))
        kernels.push_back(Tone::SineKernel::Avx2Fma);
    else
        std::printf("This processor lacks AVX2 and FMA: only the baseline sine routine is tested.\n");
    return kernels;
}

const char* KernelName(Tone::SineKernel kernel) {
    return kernel == Tone::SineKernel::Baseline ? "baseline" : "AVX2";
}

// Sample for sample the angle moves on by the single-precision step, the
// sine is of the unrounded sum and the angle comes back by 2 pi (single
// precision) once past it; the angle stays within 0 .. 2 pi + step, over
// any block size. Every sample lies within 1.5e-7 (a few units in the last
// place of the float, 3e-7 of the peak) of the double-precision 0.5 sin of
// the same angle, which the recurrence follows exactly, with either sine
// routine. The rates take the tone from a tiny step (10 MHz) through the
// usual rates to near the Nyquist frequency (2001 Hz), above it (1999 and
// 1500 Hz) and to a step of a whole cycle (1 kHz). They include a step
// that lies halfway between two floats of a binade (8 kHz: 0.78539819 is
// 13176795 x 2^-24, odd, so in [1, 2), whose floats are 2^-23 apart, the
// sum rounds by the angle's last bit), rates whose cycles repeat after ten
// (44.1 and 88.2 kHz), and rates no short record matches (44056 Hz, 47999
// Hz).
TEST(TestTone, AngleStepsAndWrapsSampleBySample) {
    struct Case {
        int block;
        float rate;
    };
    const Case cases[] = {{96, 44100.0f},  {7, 44100.0f},   {1, 44100.0f},   {64, 48000.0f},   {512, 96000.0f},
                          {33, 8000.0f},   {64, 1000.0f},   {64, 11025.0f},  {128, 192000.0f}, {64, 1.0e7f},
                          {64, 88200.0f},  {100, 176400.0f}, {64, 22050.0f}, {64, 32000.0f},   {64, 44056.0f},
                          {64, 47999.0f},  {64, 2001.0f},   {64, 1999.0f},   {64, 1500.0f}};
    for (const Tone::SineKernel kernel : Kernels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << KernelName(kernel) << ", block " << c.block << ", rate " << c.rate);
            ToneRig rig(c.block, c.rate);
            ASSERT_TRUE(rig.unit->UseSineKernel(kernel));
            const size_t n = 200000;
            const std::vector<float> x = rig.Render(n);
            ToneReference reference(c.rate);
            EXPECT_EQ(rig.unit->Step(), reference.step);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_NEAR(x[i], reference.Next(), 1.5e-7) << i;
                ASSERT_GE(reference.angle, 0.0f) << i;
                ASSERT_LE(reference.angle, 6.2831855f + reference.step) << i;
            }
            EXPECT_EQ(rig.unit->Angle(), reference.angle);
        }
    }
}

// The unit plays its angles from records of whole cycles, each played
// again moved by a drift while the sums stay in their binades (see
// RecordCycles). Over renders long enough to outlive many records, with
// blocks of changing sizes, the stored angle after every block is the
// recurrence's, exactly, and every sample within 1.5e-7 of its sine. At
// 10 kHz the step (0.62831855, 2635359 x 2^-22) puts sums of the top binade
// [4, 8), whose floats are 2^-21 apart, exactly halfway between two floats:
// there a record may move only by even multiples of 2^-21.
TEST(TestTone, AnglesStayExactFromRecordToRecord) {
    struct Case {
        float rate;
        int64_t least_records;  // the render outlives this many records
    };
    const Case cases[] = {{44100.0f, 20}, {48000.0f, 3}, {47999.0f, 100}, {96000.0f, 3}, {176400.0f, 30}, {10000.0f, 2}};
    const int blocks[] = {64, 1, 37, 512, 5, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate);
        ToneRig rig(512, c.rate);
        ToneReference reference(c.rate);
        const size_t n = 1500000;
        size_t done = 0;
        for (int b = 0; done < n; ++b) {
            const size_t block = static_cast<size_t>(blocks[b % 6]);
            const std::vector<float>& x = rig.Render(block);
            for (size_t i = done; i < done + block; ++i) ASSERT_NEAR(x[i], reference.Next(), 1.5e-7) << i;
            done += block;
            ASSERT_EQ(rig.unit->Angle(), reference.angle) << "after sample " << done;
        }
        EXPECT_TRUE(rig.unit->PlaysRecords());
        EXPECT_GE(rig.unit->Records(), c.least_records);
    }
}
