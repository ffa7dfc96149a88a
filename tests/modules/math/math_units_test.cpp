// The math units through the engine master: the defaults, the routines the
// input states select and their output states, static and streaming
// agreement, IEEE results of a zero divisor, floor and ceil on whole volts,
// sleeping, and the polyphony rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "modules/math/ug_math.h"
#include "tests/modules/support/unit_rig_extras.h"

using namespace kv;
using namespace kv::test;

namespace {

float MathWave(uint32_t t) { return static_cast<float>(0.3 * std::sin(0.05 * t) + 0.05); }

// One math unit of type T with each input either set from a value text
// (static) or streamed from a function.
template <class T>
struct MathRig {
    MathRig() : rig(96, 44100.0f, ug_math_base::PN_OUT) {}
    void Input(int pin, const std::string& text) { rig.Set(pin, text); }
    void Input(int pin, std::function<float(uint32_t)> fn) { rig.Drive(pin)->Stream(0, std::move(fn)); }
    bool Runs(void (ug_math_base::*routine)(int, int)) const {
        return rig.unit->GetProcess() == static_cast<process_func>(routine);
    }
    UnitRig<T> rig;
};

template <class T>
std::vector<float> MathOut(const std::string& text1, const std::string& text2, uint32_t n = 200) {
    MathRig<T> m;
    if (!text1.empty()) m.Input(ug_math_base::PN_IN1, text1);
    if (!text2.empty()) m.Input(ug_math_base::PN_IN2, text2);
    return m.rig.Render(n);
}

}  // namespace

// Unconnected inputs (8 V each), and static values: one sample computed,
// held, and the unit asleep after one sub-block.
TEST(MathUnits, StaticInputsGiveTheFormulaAndSleep) {
    struct Case {
        std::string unit, in1, in2;
        float out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"Multiply", "", "", 6.4f}, {"Divide", "", "", 0.1f},    {"Subtract", "", "", 0.0f},
        {"Multiply", "5", "-2", -1.0f}, {"Divide", "5", "2", 0.25f}, {"Subtract", "5", "7", -0.2f},
        {"Divide", "5", "0", inf},  {"Divide", "-5", "0", -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit + " " + c.in1 + ", " + c.in2);
        std::vector<float> out;
        bool listed = true;
        auto run = [&](auto tag) {
            using T = typename decltype(tag)::type;
            MathRig<T> m;
            if (!c.in1.empty()) m.Input(ug_math_base::PN_IN1, c.in1);
            if (!c.in2.empty()) m.Input(ug_math_base::PN_IN2, c.in2);
            out = m.rig.Render(400);
            listed = Listed(m.rig);
            EXPECT_TRUE(m.Runs(&ug_math_base::ProcessStaticHold) ||
                        m.rig.unit->GetProcess() == static_cast<process_func>(&ug_base::ProcessSleepWhenIdle));
        };
        if (c.unit == "Multiply") run(std::type_identity<ug_math_mult>());
        if (c.unit == "Divide") run(std::type_identity<ug_math_div>());
        if (c.unit == "Subtract") run(std::type_identity<ug_math_sub>());
        for (uint32_t t = 0; t < 400; ++t) {
            if (std::isinf(c.out))
                ASSERT_EQ(out[t], c.out) << t;
            else
                ASSERT_NEAR(out[t], c.out, 1e-6) << t;
        }
        EXPECT_FALSE(listed);
    }
    const std::vector<float> nan_out = MathOut<ug_math_div>("0", "0");
    EXPECT_TRUE(std::isnan(nan_out[0]) && std::isnan(nan_out[199]));
}

// Each combination of input states selects its routine and output state;
// for the same constant the static and streaming routines agree (exactly
// for multiply and subtract, within one unit in the last place for the
// divide routines that fold the constant first).
TEST(MathUnits, RoutinesFollowTheInputStatesAndAgree) {
    using Routine = void (ug_math_base::*)(int, int);
    struct Case {
        bool stream1, stream2;
        Routine routine;
        state_type state;
    };
    const std::vector<Case> cases = {
        {true, true, &ug_math_base::ProcessBothStreaming, ST_RUN},
        {true, false, &ug_math_base::ProcessInput2Static, ST_RUN},
        {false, true, &ug_math_base::ProcessInput1Static, ST_RUN},
    };
    auto check = [&](auto tag, const char* name, int max_ulps) {
        using T = typename decltype(tag)::type;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + (c.stream1 ? " streaming 1" : " static 1") +
                         (c.stream2 ? ", streaming 2" : ", static 2"));
            // The static operand as a constant stream in the reference.
            MathRig<T> m, reference;
            const float constant = 0.5f;
            auto feed = [&](MathRig<T>& r, bool stream, int pin, bool as_reference) {
                if (stream)
                    r.Input(pin, MathWave);
                else if (as_reference)
                    r.Input(pin, [=](uint32_t) { return constant; });
                else
                    r.Input(pin, "5");
            };
            feed(m, c.stream1, ug_math_base::PN_IN1, false);
            feed(m, c.stream2, ug_math_base::PN_IN2, false);
            feed(reference, c.stream1, ug_math_base::PN_IN1, true);
            feed(reference, c.stream2, ug_math_base::PN_IN2, true);
            const std::vector<float>& out = m.rig.Render(500);
            const std::vector<float>& expected = reference.rig.Render(500);
            EXPECT_TRUE(m.Runs(c.routine));
            EXPECT_TRUE(reference.Runs(&ug_math_base::ProcessBothStreaming));
            ASSERT_FALSE(m.rig.recorder->m_states.empty());
            EXPECT_EQ(m.rig.recorder->m_states.back().state, c.state);
            for (uint32_t t = 0; t < 500; ++t) {
                const float ulp = std::nextafter(std::fabs(expected[t]), INFINITY) - std::fabs(expected[t]);
                ASSERT_LE(std::fabs(out[t] - expected[t]), max_ulps * ulp) << t;
            }
            EXPECT_TRUE(Listed(m.rig));
        }
    };
    check(std::type_identity<ug_math_mult>(), "Multiply", 0);
    check(std::type_identity<ug_math_sub>(), "Subtract", 0);
    check(std::type_identity<ug_math_div>(), "Divide", 1);
}

// "Multiply" with a static 0 V on either input outputs a static 0 and
// sleeps, while the other input streams.
TEST(MathUnits, MultiplyByAStaticZeroIsAStaticZero) {
    for (const int zero_pin : {ug_math_base::PN_IN1, ug_math_base::PN_IN2}) {
        SCOPED_TRACE(zero_pin == ug_math_base::PN_IN1 ? "input 1 at 0 V" : "input 2 at 0 V");
        MathRig<ug_math_mult> m;
        m.Input(zero_pin, "0");
        m.Input(zero_pin == ug_math_base::PN_IN1 ? ug_math_base::PN_IN2 : ug_math_base::PN_IN1, MathWave);
        const std::vector<float>& out = m.rig.Render(400);
        for (uint32_t t = 0; t < 400; ++t) ASSERT_EQ(out[t], 0.0f) << t;
        EXPECT_FALSE(Listed(m.rig));
        ASSERT_FALSE(m.rig.recorder->m_states.empty());
        EXPECT_EQ(m.rig.recorder->m_states.back().state, ST_ONE_OFF);
    }
    // Subtract has no such rule: 0 V on input 2 still streams input 1.
    MathRig<ug_math_sub> sub;
    sub.Input(ug_math_base::PN_IN2, "0");
    sub.Input(ug_math_base::PN_IN1, MathWave);
    const std::vector<float>& out = sub.rig.Render(400);
    EXPECT_EQ(out[399], MathWave(399));
    EXPECT_TRUE(Listed(sub.rig));
}

// Floor and ceil judge the exact 32-bit sample: 0.7f lies below 0.7 and
// floors to 6 V; 0.3f lies above 0.3 and ceils to 4 V.
TEST(MathUnits, FloorAndCeilGoToWholeVolts) {
    struct Case {
        float in, floor_out, ceil_out;
    };
    const std::vector<Case> cases = {
        {0.25f, 0.2f, 0.3f}, {-0.25f, -0.3f, -0.2f}, {0.7f, 0.6f, 0.7f},
        {0.3f, 0.3f, 0.4f},  {0.5f, 0.5f, 0.5f},     {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE(std::to_string(c.in) + (streaming ? " streaming" : " static"));
            UnitRig<ug_math_floor> f(96, 44100.0f, ug_generic_1_1::PN_OUT);
            UnitRig<ug_math_ceil> g(96, 44100.0f, ug_generic_1_1::PN_OUT);
            const float in = c.in;
            if (streaming) {
                f.Drive(ug_generic_1_1::PN_IN)->Stream(0, [=](uint32_t) { return in; });
                g.Drive(ug_generic_1_1::PN_IN)->Stream(0, [=](uint32_t) { return in; });
            } else {
                f.Drive(ug_generic_1_1::PN_IN)->Hold(0, in);
                g.Drive(ug_generic_1_1::PN_IN)->Hold(0, in);
            }
            EXPECT_EQ(f.Render(300)[299], c.floor_out);
            EXPECT_EQ(g.Render(300)[299], c.ceil_out);
            EXPECT_EQ(Listed(f), streaming);
        }
    }
}

// A math unit is cloned per voice only when both inputs lie on a voice path.
TEST(MathUnits, PolyphonicOnlyWhenBothInputsAreWalked) {
    for (const int walked : {0, 1, 2, 3}) {
        ug_math_div unit;
        unit.SetupFromInterface();
        if (walked & 1) unit.GetPlug(ug_math_base::PN_IN1)->m_flags |= PF_WALKED;
        if (walked & 2) unit.GetPlug(ug_math_base::PN_IN2)->m_flags |= PF_WALKED;
        EXPECT_EQ(unit.HasPolyphonicInput(), walked == 3) << walked;
    }
}
