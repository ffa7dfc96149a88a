/*
 * Drives output_ramp by hand, with no engine running. A generator's output is connected to a tap
 * unit; each test starts a ramp on that output, steps it over spans of the output's sample block,
 * then compares the samples written, the float the ramp was given by pointer, and the times and
 * states the tap received. A ramp has to be started before it is stepped, and each start time
 * matches the block index where the next step begins.
 */
#include "engine/core/output_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/signal_units.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_units.h"

using namespace kv;
using namespace kv::test;

namespace {

// Records the states it is sent at once, without processing.
class StateTap : public TestUnit {
public:
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", 0, "");
    }
    void QueueStateChange(uint32_t time, plug_connection*, state_type state) override {
        seen.push_back({time, state});
    }
    std::vector<StateSeen> seen;
};

struct RampFixture : ::testing::Test {
    RampFixture() {
        source = engine.Add<Generator>();
        tap = engine.Add<StateTap>();
        ug_base::Connect(source->GetPlug(Generator::PN_OUT), tap->GetPlug(0));
        // Drops anything recorded while connecting, so the tests see only states sent by the ramp.
        tap->seen.clear();
        out = source->GetPlug(Generator::PN_OUT);
        block = out->GetSampleBlock();
    }
    TestEngine engine{96};
    Generator* source;
    StateTap* tap;
    UPlug* out;
    USampBlock* block;
};

struct RampCase {
    std::string name;
    bool smooth;
    float start;
    float end;
    // Ramp length in samples; the spans may add up to more, and the surplus samples hold the end
    // value.
    int n;
    std::vector<int> spans;
    std::vector<bool> running_after;  // what Step answers for each span
    std::vector<float> samples;       // every sample the spans write
    // Time of the ramp's last sample, start + n - 1, not the end of a span: 10 samples from time 0
    // stop at 9 although the spans cover 12.
    uint32_t stop_time;
};

TEST_F(RampFixture, WritesTheExactSamplesAndStopsAtTheLastOne) {
    const std::vector<RampCase> cases = {
        {"linear 0 to 1 in 4", false, 0.0f, 1.0f, 4, {4}, {false}, {0.25f, 0.5f, 0.75f, 1.0f}, 3},
        {"smooth 0 to 1 in 4", true, 0.0f, 1.0f, 4, {4}, {false}, {0.15625f, 0.5f, 0.84375f, 1.0f}, 3},
        {"linear 10 samples in spans of 4",
         false, 0.0f, 10.0f, 10, {4, 4, 4}, {true, true, false},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, 9},
        {"linear downwards, span longer than the ramp",
         false, 1.0f, 0.5f, 2, {5}, {false}, {0.75f, 0.5f, 0.5f, 0.5f, 0.5f}, 1},
        {"one sample", true, 0.0f, 0.3f, 1, {2}, {false}, {0.3f, 0.3f}, 0},
    };
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so states from the previous case must go first.
        tap->seen.clear();
        float value = c.start;
        output_ramp ramp;
        if (c.smooth)
            ramp.StartSmooth(0, out, &value, c.end, c.n);
        else
            ramp.StartLinear(0, out, &value, c.end, c.n);
        ASSERT_TRUE(ramp.IsRunning());
        std::vector<float> written;
        int index = 0;
        for (size_t s = 0; s < c.spans.size(); ++s) {
            EXPECT_EQ(ramp.Step(block, index, c.spans[s]), c.running_after[s]) << "span " << s;
            for (int i = 0; i < c.spans[s]; ++i) written.push_back(block->GetValue(index + i));
            index += c.spans[s];
            // Checked only mid-ramp: after the second span of 4 in the 10-sample case both are 8.
            // The finished value is compared with the end below.
            if (c.running_after[s]) {
                EXPECT_EQ(value, written.back()) << "the target follows the ramp";
            }
        }
        EXPECT_EQ(written, c.samples);
        EXPECT_EQ(value, c.end);
        EXPECT_EQ(tap->seen, (std::vector<StateSeen>{{0, ST_RUN}, {c.stop_time, ST_STOP}}));
        EXPECT_FALSE(ramp.IsRunning());
    }
}

// However long the ramp, its last sample is the end value itself, and the
// smooth curve stays on 3u^2 - 2u^3.
TEST_F(RampFixture, LongSmoothRampEndsExactlyOnItsEndValue) {
    float value = -0.3f;
    const int n = 10000;
    output_ramp ramp;
    ramp.StartSmooth(0, out, &value, 0.7f, n);
    std::vector<float> written;
    bool running = true;
    while (running) {
        // Every pass reuses the block from index 0, so its samples are copied out before the next
        // step overwrites them.
        running = ramp.Step(block, 0, block->Size());
        for (int i = 0; i < block->Size(); ++i) written.push_back(block->GetValue(i));
    }
    ASSERT_GE(written.size(), static_cast<size_t>(n));
    EXPECT_EQ(written[n - 1], 0.7f);
    EXPECT_EQ(value, 0.7f);
    for (int k = 1; k <= n; k += 997) {
        // Sample k, counted from 1, sits at index k - 1 and has u = k / n. The curve needs no
        // scale factor because the range from -0.3 to 0.7 is 1.
        const double u = static_cast<double>(k) / n;
        EXPECT_NEAR(written[static_cast<size_t>(k - 1)], -0.3 + (3 * u * u - 2 * u * u * u), 1e-3) << k;
    }
    EXPECT_EQ(tap->seen.size(), 2u);
}

TEST_F(RampFixture, RampToTheValueAlreadyHeldDoesNothing) {
    float value = 0.5f;
    output_ramp ramp;
    ramp.StartLinear(7, out, &value, 0.5f, 10);
    ramp.StartSmooth(7, out, &value, 0.5f, 10);
    EXPECT_FALSE(ramp.IsRunning());
    EXPECT_TRUE(tap->seen.empty());
}

// A running ramp is retargeted from the value it has reached, without a
// second ST_RUN; even back to that very value.
TEST_F(RampFixture, RetargetStartsFromTheValueReached) {
    float value = 0.0f;
    output_ramp ramp;
    ramp.StartLinear(0, out, &value, 1.0f, 8);
    EXPECT_TRUE(ramp.Step(block, 0, 2));
    EXPECT_EQ(value, 0.25f);
    // Two of eight steps of 0.125 reached 0.25. The new step is (0.5 - 0.25) / 4 = 0.0625, so the
    // next sample is 0.3125 and the last falls at time 2 + 4 - 1 = 5.
    ramp.StartLinear(2, out, &value, 0.5f, 4);
    EXPECT_FALSE(ramp.Step(block, 2, 4));
    EXPECT_EQ(block->GetValue(2), 0.3125f);
    EXPECT_EQ(block->GetValue(5), 0.5f);
    // No step runs between these two starts, so the value is still 0.5 at the second. Skipping
    // that one as unchanged would leave the ramp heading for 0.25.
    ramp.StartLinear(6, out, &value, 0.25f, 2);
    ramp.StartLinear(6, out, &value, 0.5f, 2);  // back to where it is: a flat ramp
    EXPECT_TRUE(ramp.IsRunning());
    EXPECT_FALSE(ramp.Step(block, 6, 2));
    EXPECT_EQ(block->GetValue(6), 0.5f);
    EXPECT_EQ(block->GetValue(7), 0.5f);
    // The ST_RUN at 6 is expected because the earlier ramp had already stopped at 5; neither
    // retarget adds one.
    EXPECT_EQ(tap->seen, (std::vector<StateSeen>{{0, ST_RUN}, {5, ST_STOP}, {6, ST_RUN}, {7, ST_STOP}}));
}

}  // namespace
