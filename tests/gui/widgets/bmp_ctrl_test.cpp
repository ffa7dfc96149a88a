// The bitmap controls on the test skin (frame i of every strip in
// TestSkinFrameColour(i)) under a window stand-in: what they draw, and how
// mouse and keys move them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_list.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_bmp_ctrl2.h"
#include "gui/widgets/my_bmp_ctrl_tinted.h"
#include "parameters/variable_holders.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/support/test_skin.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv::test {
namespace {

using platform::Rect;

SkinList& TestSkins() {
    static SkinList list(std::string(KV_TEST_SKIN_DIR) + "/");
    return list;
}

// A root whose skin is the test skin's "default".
class SkinRoot : public TestRoot {
public:
    // The tests' rectangles all fit into this area, and the placeholder test fills exactly 200 x
    // 120, so a change of size must be made there too.
    SkinRoot() : TestRoot(200, 120) {}
    SkinInfo* GetSkin() override { return TestSkins().FindSkin("default"); }
};

// A mapper that stores what the widget sends and shows it again, as a
// parameter's mapper does.
class EchoMapper : public control_mapper_bmc {
public:
    explicit EchoMapper(float start) : value(start) {}
    void OnWidgetValue(float x) override {
        sent.push_back(x);
        // Stored before the echo, so that GetWidgetValue already gives the new value if it is
        // asked for during SetValue.
        value = x;
        // SetValue must not report back here, or the two would call each other without end. The
        // step test relies on this when it counts exactly four sends for four clicks.
        if (m_widget != nullptr) m_widget->SetValue(x);
    }
    float GetWidgetValue() override { return value; }
    float value;
    std::vector<float> sent;
};

// A "Bitmap" control whose skin "global" is the test skin's.
class TestBmp2 : public CMyBmpCtrl2 {
public:
    SkinInfo* GetSkin() override { return TestSkins().FindSkin("global"); }
};

// A "Bitmap (Tinted)" control on the test skin.
class TestTinted : public CMyBmpCtrlTinted {
public:
    SkinInfo* GetSkin() override { return TestSkins().FindSkin("global"); }
};

// Both pointers are borrowed: the root owns the control and the control deletes its mapper, so
// neither may be used after the root is gone.
struct Placed {
    CMyBmpCtrl* ctrl;
    EchoMapper* mapper;
};

// Builds a control that gets its starting value from the mapper alone; no SetValue is called here.
// The tree is still closed on return, so a test can set flags or latching before OpenTree.
Placed Place(SkinRoot& root, const char* picture, float value, Rect rect) {
    auto* mapper = new EchoMapper(value);
    auto* ctrl = new CMyBmpCtrl(picture, mapper);
    ctrl->SetRect(rect);
    root.AddOwnedChild(ctrl, false);
    return {ctrl, mapper};
}

// Reads root coordinates from what has already been painted, so a changed value shows here only
// after a paint or a direct redraw.
platform::COLORREF Pixel(SkinRoot& root, int x, int y) { return root.Fake().screen.GetPixel(x, y); }

// The strip has frames 0 to 99, and the value picks the nearest one: 0.5 x 99 = 49.5 gives frame
// 50, and 0.996 x 99 = 98.6 gives frame 99.
TEST(BmpCtrl, KnobShowsTheFrameOfItsValueAndRedrawsOnChange) {
    SkinRoot root;
    auto [knob, mapper] = Place(root, "knob_sm", 0.5f, Rect{10, 10, 30, 30});
    root.OpenTree();
    ASSERT_TRUE(knob->IsOpen());
    EXPECT_EQ(knob->GetMinSize(), (platform::Size{20, 20}));
    root.PaintAll();
    EXPECT_EQ(Pixel(root, 20, 20), TestSkinFrameColour(50));
    // Opening and painting may have left entries behind; clearing them makes the next check speak
    // for SetValue alone.
    root.Fake().invalid.clear();
    knob->SetValue(0.996f);
    EXPECT_FALSE(root.Fake().invalid.empty());
    root.PaintInvalid();
    EXPECT_EQ(Pixel(root, 20, 20), TestSkinFrameColour(99));
    // The same frame again invalidates nothing.
    knob->SetValue(0.995f);
    // 0.995 x 99 = 98.5 still rounds to frame 99, so the control must compare frames, not values,
    // before it asks for a redraw.
    EXPECT_TRUE(root.Fake().invalid.empty());
}

// For these two the frame offset is a distance in pixels and not a multiple of the frame height.
// The slider's offset is the top row of its handle, and the bar's is the number of lit rows
// counted from the bottom.
TEST(BmpCtrl, SliderHandleAndBarGraphRows) {
    SkinRoot root;
    // vslider_med: 20 x 60, handle (0, 0, 20, 10) in colour 1, range 0..50.
    auto [slider, sm] = Place(root, "vslider_med", 0.0f, Rect{0, 0, 20, 60});
    // bar_graph1: 10 x 60 frames, 5 segments of 10 rows.
    auto [bar, bm] = Place(root, "bar_graph1", 0.5f, Rect{40, 0, 50, 60});
    root.OpenTree();
    EXPECT_TRUE(bar->TestFlags(VOF_CHILDREN_ONLY));  // a bar graph takes no clicks
    EXPECT_FALSE(slider->TestFlags(VOF_CHILDREN_ONLY));
    root.PaintAll();
    // Offset 50 is the lowest position, as the 60 rows less the 10 of the handle leave 50 of
    // travel. The handle then covers rows 50 to 59, so row 55 hits it and row 45 misses.
    EXPECT_EQ(slider->GetFrameOffset(), 50);
    EXPECT_EQ(Pixel(root, 5, 55), TestSkinFrameColour(1));  // the handle at the bottom
    EXPECT_EQ(Pixel(root, 5, 45), TestSkinFrameColour(0));
    EXPECT_EQ(bar->GetFrameOffset(), 29);
    // With 29 lit rows the lit part is rows 31 to 59, which makes row 31 the last lit one and row
    // 30 the first unlit one.
    EXPECT_EQ(Pixel(root, 45, 60 - 29), TestSkinFrameColour(0));      // lit
    EXPECT_EQ(Pixel(root, 45, 60 - 30), TestSkinFrameColour(1));      // unlit
    slider->SetValue(1.0f);
    bar->SetValue(1.0f);
    root.PaintInvalid();
    EXPECT_EQ(Pixel(root, 5, 5), TestSkinFrameColour(1));
    EXPECT_EQ(Pixel(root, 5, 55), TestSkinFrameColour(0));
    // The full bar reaches 59 and not 60, so the lit part begins at row 1, the row read next.
    EXPECT_EQ(bar->GetFrameOffset(), 59);
    EXPECT_EQ(Pixel(root, 45, 1), TestSkinFrameColour(0));
}

// Dividing the offset by the frame height of 16 gives the frame index. The fourth click starts
// from the last frame and must wrap to frame 0 instead of stopping there.
TEST(BmpCtrl, StepClicksCycleThroughTheFrames) {
    SkinRoot root;
    auto [step, mapper] = Place(root, "step4", 0.0f, Rect{0, 0, 16, 16});
    root.OpenTree();
    std::vector<int> frames{step->GetFrameOffset() / 16};
    for (int i = 0; i < 4; ++i) {
        step->OnLButtonDown(0, 5, 5);
        step->OnLButtonUp(0, 5, 5);
        frames.push_back(step->GetFrameOffset() / 16);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 0}));
    // One value per click: press and release together send only once.
    EXPECT_EQ(mapper->sent.size(), 4u);
}

// The position runs from 0 to 100 and the mapper's value from 0 to 1, so both scales are checked.
// Ten pixels up add 10 x 0.5 = 5 without Control and 10 x 0.1 = 1 with it.
TEST(BmpCtrl, DraggingUpRaisesHalfAPercentAPixel) {
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        SkinRoot root;
        auto [knob, mapper] = Place(root, "knob_sm", 0.5f, Rect{10, 10, 30, 30});
        root.OpenTree();
        const unsigned flags = ctrl ? platform::MK_CONTROL : 0u;
        knob->OnLButtonDown(flags, 10, 10);
        EXPECT_EQ(root.state.capture, knob);
        knob->OnMouseMove(flags, 10, 5);
        // The drag comes in two moves of five pixels, so a control that lost or counted twice the
        // first move would miss the expected total.
        knob->OnMouseMove(flags, 10, 0);
        knob->OnLButtonUp(flags, 10, 0);
        EXPECT_NEAR(knob->GetPosition(), ctrl ? 51.0f : 55.0f, 1e-4);
        EXPECT_NEAR(mapper->value, ctrl ? 0.51f : 0.55f, 1e-6);
        EXPECT_EQ(root.state.capture, nullptr);
        // Far beyond the range: clamped.
        knob->OnLButtonDown(0, 10, 10);
        // 510 pixels up would add 255 to the position; the mapper must still get exactly 1.
        knob->OnMouseMove(0, 10, -500);
        EXPECT_EQ(mapper->value, 1.0f);
    }
}

// The pointer runs on a circle of radius 14 round the centre (16, 16) of the picture, from the top
// by way of the right side to the bottom. Rounding to whole pixels makes the steps uneven, so the
// test asks only for a rise of more than 20 and not for an exact figure.
TEST(BmpCtrl, CirclingARotaryKnobClockwiseRaisesIt) {
    SkinRoot root;
    // knob_med turns (rotary), 32 x 32.
    auto [knob, mapper] = Place(root, "knob_med", 0.2f, Rect{0, 0, 32, 32});
    root.OpenTree();
    const float start = knob->GetPosition();
    auto at = [](double degrees) {
        const double r = degrees * std::numbers::pi / 180.0;
        return platform::Point{16 + static_cast<int>(std::lround(14 * std::cos(r))),
                               16 + static_cast<int>(std::lround(14 * std::sin(r)))};
    };
    // Minus 90 degrees is the top of the circle, (16, 2), because y grows downwards.
    platform::Point p = at(-90);
    knob->OnLButtonDown(0, p.x, p.y);
    for (int d = -80; d <= 90; d += 10) {  // screen y grows downwards: clockwise
        p = at(d);
        knob->OnMouseMove(0, p.x, p.y);
    }
    knob->OnLButtonUp(0, p.x, p.y);
    EXPECT_GT(knob->GetPosition(), start + 20.0f);
    // Straight up near the centre line: vertical motion, one percent a pixel.
    const float before = knob->GetPosition();
    knob->OnLButtonDown(0, 16, 10);
    knob->OnMouseMove(0, 16, 6);
    knob->OnLButtonUp(0, 16, 6);
    // Four pixels up give four percent, twice the rate of the plain knob in the drag test.
    EXPECT_NEAR(knob->GetPosition(), before + 4.0f, 1e-4);
}

// A latching button flips its value once per click or key stroke, while a momentary one is 1 only
// as long as it is held. The same picture serves both, so the difference comes from SetLatching
// alone.
TEST(BmpCtrl, LatchingAndMomentaryClicksAndSpace) {
    SkinRoot root;
    auto [latch, lm] = Place(root, "button_sm", 0.0f, Rect{0, 0, 16, 16});
    auto [push, pm] = Place(root, "button_sm", 0.0f, Rect{20, 0, 36, 16});
    latch->SetLatching(true);
    root.OpenTree();
    latch->OnLButtonDown(0, 1, 1);
    latch->OnLButtonUp(0, 1, 1);
    EXPECT_EQ(lm->value, 1.0f);
    // The offset of one 16-pixel frame shows that the second frame stands for the pressed state.
    EXPECT_EQ(latch->GetFrameOffset(), 16);
    latch->OnLButtonDown(0, 1, 1);
    // The flip back has happened before the release, and the release must not flip it again.
    EXPECT_EQ(lm->value, 0.0f);
    latch->OnLButtonUp(0, 1, 1);
    EXPECT_EQ(lm->value, 0.0f);
    latch->OnKeyDown(platform::VK_SPACE, 1, 0);
    latch->OnKeyUp(platform::VK_SPACE, 1, 0);
    EXPECT_EQ(lm->value, 1.0f);

    push->OnLButtonDown(0, 1, 1);
    EXPECT_EQ(pm->value, 1.0f);
    push->OnLButtonUp(0, 1, 1);
    EXPECT_EQ(pm->value, 0.0f);
    push->OnKeyDown(platform::VK_SPACE, 1, 0);
    EXPECT_EQ(pm->value, 1.0f);
    push->OnKeyUp(platform::VK_SPACE, 1, 0);
    EXPECT_EQ(pm->value, 0.0f);
    // The full list rules out extra sends that the checks of the latest value would not show, such
    // as a repeated 1.
    EXPECT_EQ(pm->sent, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
}

// The knob starts at position 99.5, so one step up has to stop at 100.
TEST(BmpCtrl, ArrowsStepOnePercentWithinTheRange) {
    SkinRoot root;
    auto [knob, mapper] = Place(root, "knob_sm", 0.995f, Rect{0, 0, 20, 20});
    auto [step, sm] = Place(root, "step4", 0.0f, Rect{30, 0, 46, 16});
    root.OpenTree();
    knob->OnKeyDown(platform::VK_UP, 1, 0);
    EXPECT_EQ(mapper->value, 1.0f);  // 100.5 clamped
    knob->OnKeyDown(platform::VK_LEFT, 1, 0);
    knob->OnKeyDown(platform::VK_DOWN, 1, 0);
    // Left and Down both lower the value, and they count from the clamped 100 and not from 100.5:
    // 100 - 1 - 1 = 98.
    EXPECT_NEAR(mapper->value, 0.98f, 1e-6);
    knob->OnKeyDown(platform::VK_RIGHT, 1, 0);
    EXPECT_NEAR(mapper->value, 0.99f, 1e-6);
    step->OnKeyDown(platform::VK_UP, 1, 0);
    step->OnKeyDown(platform::VK_SPACE, 1, 0);
    EXPECT_TRUE(sm->sent.empty());  // a step button ignores keys
}

// Two separate reasons to ignore input: a flag on a control with a good picture, and a picture
// name the skin does not have. Neither control may take the capture or send a value.
TEST(BmpCtrl, NoMouseAndNoPictureTakeNoInput) {
    SkinRoot root;
    auto [quiet, qm] = Place(root, "knob_sm", 0.5f, Rect{0, 0, 20, 20});
    quiet->SetFlags(VOF_NO_MOUSE, true);
    auto [missing, mm] = Place(root, "no_such_picture", 0.5f, Rect{30, 0, 50, 20});
    root.OpenTree();
    quiet->OnLButtonDown(0, 10, 10);
    quiet->OnMouseMove(0, 10, 0);
    EXPECT_EQ(root.state.capture, nullptr);
    EXPECT_TRUE(qm->sent.empty());

    EXPECT_FALSE(missing->IsOpen());
    EXPECT_EQ(missing->GetMinSize(), (platform::Size{20, 20}));
    missing->OnLButtonDown(0, 10, 10);
    missing->OnKeyDown(platform::VK_UP, 1, 0);
    EXPECT_EQ(root.state.capture, nullptr);
    EXPECT_TRUE(mm->sent.empty());
}

// Passing a mapper to the constructor hands over its ownership, so it must come from new and the
// caller must not delete it.
TEST(BmpCtrl, DeletingTheControlDeletesItsMapper) {
    struct Counted : EchoMapper {
        explicit Counted(int& n) : EchoMapper(0.0f), count(n) {}
        ~Counted() override { ++count; }
        // The counter lives outside the mapper because it is read after the mapper has been
        // destroyed.
        int& count;
    };
    int deleted = 0;
    auto* mapper = new Counted(deleted);
    {
        CMyBmpCtrl ctrl("knob_sm", mapper);
        // The constructor also tells the mapper its widget, before the control has a parent or is
        // open.
        EXPECT_EQ(mapper->GetWidget(), &ctrl);
    }
    EXPECT_EQ(deleted, 1);
}

// ---- the "Bitmap" control ----

struct Bound {
    variable_float_normalised2 position;
    variable_text filename;
};

// Finds the properties by index, 0 for the position and 1 for the file name, and expects index 2
// to end the list. The names are checked so that a change of order cannot go unnoticed. The
// control belongs to the root afterwards.
TestBmp2* PlaceBitmap(SkinRoot& root, Bound& bound, const char* picture, float value, Rect rect) {
    auto* ctrl = new TestBmp2;
    std::string name;
    generic_control* control = nullptr;
    EXPECT_TRUE(ctrl->GetControlProperty(0, name, control));
    EXPECT_EQ(name, "Animation Position");
    EXPECT_TRUE(control->Bind(&bound.position));
    EXPECT_TRUE(ctrl->GetControlProperty(1, name, control));
    EXPECT_EQ(name, "Filename");
    EXPECT_TRUE(control->Bind(&bound.filename));
    EXPECT_FALSE(ctrl->GetControlProperty(2, name, control));
    // Set after binding and before the control joins the root, so both values have to reach it
    // through the bindings.
    bound.position.SetValue(value);
    bound.filename.SetText(picture);
    ctrl->SetRect(rect);
    root.AddOwnedChild(ctrl, false);
    return ctrl;
}

// With Control held the value ends at 0.51, and 0.51 x 99 = 50.49 is still frame 50. The picture
// stays the same although the value has moved.
TEST(BmpCtrl2, DraggingUpRaisesTheBoundValue) {
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        SkinRoot root;
        Bound bound;
        TestBmp2* knob = PlaceBitmap(root, bound, "knob_sm", 0.5f, Rect{10, 10, 30, 30});
        root.OpenTree();
        ASSERT_TRUE(knob->IsOpen());
        root.PaintAll();
        EXPECT_EQ(Pixel(root, 20, 20), TestSkinFrameColour(50));
        const unsigned flags = ctrl ? platform::MK_CONTROL : 0u;
        knob->OnLButtonDown(flags, 10, 10);
        knob->OnMouseMove(flags, 10, 0);
        knob->OnLButtonUp(flags, 10, 0);
        EXPECT_NEAR(bound.position.GetValue(), ctrl ? 0.51f : 0.55f, 1e-5);
        // Drawn at once through the parent.
        EXPECT_EQ(Pixel(root, 20, 20), TestSkinFrameColour(ctrl ? 50 : 54));
        EXPECT_EQ(knob->GetFrameOffset(), (ctrl ? 50 : 54) * 20);  // 0.55 x 99 = 54.45
    }
}

// The bound variables work in both directions here: clicks move the frame on, and later changes to
// the variables move the control without any input.
TEST(BmpCtrl2, FollowsItsBoundValueAndFilename) {
    SkinRoot root;
    Bound bound;
    TestBmp2* bmp = PlaceBitmap(root, bound, "step4", 0.0f, Rect{0, 0, 16, 16});
    root.OpenTree();
    // Steps in its 0..1 value: frames 1, 2, 3, 0.
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        bmp->OnLButtonDown(0, 1, 1);
        bmp->OnLButtonUp(0, 1, 1);
        frames.push_back(bmp->GetFrameOffset() / 16);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 0}));
    // With four frames the last index is 3, so two thirds gives frame 2 and an offset of 32.
    bound.position.SetValue(2.0f / 3.0f);
    EXPECT_EQ(bmp->GetFrameOffset(), 2 * 16);
    // A new name loads the new picture.
    bound.filename.SetText("knob_sm");
    ASSERT_NE(bmp->GetPicture(), nullptr);
    // The minimum size follows the new picture, although the control's rectangle is still 16 x 16.
    EXPECT_EQ(bmp->GetMinSize(), (platform::Size{20, 20}));
    EXPECT_EQ(bmp->GetPicture()->m_last_frame, 99);
}

TEST(BmpCtrl2, LatchingButtonAndSpace) {
    SkinRoot root;
    Bound bound;
    TestBmp2* button = PlaceBitmap(root, bound, "button_sm", 0.0f, Rect{0, 0, 16, 16});
    button->SetLatching(true);
    root.OpenTree();
    button->OnLButtonDown(0, 1, 1);
    button->OnLButtonUp(0, 1, 1);
    EXPECT_EQ(bound.position.GetValue(), 1.0f);
    button->OnKeyDown(platform::VK_SPACE, 1, 0);
    button->OnKeyUp(platform::VK_SPACE, 1, 0);
    EXPECT_EQ(bound.position.GetValue(), 0.0f);
    // The mode changes while the tree is open and the value is 0, so the next key press starts
    // from the released state.
    button->SetLatching(false);
    button->OnKeyDown(platform::VK_SPACE, 1, 0);
    EXPECT_EQ(bound.position.GetValue(), 1.0f);
    button->OnKeyUp(platform::VK_SPACE, 1, 0);
    EXPECT_EQ(bound.position.GetValue(), 0.0f);
}

TEST(BmpCtrl2, WithoutAPictureDrawsThePlaceholder) {
    SkinRoot root;
    Bound bound;
    TestBmp2* bmp = PlaceBitmap(root, bound, "", 0.0f, Rect{40, 40, 60, 60});
    root.OpenTree();
    EXPECT_FALSE(bmp->IsOpen());
    EXPECT_EQ(bmp->GetMinSize(), (platform::Size{20, 20}));
    // The screen and the canvas get the same colour, so a pixel that still has it is one the
    // placeholder left alone.
    root.Fake().screen.FillSolidRect(Rect{0, 0, 200, 120}, 0x123456);
    platform::Canvas dc(20, 20);
    dc.FillSolidRect(Rect{0, 0, 20, 20}, 0x123456);
    // Paint draws at the canvas's own origin although the control sits at (40, 40) in its parent;
    // the pixels below are therefore relative to the control.
    bmp->Paint(dc);
    const CAnimBitmap& placeholder = CMyBmpCtrl2::Placeholder();
    EXPECT_EQ(placeholder.Width(), 14);
    EXPECT_EQ(placeholder.Height(), 16);
    EXPECT_EQ(dc.GetPixel(0, 0), 0x123456u);   // the corner colour is transparent
    EXPECT_EQ(dc.GetPixel(15, 5), 0x123456u);  // outside the 14 x 16 picture
    EXPECT_NE(dc.GetPixel(1, 5), 0x123456u);   // its frame
    EXPECT_NE(dc.GetPixel(6, 6), 0x123456u);
    // Input does nothing without a picture.
    bmp->OnLButtonDown(0, 1, 1);
    EXPECT_EQ(root.state.capture, nullptr);
    EXPECT_EQ(bound.position.GetValue(), 0.0f);
}

// Hue, saturation and brightness give the colour, and the picture only says how strongly it covers
// each pixel. The test sets neither hue nor position, so it depends on the hue starting at 0.
TEST(BmpCtrlTinted, PaintsItsCoverageInTheChosenColour) {
    SkinRoot root;
    auto* tinted = new TestTinted;
    variable_float_normalised2 position, hue, saturation, brightness;
    variable_text filename;
    generic_variable* features[] = {&position, &filename, &hue, &saturation, &brightness};
    const char* names[] = {"Animation Position", "Filename", "Hue", "Saturation", "Brightness"};
    for (int i = 0; i < 5; ++i) {
        std::string name;
        generic_control* control = nullptr;
        ASSERT_TRUE(tinted->GetControlProperty(i, name, control));
        EXPECT_EQ(name, names[i]);
        // The five variables are listed in property order, so the index has to match in both
        // arrays.
        ASSERT_TRUE(control->Bind(features[i]));
    }
    EXPECT_TRUE(tinted->TestFlags(VOF_REDRAW_NOW));
    brightness.SetValue(1.0f);
    filename.SetText("knob_sm");
    tinted->SetRect(Rect{0, 0, 20, 20});
    root.AddOwnedChild(tinted, false);
    root.OpenTree();
    ASSERT_TRUE(tinted->IsOpen());
    EXPECT_EQ(tinted->GetColour(), 0xFFFFFFu);  // saturation 0, brightness 1: white
    // Cleared after opening, so that a copy found below can only come from the change of
    // saturation.
    root.Fake().copies.clear();
    saturation.SetValue(1.0f);
    EXPECT_EQ(tinted->GetColour(), 0x0000FFu);  // hue 0: pure red
    EXPECT_FALSE(root.Fake().copies.empty());   // redrawn at once, same frame or not
    // Red coverage over black: no green or blue, some red.
    platform::Canvas dc(20, 20);
    dc.FillSolidRect(Rect{0, 0, 20, 20}, 0x000000);
    tinted->Paint(dc);
    const platform::COLORREF c = dc.GetPixel(10, 10);
    // Red is the low byte of a COLORREF, and the mask covers green and blue. How much red there is
    // depends on the picture, so the next check asks only for more than none.
    EXPECT_EQ(c & 0xFFFF00u, 0u);
    EXPECT_GT(c & 0xFFu, 0u);
}

}  // namespace
}  // namespace kv::test
