// The signal utilities through the engine master: clipper, comparator, the
// inverter and the types that share it, the denormal cleaner and detector,
// the one-in one-out sleep, and fixed values with an edit while running.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/registry/module_creators.h"
#include "engine/registry/module_type_table.h"
#include "modules/utilities/ug_clipper.h"
#include "modules/utilities/ug_comparator.h"
#include "modules/utilities/ug_cross_fade.h"
#include "modules/utilities/ug_fixed_values.h"
#include "modules/utilities/ug_inverter.h"
#include "tests/modules/support/unit_rig_extras.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr float kUtilNaN = std::numeric_limits<float>::quiet_NaN();
const float kSmallestDenormal = std::numeric_limits<float>::denorm_min();

// The unit's output after `n` samples with the input streamed or held.
template <class T>
std::vector<float> OneInOneOut(const std::vector<float>& input, bool streaming, UnitRig<T>& rig) {
    SignalSource* source = rig.Drive(ug_generic_1_1::PN_IN);
    if (streaming) {
        source->StreamSamples(input);
    } else {
        for (size_t k = 0; k < input.size(); ++k) source->Hold(static_cast<uint32_t>(k * 10), input[k]);
    }
    rig.Render(input.size() * 10 + 300);
    std::vector<float> out;
    for (size_t k = 0; k < input.size(); ++k) out.push_back(rig.Samples()[streaming ? k : k * 10 + 5]);
    return out;
}

uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

}  // namespace

// Defaults (Hi 5 V, Lo -2 V): 7 V gives 5 V, -3 V gives -2 V, 1 V passes;
// with the limits crossed an input between them gives the high limit.
TEST(SignalUtilities, ClipperClipsAtItsLimits) {
    struct Case {
        std::string hi, lo;
        float in, out;
    };
    const std::vector<Case> cases = {
        {"", "", 0.7f, 0.5f}, {"", "", -0.3f, -0.2f}, {"", "", 0.1f, 0.1f}, {"1", "3", 0.2f, 0.1f},
        {"1", "3", 0.5f, 0.1f}, {"1", "3", -0.5f, 0.3f},
    };
    for (const Case& c : cases) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE(std::to_string(c.in) + " hi " + c.hi + " lo " + c.lo + (streaming ? " streaming" : " static"));
            UnitRig<ug_clipper> rig(96, 44100.0f, ug_clipper::PN_OUT);
            if (!c.hi.empty()) rig.Set(ug_clipper::PN_HI, c.hi);
            if (!c.lo.empty()) rig.Set(ug_clipper::PN_LO, c.lo);
            const float in = c.in;
            if (streaming)
                rig.Drive(ug_clipper::PN_IN)->Stream(0, [=](uint32_t) { return in; });
            else
                rig.Drive(ug_clipper::PN_IN)->Hold(0, in);
            const std::vector<float>& out = rig.Render(300);
            EXPECT_EQ(out[0], c.out);
            EXPECT_EQ(out[299], c.out);
            EXPECT_EQ(Listed(rig), streaming);
            EXPECT_EQ(rig.recorder->m_states.back().state, streaming ? ST_RUN : ST_ONE_OFF);
        }
    }
}

// Equal inputs (and NaN) give "Lo Out Val"; A above B gives "Hi Out Val";
// each combination of input states has its routine, all with the same
// samples.
TEST(SignalUtilities, ComparatorGivesHiOnlyWhenAIsAboveB) {
    using Routine = void (ug_comparator::*)(int, int);
    struct Case {
        float a, b;
        float out;
    };
    const std::vector<Case> cases = {
        {0.8f, 0.8f, -0.5f}, {0.801f, 0.8f, 0.5f}, {0.1f, 0.8f, -0.5f}, {kUtilNaN, 0.8f, -0.5f}, {0.8f, kUtilNaN, -0.5f},
    };
    struct Mode {
        bool stream_a, stream_b;
        Routine routine;
    };
    const std::vector<Mode> modes = {
        {false, false, &ug_comparator::ProcessStatic},
        {true, false, &ug_comparator::ProcessBStatic},
        {false, true, &ug_comparator::ProcessAStatic},
        {true, true, &ug_comparator::ProcessBothStreaming},
    };
    for (const Case& c : cases) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b) + " streams " +
                         std::to_string(m.stream_a) + std::to_string(m.stream_b));
            UnitRig<ug_comparator> rig(96, 44100.0f, ug_comparator::PN_OUT);
            auto feed = [&](int pin, float v, bool stream) {
                if (stream)
                    rig.Drive(pin)->Stream(0, [=](uint32_t) { return v; });
                else
                    rig.Drive(pin)->Hold(0, v);
            };
            feed(ug_comparator::PN_A, c.a, m.stream_a);
            feed(ug_comparator::PN_B, c.b, m.stream_b);
            const std::vector<float>& out = rig.Render(300);
            EXPECT_EQ(out[0], c.out);
            EXPECT_EQ(out[299], c.out);
            if (m.routine != &ug_comparator::ProcessStatic)
                EXPECT_EQ(rig.unit->GetProcess(), static_cast<process_func>(m.routine));
            else
                EXPECT_FALSE(Listed(rig));
        }
    }
    // Other output values, in volts.
    UnitRig<ug_comparator> rig(96, 44100.0f, ug_comparator::PN_OUT);
    rig.Set(ug_comparator::PN_HI_VALUE, "3");
    rig.Set(ug_comparator::PN_LO_VALUE, "1.5");
    rig.Drive(ug_comparator::PN_A)->Hold(0, 0.5f)->Hold(200, 0.1f);
    rig.Set(ug_comparator::PN_B, "2");
    const std::vector<float>& out = rig.Render(300);
    EXPECT_EQ(out[100], 0.3f);
    EXPECT_EQ(out[250], 0.15f);
}

// The inverter negates; "Phaser", "Tester" and the converter types make
// the same unit. The denormal units look at the bit pattern only.
TEST(SignalUtilities, OneInOneOutTransforms) {
    const std::vector<float> input = {0.5f, -0.25f, 1e-30f, kSmallestDenormal, -kSmallestDenormal, 0.0f, -0.0f,
                                      std::numeric_limits<float>::min() / 2};
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        UnitRig<ug_inverter> inverter(96, 44100.0f, ug_generic_1_1::PN_OUT);
        UnitRig<ug_denormal_stop> cleaner(96, 44100.0f, ug_generic_1_1::PN_OUT);
        UnitRig<ug_denormal_detect> detector(96, 44100.0f, ug_generic_1_1::PN_OUT);
        const std::vector<float> inverted = OneInOneOut(input, streaming, inverter);
        const std::vector<float> cleaned = OneInOneOut(input, streaming, cleaner);
        const std::vector<float> detected = OneInOneOut(input, streaming, detector);
        for (size_t k = 0; k < input.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(Bits(inverted[k]), Bits(-input[k]));
            const bool denormal_or_zero = (Bits(input[k]) & 0x7F800000u) == 0;
            EXPECT_EQ(Bits(cleaned[k]), denormal_or_zero ? 0u : Bits(input[k]));
            EXPECT_EQ(detected[k], denormal_or_zero && input[k] != 0.0f ? 5.0f : 0.0f);
        }
        // A static input: asleep after one sub-block.
        EXPECT_EQ(Listed(inverter), streaming);
        EXPECT_EQ(inverter.recorder->m_states.back().state, streaming ? ST_RUN : ST_ONE_OFF);
    }
    EXPECT_EQ(Bits(0.0f), 0u);

    const module_type_entry* table = BuiltInTypeTable();
    for (const char* name : {"Inverter", "Phaser", "Tester", "UConverter_SB", "UConverter_BS", "UConverter_SB_Midi",
                             "UConverter_BS_Midi"}) {
        SCOPED_TRACE(name);
        const module_type_entry* row = nullptr;
        for (int i = 0; i < kBuiltInTypeCount; ++i)
            if (std::string(table[i].name) == name) row = &table[i];
        ASSERT_NE(row, nullptr);
        std::unique_ptr<ug_base> unit(BuiltInCreators().UnitCreator(row->unit_class)());
        EXPECT_NE(dynamic_cast<ug_inverter*>(unit.get()), nullptr);
    }
}

// Each output carries its value text in volts x 0.1, from the start, and an
// edit while the engine runs reaches the output and its receivers.
TEST(SignalUtilities, FixedValuesCarryTheirTextsAndEdits) {
    UnitRig<ug_fixed_values> rig(96, 44100.0f, -1);
    AddDocumentPlugs(rig.unit, DR_OUT, 2);
    Recorder* first = RecordPlug(rig, 0);
    Recorder* second = RecordPlug(rig, 1);
    rig.unit->GetPlug(0)->SetValueFromText("2.5");
    rig.unit->GetPlug(1)->SetValueFromText("-7");
    rig.Render(300);
    EXPECT_EQ(first->m_samples[0], 0.25f);
    EXPECT_EQ(first->m_samples[299], 0.25f);
    EXPECT_EQ(second->m_samples[0], -0.7f);
    EXPECT_FALSE(Listed(rig));
    const size_t states_before = second->m_states.size();
    rig.unit->GetPlug(1)->SetValueFromText("4");
    rig.Render(300);
    EXPECT_EQ(second->m_samples[599], 0.4f);
    EXPECT_EQ(first->m_samples[599], 0.25f);
    ASSERT_GT(second->m_states.size(), states_before);
    EXPECT_EQ(second->m_states.back().state, ST_ONE_OFF);
}

// "Mix" at +5 V (or beyond) gives "Input A" alone, at -5 V "Input B"
// alone, at 0 V both at 0.5 (linear law) or about 0.707 (the other two); a
// streaming "Mix" under the linear law gives the linear mix per sample.
TEST(SignalUtilities, CrossFadeMixesByLaw) {
    auto wave_a = [](uint32_t t) { return static_cast<float>(0.3 * std::sin(0.02 * t)); };
    auto wave_b = [](uint32_t t) { return static_cast<float>(0.2 * std::cos(0.037 * t) - 0.1); };
    struct Case {
        std::string law, mix;
        double gain_a, gain_b;
    };
    const double root_half = std::sqrt(0.5);
    const std::vector<Case> cases = {
        {"0", "7", 1.0, 0.0},  {"1", "7", 1.0, 0.0},  {"2", "5", 1.0, 0.0},  {"0", "-5", 0.0, 1.0},
        {"1", "-9", 0.0, 1.0}, {"0", "0", 0.5, 0.5},  {"1", "0", root_half, root_half},
        {"2", "0", root_half, root_half}, {"0", "2.5", 0.75, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("law " + c.law + ", mix " + c.mix + " V");
        UnitRig<ug_cross_fade> rig(96, 44100.0f, ug_cross_fade::PN_OUT);
        rig.Set(ug_cross_fade::PN_LAW, c.law);
        rig.Set(ug_cross_fade::PN_MIX, c.mix);
        rig.Drive(ug_cross_fade::PN_A)->Stream(0, wave_a);
        rig.Drive(ug_cross_fade::PN_B)->Stream(0, wave_b);
        const std::vector<float>& out = rig.Render(300);
        for (uint32_t t = 0; t < 300; ++t)
            ASSERT_NEAR(out[t], c.gain_a * wave_a(t) + c.gain_b * wave_b(t), 2e-4) << t;
        EXPECT_EQ(rig.recorder->m_states.back().state, ST_RUN);
    }
    // Static inputs: one sub-block, then asleep.
    UnitRig<ug_cross_fade> still(96, 44100.0f, ug_cross_fade::PN_OUT);
    still.Set(ug_cross_fade::PN_A, "4");
    still.Set(ug_cross_fade::PN_B, "2");
    still.Set(ug_cross_fade::PN_LAW, "0");
    EXPECT_NEAR(still.Render(300)[299], 0.3f, 1e-7);
    EXPECT_FALSE(Listed(still));

    // A streaming "Mix" under law 0: exactly (1 - x) A + x B per sample;
    // under law 1 along the sine curve.
    auto mix = [](uint32_t t) { return static_cast<float>(0.7 * std::sin(0.013 * t)); };
    for (const char* law : {"0", "1"}) {
        SCOPED_TRACE(std::string("streaming mix, law ") + law);
        UnitRig<ug_cross_fade> moving(96, 44100.0f, ug_cross_fade::PN_OUT);
        moving.Set(ug_cross_fade::PN_LAW, law);
        moving.Drive(ug_cross_fade::PN_MIX)->Stream(0, mix);
        moving.Drive(ug_cross_fade::PN_A)->Stream(0, wave_a);
        moving.Drive(ug_cross_fade::PN_B)->Hold(0, 0.4f);
        const std::vector<float>& out = moving.Render(600);
        for (uint32_t t = 0; t < 600; ++t) {
            float x = 0.5f - mix(t);
            x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
            if (std::string(law) == "0")
                ASSERT_EQ(out[t], (1.0f - x) * wave_a(t) + x * 0.4f) << t;
            else
                ASSERT_NEAR(out[t], std::sin((1.0 - x) * M_PI / 2) * wave_a(t) + std::sin(x * M_PI / 2) * 0.4, 2e-4)
                    << t;
        }
        EXPECT_EQ(moving.recorder->m_states.back().state, ST_RUN);
    }
}
