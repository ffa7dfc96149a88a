// Module titles: the width rule, icons 133 and 139, the disabled toggle,
// selection colours only in the structure view, and the hidden title.
#include <gtest/gtest.h>

#include "gui/frames/module_icons.h"
#include "platform/canvas/system_metrics.h"
#include "tests/gui/frames/frames_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

// Reaches a module's title through its frame and checks how it reacts to changes made on the
// module. Titles on the panel come from the view that OpenView builds, so modules are added first
// and TitleOf is called afterwards. Titles in structure style come from a Ctl_Wnd that the test
// builds on the stack and opens itself, with no structure view around it. Most checks then change
// the module while the title exists and read the same title again.
class ModuleTitleTest : public FramesFixture {
protected:
    // The title is taken to be the frame's first row. The result is null when the module has no
    // frame or when that row is of another class, so callers assert before using it.
    CUGWndTitle* TitleOf(CDocOb* m) {
        Ctl_Wnd* frame = FrameOf(m);
        return frame != nullptr ? dynamic_cast<CUGWndTitle*>(Rows(frame).front()) : nullptr;
    }
};

// Both names are empty so that text adds nothing to the width: 6 without an icon, 6 + 16 = 22 with
// one.
TEST_F(ModuleTitleTest, WidthIsAtLeast6PlusTheIconsWidth) {
    const int icon = platform::GetSystemMetrics(platform::SM_CXSMICON);
    ASSERT_EQ(icon, 16);
    CUG* m = AddPanelModule("", {0, 0, 5, 5});
    CContainer* c = NewContainer(types);
    root->AddChild(c);
    c->SetName("");
    OpenView(200, 100);
    CUGWndTitle* empty = TitleOf(m);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetMinSize().cx, 6);
    EXPECT_GT(empty->GetMinSize().cy, 0);  // one line high
    // A container's frame (in its structure view; the panel shows none).
    Ctl_Wnd container_frame(*c, VIEW_STRUCTURE);
    container_frame.Open();
    auto* container = dynamic_cast<CUGWndTitle*>(Rows(&container_frame).front());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetIcon(), kContainerIcon);
    EXPECT_EQ(container->GetMinSize().cx, 6 + icon);
    // Disabled: icon 139 and its width, whatever the title's own icon.
    empty->SetDisabled(true);
    EXPECT_EQ(empty->ShownIcon(), kDisabledIcon);
    EXPECT_EQ(empty->GetMinSize().cx, 6 + icon);
}

TEST_F(ModuleTitleTest, DisablingTheModuleShowsIcon139AtTheRightAndEnablingHidesIt) {
    CUG* m = AddPanelModule("Osc", {0, 0, 5, 5});
    OpenView(200, 100);
    CUGWndTitle* title = TitleOf(m);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->ShownIcon(), 0);
    m->ToggleDisabled();
    EXPECT_TRUE(title->IsDisabledStyle());
    // Drawn at the right end of the title, top row.
    const Rect r = title->GetRect();
    // The canvas has the title's own size, so the icon's left edge is at r.Width() - 16: in a
    // title 60 wide it covers x 44 to 59.
    platform::Canvas canvas(r.Width(), r.Height());
    title->Paint(canvas);
    const platform::Picture* icon = GetModuleIcon(kDisabledIcon);
    int matching = 0;
    // Rows stop at the title's height, which may be less than 16. Only fully opaque icon pixels
    // are compared, since others would let the background through.
    for (int y = 0; y < 16 && y < r.Height(); ++y)
        for (int x = 0; x < 16; ++x)
            if ((icon->GetPixel(x, y) >> 24) == 0xFF)
                matching += canvas.GetPixel(r.Width() - 16 + x, y) == platform::Rgb(0xD0, 0x20, 0x20);
    EXPECT_GT(matching, 20);
    m->ToggleDisabled();
    EXPECT_FALSE(title->IsDisabledStyle());
    EXPECT_EQ(title->ShownIcon(), 0);
}

TEST_F(ModuleTitleTest, ThePanelIgnoresSelectionAndTheStructureViewFollowsIt) {
    CUG* m = AddPanelModule("Osc", {0, 0, 5, 5});
    OpenView(200, 100);
    CUGWndTitle* panel_title = TitleOf(m);
    ASSERT_NE(panel_title, nullptr);
    // Compared with its own earlier value, so the check needs no fixed panel colour.
    const platform::COLORREF before = panel_title->GetTextColour();
    m->SetSelected(true, true);
    EXPECT_EQ(panel_title->GetTextColour(), before);

    // A title in a structure frame.
    Ctl_Wnd frame(*m, VIEW_STRUCTURE);
    frame.Open();
    auto* structure_title = dynamic_cast<CUGWndTitle*>(Rows(&frame).front());
    ASSERT_NE(structure_title, nullptr);
    // The module was selected before this frame opened, so the title must pick up the state on
    // opening; the deselection below tests a live title.
    EXPECT_EQ(structure_title->GetBackColour(), platform::GetSysColor(platform::COLOR_ACTIVECAPTION));
    EXPECT_EQ(structure_title->GetTextColour(), platform::GetSysColor(platform::COLOR_CAPTIONTEXT));
    m->SetSelected(false, false);
    EXPECT_EQ(structure_title->GetBackColour(), platform::GetSysColor(platform::COLOR_INACTIVECAPTION));
    EXPECT_EQ(structure_title->GetTextColour(), platform::GetSysColor(platform::COLOR_INACTIVECAPTIONTEXT));
}

TEST_F(ModuleTitleTest, ShowTitleOnPanelOffGivesTheBlankTitle) {
    Ctl_Slider* shown = AddSlider("Shown", {0, 0, 5, 5});
    Ctl_Slider* hidden = AddSlider("Hidden", {100, 0, 105, 5});
    // Set before the view opens, so the title is built with the setting already off.
    hidden->FindPlugByName("Show Title On Panel")->SetValueText("0");
    OpenView(200, 100);
    EXPECT_EQ(TitleOf(shown)->GetText(), "Shown");
    CUGWndTitle* blank = TitleOf(hidden);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetText(), "   ");
    // It observes nothing: a rename leaves it blank.
    hidden->SetName("Renamed");
    EXPECT_EQ(TitleOf(hidden)->GetText(), "   ");
}

}  // namespace
}  // namespace kv::test
