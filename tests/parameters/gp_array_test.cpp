// The genetic programmer's value arrays: a parameter fills them from the
// programmer's generator in a fixed order (a seed gives a population),
// crosses candidates into children with rare mutations, and writes a
// candidate back as its value text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "parameters/generic_parameter.h"
#include "parameters/gp_array.h"
#include "parameters/gp_random.h"
#include "tests/engine/support/comma_locale.h"

namespace kv {
namespace {

// Datatype and enum list are set at construction, so one class serves as enum, double or text
// parameter. The last text written and the number of writes stay in public fields for the tests to
// read.
class Knob : public generic_parameter {
public:
    Knob(int datatype, std::string list) : m_type(datatype), m_list(std::move(list)) {}
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return true; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return m_value; }
    void SetValueText(const std::string& text) override {
        m_value = text;
        ++m_sets;
    }
    std::string GetName() override { return "Knob"; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return m_type; }
    std::string GetEnumList() override { return m_list; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }

    int m_type;
    std::string m_list;
    std::string m_value;
    // Tells a write of empty text apart from no write at all, which m_value cannot, since it
    // starts empty.
    int m_sets = 0;
};

// The knob makes the array, but the generator stays the caller's and only its address is handed
// over. Randomise and Crossover are given no generator, so SetRandom comes first and random must
// still be alive when they run.
std::unique_ptr<gp_array> Made(Knob& knob, gp_random& random, int count) {
    std::unique_ptr<gp_array> values = knob.CreatePatchArray(count);
    values->SetRandom(&random);
    return values;
}

// Seed 1 draws 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962,
// 24464: the values below follow from them by hand.
TEST(GpArray, ASeedGivesItsPopulation) {
    struct Case {
        int datatype;
        const char* list;
        std::vector<double> expected;
    };
    // A draw is divided by 32767 and scaled to the range. For an enum, the low end and 0.5 are
    // added and the sum is cut to a whole number: 18467 over 0 to 127 gives 71.58 + 0.5 = 72.08,
    // so 72. For a double the scale is 10 and nothing is rounded: 41 / 32767 * 10 = 0.0125126.
    const Case cases[] = {
        {DT_ENUM, "range 0,127", {0, 72, 25, 103, 74, 61, 44, 114, 105, 95}},
        // Truncated toward zero, not down: -2.487 gives -2.
        {DT_ENUM, "range -3,7", {-2, 3, 0, 5, 3, 2, 1, 6, 5, 4}},
        {DT_DOUBLE, "", {0.0125126, 5.6358531, 1.9330424, 8.0874050}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Knob knob(c.datatype, c.list);
        gp_random random(1);
        auto values = Made(knob, random, static_cast<int>(c.expected.size()));
        EXPECT_EQ(values->Datatype(), c.datatype);
        EXPECT_EQ(values->Parameter(), &knob);
        values->Randomise();
        for (size_t i = 0; i < c.expected.size(); ++i) {
            if (c.datatype == DT_ENUM)
                EXPECT_EQ(values->GetInt(static_cast<int>(i)), c.expected[i]) << i;
            else
                EXPECT_NEAR(values->GetDouble(static_cast<int>(i)), c.expected[i], 1e-6) << i;
        }
    }
}

TEST(GpArray, ARangeOfOneValueFillsWithoutDrawing) {
    Knob knob(DT_ENUM, "range 3,3");
    gp_random random(77);
    auto values = Made(knob, random, 50);
    values->Randomise();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(values->GetInt(i), 3);
    // A fresh generator of the same seed: had Randomise drawn even once, random would now be a
    // number ahead of it.
    gp_random untouched(77);
    EXPECT_EQ(random.Next(), untouched.Next());  // nothing was drawn
}

TEST(GpArray, RandomDoublesLieWithinTenVolts) {
    Knob knob(DT_DOUBLE, "");
    gp_random random(12345);
    auto values = Made(knob, random, 5000);
    values->Randomise();
    // Each bound starts at the far end of the range, so that the values can only pull it outwards
    // from there.
    double lowest = 10.0, highest = 0.0;
    for (int i = 0; i < 5000; ++i) {
        lowest = std::min(lowest, values->GetDouble(i));
        highest = std::max(highest, values->GetDouble(i));
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_LE(highest, 10.0);
    EXPECT_LT(lowest, 0.05);  // the whole range is reached
    EXPECT_GT(highest, 9.95);
}

// A candidate crossed with itself keeps its value, except where the second
// draw's low 12 bits are all 0: then a third draw gives a fresh value.
TEST(GpArray, AnEnumCrossedWithItselfChangesOnlyByMutation) {
    Knob knob(DT_ENUM, "range 0,20");
    gp_random random(99);
    // Repeats the draws that Crossover makes, so the test knows what each round must give. It has
    // to take exactly as many: two a round, three in a round that mutates. One too many or too few
    // would put the later rounds out of step.
    gp_random shadow(99);
    auto values = Made(knob, random, 2);
    int mutations = 0;
    for (int round = 0; round < 40000; ++round) {
        values->SetInt(0, 17);
        values->Crossover(1, 0, 0);
        shadow.Next();  // which parent
        const bool mutate = (shadow.Next() & 0xFFF) == 0;
        if (mutate) {
            ++mutations;
            // Rounded as Randomise does, with a low end of 0: a unit draw of 0.5 gives 0.5 * 20 +
            // 0.5 = 10.5, so 10.
            const int fresh = static_cast<int>(std::trunc(shadow.NextUnit() * 20 + 0.5));
            EXPECT_EQ(values->GetInt(1), fresh);
        } else {
            ASSERT_EQ(values->GetInt(1), 17) << round;
        }
    }
    EXPECT_GT(mutations, 2);  // about 40000 / 4096
    EXPECT_LT(mutations, 30);
}

TEST(GpArray, ADoubleChildStaysWithinAQuarterOfAMillivoltOfItsParent) {
    Knob knob(DT_DOUBLE, "");
    gp_random random(5);
    gp_random shadow(5);
    auto values = Made(knob, random, 3);
    values->SetDouble(0, 2.0);
    values->SetDouble(1, 8.0);
    int from_a = 0;
    for (int round = 0; round < 2000; ++round) {
        values->Crossover(2, 0, 1);
        const bool a = shadow.NextUnit() > 0.5;
        // Taken only to stay in step: the test bounds the child's distance from its parent instead
        // of working it out.
        shadow.Next();
        from_a += a;
        const double parent = a ? 2.0 : 8.0;
        ASSERT_LE(std::fabs(values->GetDouble(2) - parent), 0.0025 + 1e-12) << round;
    }
    EXPECT_GT(from_a, 800);
    EXPECT_LT(from_a, 1200);
}

TEST(GpArray, ApplyingWritesTheValueTextWhateverTheLocale) {
    const bool comma = test::UseDecimalCommaLocale("kv-gp-array-locale");
    Knob level(DT_DOUBLE, "");
    gp_random random(1);
    auto doubles = Made(level, random, 2);
    doubles->SetDouble(1, 2.5);
    doubles->ApplyToParameter(1);
    EXPECT_EQ(level.m_value, "2.500000");

    Knob wave(DT_ENUM, "range -5,5");
    auto ints = Made(wave, random, 2);
    ints->SetInt(0, -4);
    ints->ApplyToParameter(0);
    EXPECT_EQ(wave.m_value, "-4");

    // Inert datatypes write nothing.
    Knob name(DT_TEXT, "");
    auto texts = Made(name, random, 2);
    texts->Randomise();
    texts->Crossover(0, 1, 1);
    texts->ApplyToParameter(0);
    EXPECT_EQ(name.m_sets, 0);
    // The locale belongs to the whole process, so a decimal comma left on would reach tests that
    // run later.
    if (comma) std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace kv
