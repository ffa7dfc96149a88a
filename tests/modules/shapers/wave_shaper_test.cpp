// The wave shapers: the curve of 11 points and of a formula, the shaping of
// samples through the curve table, and both modules end to end in a real
// document: slider -> shaper -> recorder, built into an engine through the
// real master, with program changes and edits while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/archive/archive.h"
#include "engine/registry/lookup_table.h"
#include "modules/envelopes/ctl_env_edit.h"
#include "modules/shapers/ctl_wave_shape.h"
#include "modules/shapers/ug_wave_shaper.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using Points = Ctl_WaveShape::Points;
using Entries = Ctl_WaveShape::CurveEntries;

Entries CurveOfText(const std::string& text) {
    Points points = Ctl_WaveShape::DefaultPoints();
    Ctl_WaveShape::ParsePoints(text, points);
    Entries e{};
    Ctl_WaveShape::FillCurve(points, e);
    return e;
}

TEST(WaveShapeCurve, TheDefaultPointsRiseFromMinusToPlusHalf) {
    const Entries e = CurveOfText(Ctl_WaveShape::kDefaultPointsText);
    EXPECT_EQ(e[0], -0.5f);
    EXPECT_EQ(e[51], -0.4f);  // written last by the second segment: point 1's value
    EXPECT_NEAR(e[511], 0.498f, 0.0005f);
    EXPECT_NEAR(e[512], 0.5f, 1e-6f);
    EXPECT_NEAR(e[256], 0.0f, 1e-6f);
    for (int i = 1; i <= 512; ++i) EXPECT_GT(e[i], e[i - 1]) << i;
}

TEST(WaveShapeCurve, PointsTextsOfAnyShapeReadWithoutFault) {
    struct Case {
        const char* text;
        // The points 0..3 expected (the rest as in the default unless noted).
        std::vector<Ctl_WaveShape::Point> first;
    };
    const Points d = Ctl_WaveShape::DefaultPoints();
    const Case cases[] = {
        {"(-5.0,5.0)(-4.0,4.0)(-3.0,3.0)", {{0, 0}, {10, 10}, {20, 20}, d[3]}},
        {"", {d[0], d[1], d[2], d[3]}},
        {")(1,2)", {d[0], d[1], d[2], d[3]}},
        {"(1,2", {d[0], d[1], d[2], d[3]}},
        {"(abc,def)", {{50, 50}, d[1], d[2], d[3]}},
        {"(2.5)", {{75, 50}, d[1], d[2], d[3]}},
        {"1.0,2.0)x)", {{60, 30}, {50, 50}, d[2], d[3]}},
        {"(1e300,-1e300)(-1e300,nan)", {{10050, 10050}, {-9950, 50}, d[2], d[3]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Points p = Ctl_WaveShape::DefaultPoints();
        Ctl_WaveShape::ParsePoints(c.text, p);
        for (size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(p[k], c.first[k]) << k;
        Entries e{};
        Ctl_WaveShape::FillCurve(p, e);  // any points make a curve within the table
    }
    // Thirteen groups: the first eleven count.
    std::string thirteen;
    for (int k = 0; k < 13; ++k) thirteen += "(" + std::to_string(k - 5) + ".0,1.0)";
    Points p = Ctl_WaveShape::DefaultPoints();
    Ctl_WaveShape::ParsePoints(thirteen, p);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(p[static_cast<size_t>(k)], (Ctl_WaveShape::Point{10 * k, 40})) << k;
}

// Every point a one-decimal text can name reads as its own pixel; values
// between pixels are truncated toward zero.
TEST(WaveShapeCurve, EveryOneDecimalPointReadsAsItsPixel) {
    for (int px = 0; px <= 100; ++px) {
        char text[64];
        std::snprintf(text, sizeof text, "(%3.1f,%3.1f)", px * 0.1 - 5.0, 5.0 - px * 0.1);
        Points p = Ctl_WaveShape::DefaultPoints();
        Ctl_WaveShape::ParsePoints(text, p);
        EXPECT_EQ(p[0], (Ctl_WaveShape::Point{px, px})) << text;
    }
    const struct {
        const char* text;
        Ctl_WaveShape::Point point;
    } cases[] = {{"(-3.75,3.75)", {12, 12}}, {"(-5.35,5.35)", {-3, -3}}, {"(5.25,-5.25)", {102, 102}},
                 {"(0.99,-0.99)", {59, 59}}, {"(-5.00001,5.00001)", {0, 0}}};
    for (const auto& c : cases) {
        Points p = Ctl_WaveShape::DefaultPoints();
        Ctl_WaveShape::ParsePoints(c.text, p);
        EXPECT_EQ(p[0], c.point) << c.text;
    }
}

// A zig-zag of uneven segments, every entry against a walk of its own: an
// entry belongs to the last segment that starts at or before it (segment
// k starts at entry trunc(5.12 x[k-1]), the first at 0); there the level
// runs from point k-1's level at the segment's first entry straight towards
// point k's at entry 5.12 x[k]. Entry 512 continues the last step.
TEST(WaveShapeCurve, AZigZagCurveFollowsItsSegmentsAtEveryEntry) {
    const int xs[11] = {0, 7, 13, 30, 41, 50, 58, 71, 80, 93, 100};
    const int ys[11] = {100, 0, 90, 5, 100, 10, 80, 0, 100, 1, 60};
    std::string text;
    for (int k = 0; k < 11; ++k) {
        char group[64];
        std::snprintf(group, sizeof group, "(%3.1f,%3.1f)", xs[k] * 0.1 - 5.0, 5.0 - ys[k] * 0.1);
        text += group;
    }
    SCOPED_TRACE(text);
    Points p = Ctl_WaveShape::DefaultPoints();
    Ctl_WaveShape::ParsePoints(text, p);
    for (int k = 0; k < 11; ++k) ASSERT_EQ(p[static_cast<size_t>(k)], (Ctl_WaveShape::Point{xs[k], ys[k]})) << k;
    Entries e{};
    Ctl_WaveShape::FillCurve(p, e);

    auto first_entry = [&](int k) { return k == 1 ? 0.0 : std::trunc(5.12 * xs[k - 1]); };
    for (int i = 0; i < 512; ++i) {
        int k = 10;
        while (first_entry(k) > i) --k;
        const double from = first_entry(k), to = 5.12 * xs[k];
        const double y = ys[k - 1] + (i - from) / (to - from) * (ys[k] - ys[k - 1]);
        ASSERT_NEAR(e[static_cast<size_t>(i)], (50.0 - y) * 0.01, 1e-6) << "entry " << i << ", segment " << k;
    }
    EXPECT_NEAR(e[512], 2.0 * e[511] - e[510], 1e-6);
    // The corners: each segment's first entry holds the level of the point
    // it starts from.
    for (int k = 2; k <= 10; ++k)
        EXPECT_NEAR(e[static_cast<size_t>(first_entry(k))], (50 - ys[k - 1]) * 0.01, 1e-6) << k;
}

TEST(WaveShapeCurve, APointLeftOfTheBoxNeverWritesBeforeTheTable) {
    // Point 3 typed at -6 V: its segment ends before it starts, and the
    // next segment starts at entry 0, not 51 entries before the table.
    struct Guarded {
        float before[64];
        Entries entries;
        float after[64];
    } g{};
    std::fill(std::begin(g.before), std::end(g.before), 12345.0f);
    std::fill(std::begin(g.after), std::end(g.after), 12345.0f);
    Points p = Ctl_WaveShape::DefaultPoints();
    Ctl_WaveShape::ParsePoints("(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-6.0,0.0)(12.0,1.0)", p);
    Ctl_WaveShape::FillCurve(p, g.entries);
    for (float v : g.before) ASSERT_EQ(v, 12345.0f);
    for (float v : g.after) ASSERT_EQ(v, 12345.0f);
    EXPECT_EQ(g.entries[0], 0.0f);  // point 3's level (0 V), where segment 4 starts again
}

TEST(WaveShaperUnit, ShapesThroughTheCurveAndHoldsItsEnds) {
    Entries curve{};
    for (int i = 0; i <= 512; ++i) curve[static_cast<size_t>(i)] = static_cast<float>(i) * 0.001f;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float y;
    };
    const Case cases[] = {
        {-0.5f, 0.0f},   {-0.7f, 0.0f},  {-inf, 0.0f},     {0.5f, 0.512f}, {0.6f, 0.512f},
        {1e30f, 0.512f}, {inf, 0.512f},  {0.0f, 0.256f},   {std::nanf(""), 0.256f},
        {-0.5f + 0.5f / 512.0f, 0.0005f}, {0.5f - 0.25f / 512.0f, 0.51175f},
    };
    for (const Case& c : cases) EXPECT_NEAR(ug_wave_shaper::Shape(curve.data(), c.x), c.y, 1e-6f) << c.x;
}

TEST(WaveShapeFormula, TheFormulaFillsTheTable) {
    Ctl_WaveShape2 shaper;
    Entries e{};
    ASSERT_TRUE(shaper.FillCurveForUnit(e.data(), 0));
    EXPECT_EQ(shaper.GetPatchText(-1), "5 * sin(x/PI)");
    EXPECT_EQ(e[256], 0.0f);
    EXPECT_NEAR(e[0], -0.499892f, 1e-6f);
    EXPECT_NEAR(e[512], 0.499892f, 1e-6f);
    EXPECT_NEAR(shaper.EvaluateAt("5 * sin(x/PI)", 5.0), 4.998923, 1e-6);

    struct Case {
        std::string formula;
        float at_0v;
        float at_5v;
    };
    // 199 characters count: the "*100" beyond them does not.
    const std::string long_formula = std::string(196, ' ') + "x+3" + "*100" + std::string(47, ' ');
    ASSERT_EQ(long_formula.size(), 250u);
    const Case cases[] = {
        {"x * 2", 0.0f, 1.0f},
        {"$", 0.0f, 0.0f},           // an error before any value plays 0
        {"x + 1 $", 0.0f, 0.5f},     // the value reached before the error
        {"sqrt(x)", 0.0f, 0.2236068f},  // NaN below 0 V is stored as 0
        {"x^-1", 0.0f, 0.02f},       // infinity at 0 V is stored as 0
        {long_formula, 0.3f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        shaper.SetPatchText(0, c.formula);
        ASSERT_TRUE(shaper.FillCurveForUnit(e.data(), 0));
        EXPECT_NEAR(e[256], c.at_0v, 1e-6f);
        EXPECT_NEAR(e[512], c.at_5v, 1e-6f);
        for (float v : e) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(WaveShapeDocument, EachProgramHasItsCurveAndAnUnchangedOneIsNotCopied) {
    Ctl_WaveShape shaper;
    Entries e{};
    EXPECT_TRUE(shaper.FillCurveForUnit(e.data(), 0));
    const Entries identity = e;
    e[100] = 7.0f;
    EXPECT_FALSE(shaper.FillCurveForUnit(e.data(), 0));  // same text: the table is left alone
    EXPECT_FALSE(shaper.FillCurveForUnit(e.data(), 5));  // program 5 has the default text too
    EXPECT_EQ(e[100], 7.0f);

    shaper.SetPatchText(3, "(-5.0,5.0)");
    EXPECT_TRUE(shaper.FillCurveForUnit(e.data(), 3));
    EXPECT_EQ(e[0], 0.5f);
    EXPECT_EQ(shaper.GetPatchText(3), "(-5.0,5.0)");
    EXPECT_TRUE(shaper.FillCurveForUnit(e.data(), 0));
    EXPECT_EQ(e, identity);
    // An empty program plays the default curve.
    shaper.SetPatchText(3, "");
    EXPECT_FALSE(shaper.FillCurveForUnit(e.data(), 3));
    EXPECT_EQ(e, identity);
}

TEST(WaveShapeDocument, CurvesArePublishedWhileAUnitCopiesThem) {
    Ctl_WaveShape2 shaper;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread audio([&] {
        Entries e{};
        while (!stop.load()) {
            shaper.FillCurveForUnit(e.data(), 0);
            // Every published curve is x x k / 10 for some k: entry 512 is
            // k / 2, entry 0 its negative.
            if (e[0] != -e[512]) bad.fetch_add(1);
        }
    });
    for (int k = 0; k < 300; ++k) shaper.SetPatchText(0, "x * " + std::to_string(k % 7));
    stop.store(true);
    audio.join();
    EXPECT_EQ(bad.load(), 0);
}

class WaveShaperEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types = test::AttachControlTypes("/tmp/kv-wave-shaper-test/");
        s_shaper = FindBuiltInType("WaveShaper");
        s_formula = FindBuiltInType("WaveShaper2");
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // slider (static volts) -> shaper -> recorder.
    struct Rig {
        Rig(Module_Info* shaper_type, float volts) : d(s_types) {
            slider = d.AddSlider();
            shaper = d.root->AddChild(static_cast<Ctl_WaveShape*>(shaper_type->CreateDocObject()));
            recorder_module = d.Add(s_types.recorder);
            EXPECT_NE(slider->FindPlugByName("Signal Out")->ConnectTo(shaper->FindPlugByName("Signal In")), nullptr);
            EXPECT_NE(shaper->FindPlugByName("Signal Out")->ConnectTo(recorder_module->FindPlugByName("Level In")),
                      nullptr);
            slider->SetAllPatchesText(std::to_string(volts));
        }
        void Start() {
            d.Start();
            unit = dynamic_cast<ug_wave_shaper*>(shaper->GetUnit());
            recorder = dynamic_cast<test::RecorderUnit*>(recorder_module->GetUnit());
            ASSERT_NE(unit, nullptr);
            ASSERT_NE(recorder, nullptr);
        }
        float At(uint32_t t) const { return recorder->At(t); }

        test::EngineControlDocument d;
        Ctl_Slider* slider = nullptr;
        Ctl_WaveShape* shaper = nullptr;
        CUG* recorder_module = nullptr;
        ug_wave_shaper* unit = nullptr;
        test::RecorderUnit* recorder = nullptr;
    };

    static test::ControlTypes s_types;
    static Module_Info* s_shaper;
    static Module_Info* s_formula;
};

test::ControlTypes WaveShaperEngine::s_types;
Module_Info* WaveShaperEngine::s_shaper = nullptr;
Module_Info* WaveShaperEngine::s_formula = nullptr;

TEST_F(WaveShaperEngine, InputsAtAndBeyondFiveVoltsReadTheTableEnds) {
    const Entries curve = CurveOfText(Ctl_WaveShape::kDefaultPointsText);
    for (float volts : {-7.0f, -5.0f, -2.5f, 0.0f, 1.3f, 5.0f, 9.0f}) {
        SCOPED_TRACE(volts);
        Rig rig(s_shaper, volts);
        rig.Start();
        rig.d.RunTo(256);
        const float expected = volts <= -5.0f ? curve[0]
                               : volts >= 5.0f ? curve[512]
                                               : ug_wave_shaper::Shape(curve.data(), volts * 0.1f);
        EXPECT_EQ(rig.At(200), expected);
    }
}

TEST_F(WaveShaperEngine, TheFormulaShaperPlaysItsFormula) {
    Rig rig(s_formula, 5.0f);
    rig.Start();
    rig.d.RunTo(128);
    EXPECT_NEAR(rig.At(100), 0.499892f, 1e-6f);
    rig.shaper->SetValueText("x * -1");
    rig.d.RunTo(512);
    EXPECT_NEAR(rig.At(500), -0.5f, 1e-6f);
    rig.shaper->SetValueText("$");
    rig.d.RunTo(1024);
    EXPECT_EQ(rig.At(1000), 0.0f);
}

TEST_F(WaveShaperEngine, TwoModulesUseTwoTablesNamedByTheirFullAddress) {
    Rig rig(s_shaper, 2.0f);
    auto* second = rig.d.root->AddChild(static_cast<Ctl_WaveShape*>(s_shaper->CreateDocObject()));
    second->SetPatchText(-1, "(-5.0,5.0)(-4.0,5.0)(-3.0,5.0)(-2.0,5.0)(-1.0,5.0)(0.0,5.0)(1.0,5.0)(2.0,5.0)"
                             "(3.0,5.0)(4.0,5.0)(5.0,5.0)");
    rig.Start();
    auto* second_unit = dynamic_cast<ug_wave_shaper*>(second->GetUnit());
    ASSERT_NE(second_unit, nullptr);
    rig.d.RunTo(128);
    ASSERT_NE(rig.unit->CurveTable(), nullptr);
    EXPECT_NE(rig.unit->CurveTable(), second_unit->CurveTable());
    EXPECT_NEAR(rig.At(100), 0.2f, 0.002f);
    EXPECT_EQ(second_unit->CurveEntries()[0], 0.5f);
    char name[64];
    std::snprintf(name, sizeof name, "ug_wave_shaper Curve %" PRIxPTR,
                  reinterpret_cast<uintptr_t>(static_cast<CUG*>(rig.shaper)));
    EXPECT_EQ(rig.d.engine_app.GetLookupTablePool().GetFloatTable(name, -1), rig.unit->CurveTable());
}

TEST_F(WaveShaperEngine, EachProgramPlaysItsCurveUnlessProgramChangesAreIgnored) {
    for (bool ignoring : {false, true}) {
        SCOPED_TRACE(ignoring);
        Rig rig(s_shaper, 2.0f);
        rig.shaper->SetPatchText(1, "(-5.0,5.0)(-4.0,5.0)(-3.0,5.0)(-2.0,5.0)(-1.0,5.0)(0.0,5.0)(1.0,5.0)(2.0,5.0)"
                                    "(3.0,5.0)(4.0,5.0)(5.0,5.0)");
        if (ignoring) rig.shaper->FindPlugByName("Ignore Program Change")->SetDefaultValue("1");
        rig.Start();
        rig.d.RunTo(128);
        const float identity = rig.At(100);
        EXPECT_NEAR(identity, 0.2f, 0.002f);
        rig.d.unit->SendProgramChange(rig.d.unit, 1);
        rig.d.RunTo(512);
        EXPECT_EQ(rig.At(500), ignoring ? identity : 0.5f);
        rig.d.unit->SendProgramChange(rig.d.unit, 0);
        rig.d.RunTo(1024);
        EXPECT_EQ(rig.At(1000), identity);
    }
}

TEST_F(WaveShaperEngine, AProgramWithAnEmptyTextGetsTheDefaultWhenItBecomesCurrent) {
    test::ControlDocument doc(s_types);
    auto* shaper = doc.root->AddChild(static_cast<Ctl_WaveShape*>(s_shaper->CreateDocObject()));
    shaper->StorePatchText(4, "");
    doc.root->SetCurrentProgram(4);
    EXPECT_EQ(shaper->GetPatchText(4), Ctl_WaveShape::kDefaultPointsText);
    EXPECT_EQ(shaper->GetPoints(), Ctl_WaveShape::DefaultPoints());
}

TEST_F(WaveShaperEngine, TheThreeClassesStoreEveryProgramsTextAndReadItBack) {
    test::ControlDocument doc(s_types);
    // With a "Patch Select" module the controls store every program.
    doc.Add(s_types.patch_select);
    struct Case {
        const char* type;
        const char* program_2;
        float entry_0;  // of the curve of program 2
    };
    for (const Case& c : {Case{"WaveShaper", "(-5.0,5.0)(-4.0,4.0)", 0.5f}, Case{"WaveShaper2", "x * x", 2.5f},
                          Case{"Multistage Env", "(0.2,0.5)S(0.3,0.4)", 0.0f}}) {
        SCOPED_TRACE(c.type);
        auto* control = dynamic_cast<CControl*>(FindBuiltInType(c.type)->CreateDocObject());
        ASSERT_NE(control, nullptr);
        doc.root->AddChild(control);
        control->SetPatchText(2, c.program_2);
        Archive writer;
        writer.WriteObject(control);
        const std::vector<std::uint8_t> bytes = writer.TakeBytes();
        Archive reader(bytes, DocumentClasses());
        std::unique_ptr<CControl> loaded(reader.ReadObject<CControl>());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(reader.BytesLeft(), 0u);
        EXPECT_EQ(loaded->GetRuntimeClass(), control->GetRuntimeClass());
        EXPECT_EQ(loaded->GetPatchText(2), c.program_2);
        EXPECT_EQ(loaded->GetPatchText(0), control->GetPatchText(0));
        if (auto* shaper = dynamic_cast<Ctl_WaveShape*>(loaded.get())) {
            // The loaded texts' curves are published.
            Entries e{};
            ASSERT_TRUE(shaper->FillCurveForUnit(e.data(), 2));
            EXPECT_EQ(e[0], c.entry_0);
        }
        if (auto* env = dynamic_cast<Ctl_Env_Edit*>(loaded.get())) {
            EXPECT_EQ(env->GetShape().nodes.size(), 3u);  // the current program: the default shape
        }
    }
}

// Without a "Patch Select" module a control stores one value, which a
// reader copies into every program: a module written, read and written
// again gives the same bytes, however many programs it held a text for.
TEST_F(WaveShaperEngine, WithoutPatchSelectAModuleWrittenReadAndWrittenAgainKeepsItsBytes) {
    for (const char* type : {"WaveShaper", "WaveShaper2", "Multistage Env"}) {
        SCOPED_TRACE(type);
        auto write = [](CControl* control) {
            Archive writer;
            writer.WriteObject(control);
            return writer.TakeBytes();
        };
        test::ControlDocument doc(s_types);
        auto* control = dynamic_cast<CControl*>(FindBuiltInType(type)->CreateDocObject());
        ASSERT_NE(control, nullptr);
        doc.root->AddChild(control);
        const std::vector<std::uint8_t> written = write(control);
        test::ControlDocument again(s_types);
        Archive reader(written, DocumentClasses());
        CControl* loaded = again.root->AddChild(reader.ReadObject<CControl>());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetPatchText(5), control->GetPatchText(0));
        EXPECT_EQ(write(loaded), written);
    }
}

}  // namespace
}  // namespace kv
