// Module frames: built on the panel around a title and the module's
// widgets, sized from the module's rectangle and their content, tooltips
// of controls, arrow-key moves and the structure view's fill.
#include <gtest/gtest.h>

#include "gui/frames/frame_module_gui.h"
#include "platform/canvas/system_metrics.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/frames/frames_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

// Puts modules into the fixture's root container, opens a headless panel over them and checks the
// frames that appear: their place, rows, size, tooltip and reaction to arrow keys. Most tests find
// a module's frame with FrameOf, which needs an open view, and read its content group with Rows,
// where the title comes first. The resizing cases also build frames by hand inside that view, and
// the fill test draws frames on its own canvas with no view at all. Stored rectangles have to be
// set before a frame opens, because opening is when its size is worked out.
class ModuleFrame : public FramesFixture {};

TEST_F(ModuleFrame, EveryPanelModuleIsFramedAndTitledAtItsStoredPlace) {
    CUG* a = AddPanelModule("Osc One", {10, 20, 60, 40});
    Ctl_Slider* s = AddSlider("Cutoff", {100, 30, 150, 60});
    OpenView(300, 150);
    // The two modules have different classes, so the list holds them by their common base.
    for (CDocOb* m : std::vector<CDocOb*>{a, s}) {
        Ctl_Wnd* frame = FrameOf(m);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetDocOb(), m);
        const std::vector<CVisualOb*> rows = Rows(frame);
        ASSERT_FALSE(rows.empty());
        auto* title = dynamic_cast<CUGWndTitle*>(rows.front());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetText(), m == a ? "Osc One" : "Cutoff");
        const std::vector<platform::DrawnText> texts = TextsOf(frame);
        // Exactly one text means that the frame draws its title once and no other text.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, title->GetText());
    }
    // A plain module keeps one rect; a control its own panel rect.
    EXPECT_EQ(FrameOf(a)->GetRect().left, 10);
    EXPECT_EQ(FrameOf(a)->GetRect().top, 20);
    EXPECT_EQ(FrameOf(s)->GetRect().left, 100);
    EXPECT_EQ(FrameOf(s)->GetRect().top, 30);
}

TEST_F(ModuleFrame, WidgetsAddedByTheBuildStackInRowsBelowTheTitle) {
    CUG* a = AddPanelModule("A", {10, 10, 20, 20});
    OpenView(200, 100);
    Ctl_Wnd* frame = FrameOf(a);
    auto* first = new CGroup;
    auto* second = new CGroup;
    frame->AddOwnedChild(first, false);
    frame->AddOwnedChild(second, false);
    const std::vector<CVisualOb*> rows = Rows(frame);
    // Two groups were added, and the title built with the frame is the third row, at index 0.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], first);
    EXPECT_EQ(rows[2], second);
    EXPECT_EQ(first->GetParent(), frame->GetContent());
}

TEST_F(ModuleFrame, AResizableFrameStoredSmallerThanItsContentOpensAtTheMinimum) {
    CUG* a = AddPanelModule("A long module title", {10, 10, 14, 14});
    OpenView(300, 100);
    Ctl_Wnd* frame = FrameOf(a);
    const platform::Size min = frame->GetMinSize();
    // The stored rectangle is only 4 x 4. The top-left corner stays at 10, 10 and the frame grows
    // to the right and down.
    EXPECT_EQ(frame->GetRect(), (Rect{10, 10, 10 + min.cx, 10 + min.cy}));

    // Resizable: the larger of the stored size and the minimum, per axis.
    struct Case {
        Rect stored;
        int width, height;
    };
    // -1 means that the minimum wins on that axis. In the second case the stored width is 400 - 10
    // = 390, which is kept, while the stored height of 4 gives way to the minimum.
    const Case cases[] = {
        {{10, 10, 14, 14}, -1, -1},
        {{10, 10, 400, 14}, 390, -1},
        {{10, 10, 14, 200}, -1, 190},
    };
    for (const Case& c : cases) {
        // Storing under VIEW_STRUCTURE also reaches the panel frame below, since a plain module
        // keeps one rectangle for both views.
        a->SetRect(VIEW_STRUCTURE, kv::Rect{c.stored.left, c.stored.top, c.stored.right, c.stored.bottom});
        Ctl_Wnd resizable(*a, VIEW_PANEL);
        // Set before Open, which picks the size by this flag.
        resizable.SetFlags(VOF_RESIZABLE, true);
        Content()->AddChild(&resizable, false);
        resizable.Open();
        const platform::Size m = resizable.GetMinSize();
        EXPECT_EQ(resizable.GetRect().Width(), c.width < 0 ? m.cx : c.width);
        EXPECT_EQ(resizable.GetRect().Height(), c.height < 0 ? m.cy : c.height);
        // The frame is a local variable, so it must leave the content before the pass ends, or the
        // content would keep a pointer to a destroyed child.
        Content()->RemoveChild(&resizable);
    }
}

TEST_F(ModuleFrame, ASlidersTooltipIsItsHintAndValue) {
    Ctl_Slider* s = AddSlider("Cutoff", {10, 10, 60, 40});
    OpenView(200, 100);
    s->SetPatchText(-1, "5");
    // The value is read back because the control may format "5" in its own way.
    const std::string value = s->GetPatchText(-1);
    EXPECT_EQ(FrameOf(s)->GetTooltipText(), value);
    s->SetHintText("Cutoff");
    EXPECT_EQ(FrameOf(s)->GetTooltipText(), "Cutoff : " + value);
    // Added while the view is open, the module gets its frame at once, so FrameOf finds it without
    // reopening.
    CUG* plain = AddPanelModule("Plain", {100, 10, 120, 20});
    EXPECT_EQ(FrameOf(plain)->GetTooltipText(), "");
}

TEST_F(ModuleFrame, ArrowsMoveTheSelectionOnePixelWithSnapOnAndRestoreIt) {
    // The application's snap-to-grid (grid 8) while the frame moves.
    CKorvaneAppVST grid_app;
    ASSERT_TRUE(grid_app.GetSnapToGrid());
    document.m_app = &grid_app;
    CUG* a = AddPanelModule("A", {40, 40, 50, 50});
    document.m_edit_allowed = true;
    OpenView(200, 100);
    // With a grid of 8, a move that still snapped could not land one pixel away, so the loop below
    // shows that snapping is off during the move.
    ASSERT_EQ(Content()->GetGridSize(), 8);
    Ctl_Wnd* frame = FrameOf(a);
    ASSERT_NE(frame, nullptr);
    frame->SelectAndFocus();
    const Rect start = frame->GetRect();
    const std::pair<int, platform::Point> keys[] = {{platform::VK_LEFT, {-1, 0}},
                                                   {platform::VK_UP, {0, -1}},
                                                   {platform::VK_RIGHT, {1, 0}},
                                                   {platform::VK_DOWN, {0, 1}}};
    // The four steps cancel out: from 40, 40 the corner goes to 39, 40, then 39, 39, then 40, 39
    // and back to 40, 40.
    for (const auto& [key, delta] : keys) {
        const Rect before = frame->GetRect();
        frame->OnKeyDown(key, 1, 0);
        EXPECT_EQ(frame->GetRect(), before.Offset(delta.x, delta.y)) << key;
        EXPECT_TRUE(grid_app.GetSnapToGrid());
    }
    EXPECT_EQ(frame->GetRect(), start);
    // The view closes and the document gets its usual application back before grid_app, a local,
    // is destroyed.
    view.reset();
    document.m_app = &app;
}

TEST_F(ModuleFrame, AStructureFrameFillsWithTheButtonFaceAndAPanelFrameDoesNot) {
    CUG* a = AddPanelModule("A", {0, 0, 100, 60});
    FrameModuleGui gui;
    for (int kind : {VIEW_PANEL, VIEW_STRUCTURE}) {
        std::unique_ptr<CVisualOb> frame(gui.CreateModuleFrame(*a, kind));
        EXPECT_EQ(frame->TestFlags(VOF_FILL_BACKGROUND), kind == VIEW_STRUCTURE);
        frame->SetFlags(VOF_RESIZABLE, true);  // room below the title
        frame->Open();
        platform::Canvas canvas(frame->GetRect().right + 4, frame->GetRect().bottom + 4);
        // A marker colour under the frame: where the frame paints no background, it still shows
        // through.
        canvas.FillSolidRect(Rect{0, 0, canvas.Width(), canvas.Height()}, platform::Rgb(1, 2, 3));
        frame->Draw(canvas);
        // Inside the border, below the title.
        const Rect r = frame->GetRect();
        // Fixes the geometry that the sample relies on: in a 100 x 60 frame, pixel 50, 50 lies ten
        // rows above the bottom edge.
        ASSERT_EQ(r, (Rect{0, 0, 100, 60}));
        const platform::COLORREF seen = canvas.GetPixel(50, 50);
        if (kind == VIEW_STRUCTURE)
            EXPECT_EQ(seen, platform::GetSysColor(platform::COLOR_BTNFACE));
        else
            EXPECT_EQ(seen, platform::Rgb(1, 2, 3));
    }
}

}  // namespace
}  // namespace kv::test
