// The wave shapers on the panel: the axes, the point curve and the formula's
// graph drawn against reference pictures, dragging points (and the shaped
// signal following), and the formula shaper leaving the mouse alone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "modules/controls/ctl_slider.h"
#include "modules/shapers/ctl_wave_shape.h"
#include "modules/shapers/ug_wave_shaper.h"
#include "platform/canvas/font.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/controls/controls_fixture.h"
#include "tests/modules/controls/owner_drawn_test_window.h"

namespace kv {
namespace {

using test::TestWindow;

// Callers pass the bare picture name; the folder and the ".png" ending are added here.
std::string Reference(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/modules/shapers/reference/" + name + ".png";
}

// The mask drops the top byte, so only the three colour bytes count. The match is exact: a pixel
// blended with the background is not green.
bool IsGreen(const platform::Picture& picture, int x, int y) {
    return (picture.GetPixel(x, y) & 0xFFFFFF) == 0x00FF00;
}

// Each test calls Build first, which makes a fresh document. Tests that only draw or drag stop
// there; Start is needed as well once a test reads the recorded signal.
class WaveShapeEditor : public ::testing::Test {
protected:
    // Runs once for the whole suite. The control types are attached before the two shaper types
    // are looked up, and all tests then share the results through the static members.
    static void SetUpTestSuite() {
        s_types = test::AttachControlTypes("/tmp/kv-wave-shape-editor-test/");
        s_shaper = FindBuiltInType("WaveShaper");
        s_formula = FindBuiltInType("WaveShaper2");
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // slider (static volts) -> shaper -> recorder.
    void Build(Module_Info* type, float volts) {
        d = std::make_unique<test::EngineControlDocument>(s_types);
        Ctl_Slider* slider = d->AddSlider();
        // The cast is unchecked, so the type passed in must create a Ctl_WaveShape or a class
        // derived from it, as both shaper types here do.
        shaper = d->root->AddChild(static_cast<Ctl_WaveShape*>(type->CreateDocObject()));
        recorder_module = d->Add(s_types.recorder);
        // A failed ASSERT returns from Build alone, which must therefore stay a void function.
        ASSERT_NE(slider->FindPlugByName("Signal Out")->ConnectTo(shaper->FindPlugByName("Signal In")), nullptr);
        ASSERT_NE(shaper->FindPlugByName("Signal Out")->ConnectTo(recorder_module->FindPlugByName("Level In")),
                  nullptr);
        slider->SetAllPatchesText(std::to_string(volts));
    }
    void Start() {
        // The recorder's unit is fetched only after the document has started, and the dynamic_cast
        // gives null if the unit is of another class.
        d->Start();
        recorder = dynamic_cast<test::RecorderUnit*>(recorder_module->GetUnit());
        ASSERT_NE(recorder, nullptr);
    }
    // k runs from 0 to 10, left to right, and is not checked here.
    const Ctl_WaveShape::Point& P(int k) const { return shaper->GetPoints()[static_cast<size_t>(k)]; }

    static test::ControlTypes s_types;
    static Module_Info* s_shaper;
    static Module_Info* s_formula;
    std::unique_ptr<test::EngineControlDocument> d;
    Ctl_WaveShape* shaper = nullptr;
    CUG* recorder_module = nullptr;
    test::RecorderUnit* recorder = nullptr;
};

test::ControlTypes WaveShapeEditor::s_types;
Module_Info* WaveShapeEditor::s_shaper = nullptr;
Module_Info* WaveShapeEditor::s_formula = nullptr;

// ---- pictures ------------------------------------------------------------------

TEST_F(WaveShapeEditor, TheAxesTicksAndLabelsSitWhereTheScaleSays) {
    Build(s_shaper, 0.0f);
    const platform::Font tty("DejaVu Sans Mono", 10);
    const int ch = tty.Height();
    for (double scale : {1.0, 0.95}) {
        SCOPED_TRACE(scale);
        // Width and height differ on purpose for the checks below: the centre is (60, 50), and a
        // tick position worked out from the width instead of the height would land elsewhere.
        TestWindow window(120, 100);
        platform::Picture picture(120, 100);
        picture.Fill(0xFF000000);
        platform::Canvas dc(picture);
        Ctl_WaveShape::DrawAxes(window, dc, scale);
        // The vertical axis's labels, left aligned, without "-1"; then the
        // horizontal axis's, centred below the middle line.
        const std::vector<std::string> texts = {"-5", "-3", " 1", " 3", " 5", "-4", "-2", " 0", " 2", " 4"};
        ASSERT_EQ(dc.DrawnTexts().size(), texts.size());
        const int vertical[] = {-5, -3, 1, 3, 5};
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(dc.DrawnTexts()[i].text, texts[i]);
            if (i < 5) {
                // At scale 1.0 one volt is 100 * 0.5 * 0.2 = 10 pixels, so the label for 3 V is
                // centred 30 pixels above the middle row 50. Half the font's height is taken off
                // because the position is the text's top edge.
                const int y = static_cast<int>(std::trunc(50 - ch / 2 - vertical[i] * (100 * scale * 0.5) * 0.2));
                EXPECT_EQ(dc.DrawnTexts()[i].position, (platform::Point{64, y})) << texts[i];
            } else {
                // Only the row is compared, since the column of a centred label depends on the
                // width of its text.
                EXPECT_EQ(dc.DrawnTexts()[i].position.y, 54) << texts[i];
            }
        }
        // Ticks use the height for both axes: the outer ones 4 pixels long,
        // the others 2.
        const double c = -10 * (100 * scale * 0.5) * 0.1;
        const int row = static_cast<int>(std::trunc(50 + c));
        const int column = static_cast<int>(std::trunc(60 + c));
        const uint32_t axis = 0x006400;
        EXPECT_EQ(picture.GetPixel(60 - 4, row) & 0xFFFFFF, axis);
        EXPECT_EQ(picture.GetPixel(60 + 3, row) & 0xFFFFFF, axis);
        EXPECT_EQ(picture.GetPixel(60 - 5, row) & 0xFFFFFF, 0u);
        EXPECT_EQ(picture.GetPixel(column, 50 + 4) & 0xFFFFFF, axis);
        EXPECT_EQ(picture.GetPixel(column, 50 + 5) & 0xFFFFFF, 0u);
        // Eight steps up is the +4 V tick, one of the short ones: row 10 at scale 1.0 and row 12
        // at 0.95.
        const int short_row = static_cast<int>(std::trunc(50 - 8 * (100 * scale * 0.5) * 0.1));
        EXPECT_EQ(picture.GetPixel(60 - 2, short_row) & 0xFFFFFF, axis);
        EXPECT_EQ(picture.GetPixel(60 - 3, short_row) & 0xFFFFFF, 0u);
    }
}

TEST_F(WaveShapeEditor, PicturesMatchTheirReferences) {
    Build(s_shaper, 0.0f);
    TestWindow window(100, 100);
    // The identity line.
    platform::Picture picture = window.Render(*shaper);
    EXPECT_TRUE(test::MatchesReferencePng(picture.Surface(), Reference("points_default"), test::TextLimit(picture.Surface())));
    EXPECT_EQ(window.m_texts.size(), 10u);

    // A bent curve with point 3 being dragged: its volts at the top left.
    shaper->SetPatchText(-1, "(-5.0,0.0)(-4.0,4.0)(-3.0,-2.0)(-1.5,3.5)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,-4.5)"
                             "(3.0,3.0)(4.5,4.0)(5.0,-5.0)");
    // In a 100 by 100 window a volt is 10 pixels, so point 3 at (-1.5, 3.5) lies at x = (-1.5 + 5)
    // * 10 = 35 and y = (5 - 3.5) * 10 = 15.
    shaper->OnLButtonDown(window, 0, 35, 15);
    ASSERT_EQ(shaper->GetDraggedPoint(), 3);
    EXPECT_TRUE(window.m_selected);
    picture = window.Render(*shaper);
    EXPECT_TRUE(test::MatchesReferencePng(picture.Surface(), Reference("points_dragged"), test::TextLimit(picture.Surface())));
    // The ten axis labels plus the readout. The count is 11 and not 21, so the list holds the
    // texts of the latest rendering only.
    ASSERT_EQ(window.m_texts.size(), 11u);
    EXPECT_EQ(window.m_texts.back().text, "-1.5,3.5");
    EXPECT_EQ(window.m_texts.back().position, (platform::Point{0, 0}));
}

TEST_F(WaveShapeEditor, TheFormulaGraphRowsFollowTheFormula) {
    Build(s_formula, 0.0f);
    struct Case {
        const char* formula;
        double (*value)(double);
    };
    // The first 199 characters are the "x" and its 198 spaces. One more would take in the "+" and
    // change what is parsed.
    const std::string long_formula = "x" + std::string(198, ' ') + "+" + std::string(50, '1');  // 250 characters
    const Case cases[] = {
        {"5 * sin(x/PI)", [](double x) { return 5.0 * std::sin(x / std::numbers::pi); }},
        {"x * 0.5", [](double x) { return x * 0.5; }},
        {"$", [](double) { return 0.0; }},  // fails before any value
        {long_formula.c_str(), [](double x) { return x; }},  // only its first 199 characters count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formula).substr(0, 20));
        shaper->SetValueText(c.formula);
        // The stored text stays whole even when the formula fails or is longer than the part that
        // is evaluated.
        EXPECT_EQ(shaper->GetPatchText(-1), c.formula);
        TestWindow window(120, 90);
        const platform::Picture picture = window.Render(*shaper);
        // Each column's point starts the segment drawn from it.
        for (int i = 0; i < 119; ++i) {
            // The graph covers 0.95 of the window, so 114 pixels span 10 V and the outermost
            // columns lie beyond 5 V: column 0 is about -5.26 V.
            const double x = (i - 60) * 10.0 / (120 * 0.95);
            // One volt is 90 * 0.475 * 0.2 = 8.55 pixels here. For "x * 0.5" at column 117, x is 5
            // V and the value 2.5 V, so the row is trunc(45 - 21.375 + 0.5) = 24.
            const int row = static_cast<int>(std::trunc(45 - c.value(x) * (90 * 0.475) * 0.2 + 0.5));
            // Steep formulas leave the picture near its sides: for plain x, column 0 falls on row
            // 90, just below the last one.
            if (row < 0 || row >= 90) continue;
            EXPECT_TRUE(IsGreen(picture, i, row)) << "column " << i << " row " << row;
        }
    }
    // The default formula reaches about 4.999 V at the box's edges.
    auto* formula = static_cast<Ctl_WaveShape2*>(shaper);
    // 5 / PI is about 1.59, just past the sine's peak at PI / 2, so the result stays slightly
    // under 5.
    EXPECT_NEAR(formula->EvaluateAt(Ctl_WaveShape2::kDefaultFormula, 5.0), 4.999, 0.001);
    EXPECT_NEAR(formula->EvaluateAt(Ctl_WaveShape2::kDefaultFormula, -5.0), -4.999, 0.001);
    shaper->SetValueText(Ctl_WaveShape2::kDefaultFormula);
    TestWindow window(100, 100);
    const platform::Picture picture = window.Render(*shaper);
    EXPECT_TRUE(test::MatchesReferencePng(picture.Surface(), Reference("formula_default"), test::TextLimit(picture.Surface())));
}

// ---- dragging ------------------------------------------------------------------------

TEST_F(WaveShapeEditor, DraggedPointsStayInsideTheirNeighboursAndTheBox) {
    Build(s_shaper, 0.0f);
    TestWindow window(100, 100);
    // Moves count only while the window holds the capture, so the test sets it by hand.
    window.m_capture = true;
    struct Case {
        int press_x, press_y;  // on the point
        int point;
        int to_x, to_y;
        Ctl_WaveShape::Point result;
    };
    // Points are in pixels of the 100 by 100 box with y downwards. In the last case the press is 2
    // right of and 3 above point 5; the mouse then moves by (8, -7), and so does the point, from
    // (50, 50) to (58, 43), without jumping to the cursor.
    const Case cases[] = {
        {0, 100, 0, 30, 80, {0, 80}},      // point 0 moves only up and down
        {100, 0, 10, 70, -50, {100, 0}},   // point 10 likewise, y not above 0
        {50, 50, 5, 200, 20, {59, 20}},    // one pixel left of point 6
        {50, 50, 5, -200, 500, {41, 100}}, // one pixel right of point 4, y not below 100
        {52, 47, 5, 60, 40, {58, 43}},     // moved by the mouse's offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        // Every case starts from the default line, because the previous one has changed a point.
        shaper->SetPatchText(-1, Ctl_WaveShape::kDefaultPointsText);
        shaper->OnLButtonDown(window, 0, c.press_x, c.press_y);
        ASSERT_EQ(shaper->GetDraggedPoint(), c.point);
        shaper->OnMouseMove(window, 0, c.to_x, c.to_y);
        EXPECT_EQ(P(c.point), c.result);
        // Each move stores the points' text.
        Ctl_WaveShape::Points expected = Ctl_WaveShape::DefaultPoints();
        // All other points keep their default values, so the text comparison also shows that no
        // neighbour was moved.
        expected[static_cast<size_t>(c.point)] = c.result;
        EXPECT_EQ(shaper->GetPatchText(-1), Ctl_WaveShape::PointsText(expected));
        shaper->OnLButtonUp(window, 0, c.to_x, c.to_y);
        EXPECT_EQ(shaper->GetDraggedPoint(), -1);
    }
    // The text's groups.
    EXPECT_EQ(Ctl_WaveShape::PointsText(Ctl_WaveShape::DefaultPoints()), Ctl_WaveShape::kDefaultPointsText);
    // A press beside every square drags nothing; a move without the capture
    // moves nothing.
    shaper->SetPatchText(-1, Ctl_WaveShape::kDefaultPointsText);
    shaper->OnLButtonDown(window, 0, 25, 25);
    EXPECT_EQ(shaper->GetDraggedPoint(), -1);
    shaper->OnLButtonDown(window, 0, 50, 50);
    // The press before this did take hold of point 5, so only the lost capture keeps the move from
    // changing it.
    window.m_capture = false;
    shaper->OnMouseMove(window, 0, 50, 10);
    EXPECT_EQ(P(5), (Ctl_WaveShape::Point{50, 50}));
}

TEST_F(WaveShapeEditor, DraggingAPointChangesTheShapedSignal) {
    Build(s_shaper, 0.0f);
    Start();
    d->RunTo(128);
    EXPECT_EQ(recorder->At(100), 0.0f);  // the identity line: 0 V stays 0 V
    TestWindow window(100, 100);
    window.m_capture = true;
    shaper->OnLButtonDown(window, 0, 50, 50);
    // y = 20 is (50 - 20) / 10 = 3 V. An input of 0 V reads the curve exactly at point 5, so the
    // output is that point's own level.
    shaper->OnMouseMove(window, 0, 50, 20);  // point 5 to +3 V
    d->RunTo(512);
    // A signal of 1.0 stands for 10 V, so 3 V is recorded as 0.3. The sample is taken well after
    // the edit, which was made at 128.
    EXPECT_NEAR(recorder->At(500), 0.3f, 1e-6f);
    shaper->OnMouseMove(window, 0, 50, 90);  // on to -4 V
    shaper->OnLButtonUp(window, 0, 50, 90);
    d->RunTo(1024);
    EXPECT_NEAR(recorder->At(1000), -0.4f, 1e-6f);
    // Each of the five groups before point 5, such as "(-5.0,-5.0)", has 11 characters. Point 5's
    // own group has only 10 now, so the last character compared opens the next group.
    EXPECT_EQ(shaper->GetPatchText(-1).substr(5 * 11, 11), "(0.0,-4.0)(");
}

TEST_F(WaveShapeEditor, TheFormulaShaperIgnoresTheMouse) {
    Build(s_formula, 0.0f);
    TestWindow window(100, 100);
    window.m_capture = true;
    shaper->OnLButtonDown(window, 0, 50, 50);  // where a hidden point lies
    shaper->OnMouseMove(window, 0, 50, 20);
    shaper->OnLButtonUp(window, 0, 50, 20);
    // A drag would have stored a points text over the formula, so an unchanged text shows that
    // none took place.
    EXPECT_EQ(shaper->GetPatchText(-1), Ctl_WaveShape2::kDefaultFormula);
    EXPECT_EQ(shaper->GetDraggedPoint(), -1);
}

}  // namespace
}  // namespace kv
