// The counters and the shift register through the engine master: counting,
// reset, wrap-around, the 4-sample ramps starting at the edge's sample with
// static and streaming clocks, and no allocation while they run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/logic/ug_logic_complex.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/modules/support/unit_rig_extras.h"

using namespace kv;
using namespace kv::test;

namespace {

// A clocked unit with its outputs (plugs first_output ..) recorded and its
// inputs driven by sources, streaming or as static holds.
template <class Unit>
struct ClockedRig {
    ClockedRig(int first_output, int extra_outputs = 0) : rig(96, 44100.0f, -1) {
        if (extra_outputs > 0) AddDocumentPlugs(rig.unit, DR_OUT, extra_outputs);
        for (int p = first_output; p < rig.unit->PlugCount(); ++p) outputs.push_back(RecordPlug(rig, p));
    }
    void Drive(int pin, const std::function<float(uint32_t)>& fn, bool streaming, uint32_t until) {
        SignalSource* source = rig.Drive(pin);
        if (streaming)
            source->Stream(0, fn);
        else
            HoldChanges(source, fn, until);
    }
    float Out(int k, uint32_t t) const { return outputs.at(static_cast<size_t>(k))->m_samples.at(t); }
    // The outputs' levels at time t as a bit pattern (bit k: output k at 5 V).
    unsigned Bits(uint32_t t) const {
        unsigned bits = 0;
        for (size_t k = 0; k < outputs.size(); ++k)
            if (outputs[k]->m_samples.at(t) == 0.5f) bits |= 1u << k;
        return bits;
    }

    UnitRig<Unit> rig;
    std::vector<Recorder*> outputs;
};

constexpr uint32_t kPeriod = 20;  // clock pulses: 10 samples high, 10 low

uint32_t Settled(uint32_t pulse) { return 7 + (pulse - 1) * kPeriod + 10; }  // after pulse n's ramp

}  // namespace

TEST(ClockedLogic, BinaryCounterCountsRisingEdgesModulo256) {
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming clock" : "static clock");
        ClockedRig<ug_logic_Bin_Count> c(ug_logic_Bin_Count::PN_B0);
        const uint32_t length = 7 + 257 * kPeriod + 50;
        c.Drive(ug_logic_Bin_Count::PN_CLOCK, Pulses(7, kPeriod, 10, 257), streaming, length);
        c.rig.Render(length);
        EXPECT_EQ(c.Bits(5), 0u);
        EXPECT_EQ(c.Bits(Settled(1)), 0b1u);
        EXPECT_EQ(c.Bits(Settled(2)), 0b10u);
        EXPECT_EQ(c.Bits(Settled(3)), 0b11u);
        EXPECT_EQ(c.Bits(Settled(200)), 200u);
        EXPECT_EQ(c.Bits(Settled(255)), 255u);
        EXPECT_EQ(c.Bits(Settled(256)), 0u);
        EXPECT_EQ(c.Bits(Settled(257)), 1u);
    }
}

// Clocks while "Reset" is held do not count; the first clock after the
// reset falls counts from 0. A clock held at 2.5 V after a rise is no new
// edge.
TEST(ClockedLogic, ResetBlocksTheClockAndAClockBetweenThresholdsStaysHigh) {
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        ClockedRig<ug_logic_Bin_Count> c(ug_logic_Bin_Count::PN_B0);
        // Pulses 1-3 count; reset from 70 to 150 (pulses 4-7 ignored); pulse
        // 8 at 147 still under reset; pulse 9 at 167 counts as 1.
        c.Drive(ug_logic_Bin_Count::PN_CLOCK, Pulses(7, kPeriod, 10, 9), streaming, 400);
        c.Drive(ug_logic_Bin_Count::PN_RESET, [](uint32_t t) { return t >= 70 && t < 150 ? 0.5f : 0.0f; },
                streaming, 400);
        c.rig.Render(400);
        EXPECT_EQ(c.Bits(Settled(3)), 3u);
        EXPECT_EQ(c.Bits(80), 0u);
        EXPECT_EQ(c.Bits(Settled(8) - 1), 0u);
        EXPECT_EQ(c.Bits(Settled(9)), 1u);
    }
    // 0 V, 5 V, 2.5 V, 5 V, 2.5 V, 0 V: one rise only.
    ClockedRig<ug_logic_Bin_Count> hover(ug_logic_Bin_Count::PN_B0);
    hover.Drive(ug_logic_Bin_Count::PN_CLOCK,
                [](uint32_t t) { return t < 10 ? 0.0f : t < 20 ? 0.5f : t < 30 ? 0.25f : t < 40 ? 0.5f : t < 50 ? 0.25f : 0.0f; },
                true, 100);
    hover.rig.Render(100);
    EXPECT_EQ(hover.Bits(99), 1u);
}

// The ramp of an output starts at the sample of the edge that caused it, a
// linear ramp over 4 samples whose fourth sample is exactly 5 V; also in
// the middle of a sub-block and with a streaming clock.
TEST(ClockedLogic, OutputRampsStartAtTheEdgeSample) {
    constexpr uint32_t kEdge = 130;
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        ClockedRig<ug_logic_Bin_Count> c(ug_logic_Bin_Count::PN_B0);
        c.Drive(ug_logic_Bin_Count::PN_CLOCK, [](uint32_t t) { return t >= kEdge ? 0.5f : 0.0f; }, streaming, 400);
        c.rig.Render(400);
        const std::vector<float> expected = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.5f};
        EXPECT_EQ(c.outputs[0]->Samples(kEdge - 1, kEdge + 5), expected);
        EXPECT_EQ(c.Out(1, kEdge + 10), 0.0f);
    }
}

TEST(ClockedLogic, StepCounterStepsThroughItsOutputsAndWraps) {
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        ClockedRig<ug_logic_counter> c(ug_logic_counter::PN_OUT, 3);
        c.Drive(ug_logic_counter::PN_CLOCK, Pulses(7, kPeriod, 10, 4), streaming, 200);
        c.rig.Render(200);
        // Output 0 is high from open, reached 4 samples after it.
        EXPECT_EQ(c.outputs[0]->Samples(0, 5), (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.5f}));
        EXPECT_EQ(c.Bits(Settled(1)), 0b010u);
        EXPECT_EQ(c.Bits(Settled(2)), 0b100u);
        EXPECT_EQ(c.Bits(Settled(3)), 0b001u);
        EXPECT_EQ(c.Bits(Settled(4)), 0b010u);
    }
}

// A step counter whose "Out" plugs are all spares has no outputs: it opens,
// counts clocks and sleeps without writing anywhere.
TEST(ClockedLogic, StepCounterWithoutOutputsRunsQuietly) {
    ClockedRig<ug_logic_counter> c(ug_logic_counter::PN_OUT, 0);
    ASSERT_TRUE(c.outputs.empty());
    c.Drive(ug_logic_counter::PN_CLOCK, Pulses(7, kPeriod, 10, 5), false, 200);
    c.Drive(ug_logic_counter::PN_RESET, [](uint32_t t) { return t >= 60 && t < 70 ? 0.5f : 0.0f; }, false, 200);
    c.rig.Render(400);
    EXPECT_FALSE(Listed(c.rig));
}

TEST(ClockedLogic, DecadeCounterReturnsToB0OnTheTenthClock) {
    ClockedRig<ug_logic_decade> c(2);
    ASSERT_EQ(c.outputs.size(), 10u);
    c.Drive(0, Pulses(7, kPeriod, 10, 11), true, 400);
    c.rig.Render(400);
    EXPECT_EQ(c.Bits(3), 1u);
    for (uint32_t k = 1; k <= 9; ++k) EXPECT_EQ(c.Bits(Settled(k)), 1u << k) << k;
    EXPECT_EQ(c.Bits(Settled(10)), 1u);
    EXPECT_EQ(c.Bits(Settled(11)), 2u);
}

// The step and decade counters, as the binary counter: clocks while
// "Reset" is held do not step; the first clock after it steps from the
// first output.
TEST(ClockedLogic, StepAndDecadeCountersIgnoreClocksWhileResetIsHeld) {
    for (const bool streaming : {true, false}) {
        for (const bool decade : {false, true}) {
            SCOPED_TRACE(std::string(decade ? "decade" : "step") + (streaming ? ", streaming" : ", static"));
            // Pulses 1-4 step (pulse 4 rises at 67, before the reset); the
            // reset from 70 to 150 holds through pulses 5-8; pulse 9 at 167.
            auto check = [&](auto& c) {
                c.Drive(0, Pulses(7, kPeriod, 10, 9), streaming, 400);
                c.Drive(1, [](uint32_t t) { return t >= 70 && t < 150 ? 0.5f : 0.0f; }, streaming, 400);
                c.rig.Render(400);
                EXPECT_EQ(c.Bits(Settled(3)), 1u << 3);
                EXPECT_EQ(c.Bits(80), 1u);
                for (uint32_t pulse = 5; pulse <= 8; ++pulse) EXPECT_EQ(c.Bits(Settled(pulse)), 1u) << pulse;
                EXPECT_EQ(c.Bits(Settled(9)), 1u << 1);
            };
            if (decade) {
                ClockedRig<ug_logic_decade> c(2);
                check(c);
            } else {
                ClockedRig<ug_logic_counter> c(ug_logic_counter::PN_OUT, 6);
                ASSERT_EQ(c.outputs.size(), 6u);
                check(c);
            }
        }
    }
}

// With "Input" high three clocks raise B0, B1, B2; a reset and a clock at
// the same sample clear and then shift the input in: only B0 stays high.
// A held reset does not block the clock.
TEST(ClockedLogic, ShiftRegisterShiftsTheInputInOnClocks) {
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        ClockedRig<ug_logic_shift> c(ug_logic_shift::PN_B0);
        c.Drive(ug_logic_shift::PN_CLOCK, Pulses(7, kPeriod, 10, 5), streaming, 200);
        c.Drive(ug_logic_shift::PN_INPUT, [](uint32_t) { return 0.5f; }, streaming, 200);
        // Reset rises with pulse 4 (at 67) and is held through pulse 5.
        c.Drive(ug_logic_shift::PN_RESET, [](uint32_t t) { return t >= 67 ? 0.5f : 0.0f; }, streaming, 200);
        c.rig.Render(200);
        EXPECT_EQ(c.Bits(Settled(1)), 0b1u);
        EXPECT_EQ(c.Bits(Settled(2)), 0b11u);
        EXPECT_EQ(c.Bits(Settled(3)), 0b111u);
        EXPECT_EQ(c.Bits(Settled(4)), 0b1u);
        EXPECT_EQ(c.Bits(Settled(5)), 0b11u);
    }
}

// Once set up, counting and ramping allocate nothing on the audio thread.
TEST(ClockedLogic, CountersRampWithoutAllocating) {
    ClockedRig<ug_logic_Bin_Count> binary(ug_logic_Bin_Count::PN_B0);
    binary.Drive(ug_logic_Bin_Count::PN_CLOCK, Pulses(7, kPeriod, 10, 1000), true, 0);
    ClockedRig<ug_logic_counter> step(ug_logic_counter::PN_OUT, 4);
    step.Drive(ug_logic_counter::PN_CLOCK, Pulses(7, kPeriod, 10, 1000), false, 20000);
    binary.rig.Render(960);
    step.rig.Render(960);
    for (auto* outputs : {&binary.outputs, &step.outputs}) {
        for (Recorder* r : *outputs) {
            r->m_samples.reserve(40000);
            r->m_states.reserve(4000);
        }
    }
    binary.rig.recorder->m_samples.reserve(40000);
    step.rig.recorder->m_samples.reserve(40000);
    const long allocations = AllocationsDuring([&] {
        for (int block = 0; block < 100; ++block) {
            binary.rig.engine.Run(96);
            step.rig.engine.Run(96);
        }
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(binary.Bits(Settled(400)), 400u % 256u);
    EXPECT_EQ(step.Bits(Settled(400)), 1u << (400 % 4));
}
