// The gates and the NOT gate through the engine master: levels with
// hysteresis, truth tables, the exact sample of a change and its state,
// sleeping and waking, and a gate without inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/logic/ug_logic_gate.h"
#include "modules/logic/ug_logic_not.h"
#include "tests/modules/support/unit_rig_extras.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr float kGateNaN = std::numeric_limits<float>::quiet_NaN();

// A gate with `inputs` document-made "Input" plugs, its output recorded.
template <class Gate>
std::unique_ptr<UnitRig<Gate>> MakeGateRig(int inputs) {
    auto rig = std::make_unique<UnitRig<Gate>>(96, 44100.0f, ug_logic_gate::PN_OUTPUT);
    AddDocumentPlugs(rig->unit, DR_IN, inputs);
    return rig;
}

}  // namespace

// One input walks through the thresholds: rising, 3.3 V stays low and
// 3.34 V goes high; falling, 1.7 V stays high and 1.66 V goes low; NaN keeps
// the level. Exactly 1/3 (the float 0.33333334) keeps a low level and
// exactly 1/6 (0.16666667) a high one; the next float past each flips it.
// An OR of one input shows the level, NOT its inverse; the input streams or
// arrives as static values, with the same output.
TEST(LogicGates, LevelsFollowTheThresholdsWithHysteresis) {
    const float third = 1.0f / 3.0f, sixth = 1.0f / 6.0f;
    ASSERT_EQ(third, 0.33333334f);
    ASSERT_EQ(sixth, 0.16666667f);
    const float above_third = std::nextafter(third, 1.0f), below_sixth = std::nextafter(sixth, 0.0f);
    const std::vector<float> input = {0.0f,  0.33f,       0.334f, 0.3f,        0.17f, 0.166f, 0.2f, 0.5f,
                                      kGateNaN, 0.1f,     kGateNaN, 0.4f,      0.0f, third,  third, above_third,
                                      sixth, sixth,       below_sixth, third,  0.5f, sixth};
    const std::vector<bool> level = {false, false, true,  true,  true,  false, false, true,
                                     true,  false, false, true,  false, false, false, true,
                                     true,  true,  false, false, true,  true};
    ASSERT_EQ(input.size(), level.size());
    auto value_at = [input](uint32_t t) { return input[std::min<size_t>(t / 10, input.size() - 1)]; };
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        auto or_gate = MakeGateRig<ug_logic_OR>(1);
        SignalSource* source = or_gate->Drive(ug_logic_gate::PN_FIRST_INPUT);
        UnitRig<ug_logic_not> not_gate(96, 44100.0f, ug_logic_not::PN_OUT);
        SignalSource* not_source = not_gate.Drive(ug_logic_not::PN_IN);
        if (streaming) {
            source->Stream(0, value_at);
            not_source->Stream(0, value_at);
        } else {
            HoldChanges(source, value_at, input.size() * 10 + 20);
            HoldChanges(not_source, value_at, input.size() * 10 + 20);
        }
        const std::vector<float>& out = or_gate->Render(input.size() * 10 + 20);
        const std::vector<float>& inverted = not_gate.Render(input.size() * 10 + 20);
        for (size_t k = 0; k < level.size(); ++k) {
            for (uint32_t t = static_cast<uint32_t>(k) * 10; t < k * 10 + 10; ++t) {
                ASSERT_EQ(out[t], level[k] ? 0.5f : 0.0f) << "OR at " << t;
                ASSERT_EQ(inverted[t], level[k] ? 0.0f : 0.5f) << "NOT at " << t;
            }
        }
    }
}

// The truth table of each gate for static inputs, from the first sample.
TEST(LogicGates, EachGateGivesItsTruthTableFromTheFirstSample) {
    struct Case {
        std::string gate;
        std::vector<float> inputs;
        float out;
    };
    const std::vector<Case> cases = {
        {"AND", {0.5f, 0.5f, 0.5f}, 0.5f}, {"AND", {0.5f, 0.0f, 0.5f}, 0.0f}, {"AND", {0.0f, 0.0f}, 0.0f},
        {"OR", {0.0f, 0.0f}, 0.0f},        {"OR", {0.0f, 0.5f}, 0.5f},        {"XOR", {0.5f, 0.5f, 0.5f}, 0.0f},
        {"XOR", {0.0f, 0.5f, 0.0f}, 0.5f}, {"XOR", {0.5f, 0.5f}, 0.0f},       {"XOR", {0.0f, 0.0f}, 0.0f},
        {"NAND", {0.0f, 0.0f}, 0.5f},      {"NAND", {0.5f, 0.0f}, 0.5f},      {"NAND", {0.5f, 0.5f}, 0.0f},
        {"NOR", {0.0f, 0.0f}, 0.5f},       {"NOR", {0.0f, 0.5f}, 0.0f},
    };
    auto run = [](auto rig, const Case& c) {
        for (size_t k = 0; k < c.inputs.size(); ++k)
            rig->Set(ug_logic_gate::PN_FIRST_INPUT + static_cast<int>(k), std::to_string(c.inputs[k] * 10.0f));
        const std::vector<float>& out = rig->Render(300);
        for (uint32_t t = 0; t < 300; ++t) ASSERT_EQ(out[t], c.out) << t;
        // Static inputs: asleep after one sub-block.
        EXPECT_FALSE(Listed(*rig));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gate + " of " + std::to_string(c.inputs.size()) + " inputs");
        const int n = static_cast<int>(c.inputs.size());
        if (c.gate == "AND") run(MakeGateRig<ug_logic_AND>(n), c);
        if (c.gate == "OR") run(MakeGateRig<ug_logic_OR>(n), c);
        if (c.gate == "XOR") run(MakeGateRig<ug_logic_XOR>(n), c);
        if (c.gate == "NAND") run(MakeGateRig<ug_logic_NAND>(n), c);
        if (c.gate == "NOR") run(MakeGateRig<ug_logic_NOR>(n), c);
    }
}

// A crossing at sample k of a block changes output sample k, and the
// output's ST_ONE_OFF carries time k; streaming and static inputs alike.
TEST(LogicGates, ACrossingChangesTheOutputAtItsSampleWithItsTime) {
    constexpr uint32_t kRise = 150, kFall = 413;
    auto step = [](uint32_t t) { return t >= kRise && t < kFall ? 0.5f : 0.0f; };
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        auto gate = MakeGateRig<ug_logic_AND>(2);
        gate->Set(ug_logic_gate::PN_FIRST_INPUT, "5");
        SignalSource* source = gate->Drive(ug_logic_gate::PN_FIRST_INPUT + 1);
        UnitRig<ug_logic_not> not_gate(96, 44100.0f, ug_logic_not::PN_OUT);
        SignalSource* not_source = not_gate.Drive(ug_logic_not::PN_IN);
        if (streaming) {
            source->Stream(0, step);
            not_source->Stream(0, step);
        } else {
            HoldChanges(source, step, 600);
            HoldChanges(not_source, step, 600);
        }
        const std::vector<float>& out = gate->Render(600);
        const std::vector<float>& inverted = not_gate.Render(600);
        for (uint32_t t = 0; t < 600; ++t) {
            ASSERT_EQ(out[t], step(t)) << t;
            ASSERT_EQ(inverted[t], 0.5f - step(t)) << t;
        }
        // After the states of the start, one per change.
        auto later = [](const Recorder* r) {
            std::vector<StateSeen> seen;
            for (const StateSeen& s : r->m_states)
                if (s.time > 0) seen.push_back(s);
            return seen;
        };
        const std::vector<StateSeen> expected = {{kRise, ST_ONE_OFF}, {kFall, ST_ONE_OFF}};
        EXPECT_EQ(later(gate->recorder), expected);
        EXPECT_EQ(later(not_gate.recorder), expected);
    }
}

// Static inputs: the gate writes one more sub-block after its last change
// and sleeps; a new input state wakes it and the levels are read again. A
// streaming input keeps it awake.
TEST(LogicGates, SleepsOneSubBlockAfterStaticInputsAndWakesOnAChange) {
    auto gate = MakeGateRig<ug_logic_OR>(2);
    gate->Set(ug_logic_gate::PN_FIRST_INPUT, "0");
    SignalSource* source = gate->Drive(ug_logic_gate::PN_FIRST_INPUT + 1);
    source->Hold(0, 0.0f)->Hold(500, 0.5f)->Hold(900, 0.1f);
    gate->Render(96);
    EXPECT_TRUE(Listed(*gate));
    gate->Render(96 * 2);
    EXPECT_FALSE(Listed(*gate));
    const std::vector<float>& out = gate->Render(1200 - 288);
    for (uint32_t t = 0; t < 1200; ++t) ASSERT_EQ(out[t], t >= 500 && t < 900 ? 0.5f : 0.0f) << t;
    EXPECT_FALSE(Listed(*gate));

    UnitRig<ug_logic_not> not_gate(96, 44100.0f, ug_logic_not::PN_OUT);
    not_gate.Drive(ug_logic_not::PN_IN)->Stream(0, [](uint32_t) { return 0.0f; });
    not_gate.Render(1000);
    EXPECT_TRUE(Listed(not_gate));
}

// A gate whose "Input" plugs are all spares has no inputs: it still writes
// the output of its truth function and announces it. NOT with an
// unconnected input gives 5 V from the first sample.
TEST(LogicGates, WithoutInputsTheGateShowsItsTruthFunction) {
    auto check = [](auto rig, float expected) {
        const std::vector<float>& out = rig->Render(300);
        for (uint32_t t = 0; t < 300; ++t) ASSERT_EQ(out[t], expected) << t;
        ASSERT_FALSE(rig->recorder->m_states.empty());
        EXPECT_FALSE(Listed(*rig));
    };
    {
        SCOPED_TRACE("AND");
        check(MakeGateRig<ug_logic_AND>(0), 0.5f);
    }
    {
        SCOPED_TRACE("OR");
        check(MakeGateRig<ug_logic_OR>(0), 0.0f);
    }
    {
        SCOPED_TRACE("NOR");
        check(MakeGateRig<ug_logic_NOR>(0), 0.5f);
    }
    UnitRig<ug_logic_not> not_gate(96, 44100.0f, ug_logic_not::PN_OUT);
    const std::vector<float>& out = not_gate.Render(300);
    for (uint32_t t = 0; t < 300; ++t) ASSERT_EQ(out[t], 0.5f) << t;
}
