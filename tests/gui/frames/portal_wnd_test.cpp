// Sub panels: another container's panel inside the portal's rectangle, in
// a scrolling frame that follows "Scroll Bars"; nothing (hatched while
// editing) without a target; the content goes at once with the target.
#include <gtest/gtest.h>

#include "document/containers/control_ob.h"
#include "document/containers/panel_objects.h"
#include "gui/frames/portal_wnd.h"
#include "gui/skins/skin_info.h"
#include "gui/view/scroll_decorator.h"
#include "gui/window_widgets/my_button.h"
#include "tests/gui/frames/frames_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

class SubPanel : public FramesFixture {
protected:
    void SetUp() override {
        FramesFixture::SetUp();
        sub = NewContainer(types);
        root->AddChild(sub);
        sub->SetName("Sub");
        inner = AddModuleOfType(sub, types.source, "Inner");
        inner->SetRect(VIEW_STRUCTURE, kv::Rect{5, 5, 20, 20});
        portal = static_cast<CPortal*>(FindBuiltInType("Sub Panel")->CreateDocObject());
        ASSERT_NE(portal, nullptr);
        root->AddChild(portal);
        portal->SetRect(VIEW_PANEL, kv::Rect{10, 10, 210, 110});
    }
    CPortalWnd* Visual() { return dynamic_cast<CPortalWnd*>(Content()->FindChildOf(portal)); }

    CContainer* sub = nullptr;
    CUG* inner = nullptr;
    CPortal* portal = nullptr;
};

TEST_F(SubPanel, ATargetsPanelFillsTheRectInsetBy4InAScrollingFrame) {
    portal->SetChoice(1);
    ASSERT_EQ(portal->GetTargetName(), "Sub");
    OpenView(300, 200);
    CPortalWnd* visual = Visual();
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->GetRect(), (Rect{10, 10, 210, 110}));
    EXPECT_EQ(visual->GetTarget(), sub);
    auto* frame = dynamic_cast<ScrollDecorator*>(visual->GetContent());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetRect(), (Rect{4, 4, 196, 96}));
    // The sub container's own panel, with its module framed.
    auto* view = dynamic_cast<CMyView*>(frame->GetChild());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetContainer(), sub);
    EXPECT_NE(view->FindChildOf(inner), nullptr);
    // Resizing refits the frame.
    visual->SetRect(Rect{10, 10, 110, 60});
    EXPECT_EQ(frame->GetRect(), (Rect{4, 4, 96, 46}));
    EXPECT_EQ(portal->GetRect(VIEW_PANEL), (kv::Rect{10, 10, 110, 60}));
}

TEST_F(SubPanel, ScrollBarsSetTheFramesModeAndOldDocumentsThreeActsAsAuto) {
    portal->SetChoice(1);
    for (int mode : {0, 1, 2, 3}) {
        portal->SetScrollBars(mode);
        OpenView(300, 200);
        auto* frame = dynamic_cast<ScrollDecorator*>(Visual()->GetContent());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetMode(), mode);
        // Only "None" (1) shows no bars while unscrolled; the frame is the
        // sub panel's full size either way.
        EXPECT_EQ(frame->GetRect().Width(), 192);
        view.reset();
    }
}

TEST_F(SubPanel, WithoutATargetNothingShowsHatchedWhileEditing) {
    const platform::COLORREF hatch = platform::Rgb(0x64, 0x64, 0x64);
    for (bool editing : {false, true}) {
        document.m_edit_allowed = editing;
        OpenView(300, 200);
        CPortalWnd* visual = Visual();
        ASSERT_NE(visual, nullptr);
        EXPECT_EQ(visual->GetContent(), nullptr);
        platform::Canvas canvas(200, 100);
        canvas.FillSolidRect(Rect{0, 0, 200, 100}, platform::Rgb(255, 255, 255));
        visual->Paint(canvas);
        int grey = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) grey += canvas.GetPixel(x, y) == hatch;
        if (editing) {
            EXPECT_GT(grey, 500);
            EXPECT_NE(canvas.GetPixel(1, 1), hatch);  // inside the 3 px inset only
        } else {
            EXPECT_EQ(grey, 0);
        }
        view.reset();
    }
}

TEST_F(SubPanel, RemovingTheTargetOrThePortalDropsTheContentAtOnce) {
    portal->SetChoice(1);
    OpenView(300, 200);
    CPortalWnd* visual = Visual();
    ASSERT_NE(visual->GetContent(), nullptr);
    sub->Delete();  // the container tells its observers, the portal's visual among them
    EXPECT_EQ(visual->GetContent(), nullptr);
    EXPECT_EQ(visual->GetTarget(), nullptr);
    system->Pump();  // repaints without the content
}

TEST_F(SubPanel, TheTargetContainersOwnSkinDrawsItsContent) {
    SkinInfo own(nullptr, "own");
    sub->SetSkin(&own);
    portal->SetChoice(1);
    OpenView(300, 200);
    EXPECT_EQ(Visual()->GetSkin(), &own);
    sub->SetSkin(nullptr);
}

// A control with a window of its own (a free button) below the visible part
// of the sub panel: scrolling moves its window with the painted content,
// so it shows, and takes presses, where the content puts it.
TEST_F(SubPanel, ScrollingMovesTheContentsOwnWindowsWithIt) {
    auto* free_button = new control_ob;
    free_button->SetObjectType(1);
    free_button->SetStoredRect(kv::Rect{10, 200, 30, 215});
    sub->AddChild(free_button);
    portal->SetChoice(1);
    OpenView(300, 200);
    auto* frame = dynamic_cast<ScrollDecorator*>(Visual()->GetContent());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->HasVerticalBar());
    CMyButton* button = nullptr;
    std::vector<CVisualOb*> pending{frame};
    while (!pending.empty() && button == nullptr) {
        CVisualOb* v = pending.back();
        pending.pop_back();
        button = dynamic_cast<CMyButton*>(v);
        std::unique_ptr<it_visual_ob> it(v->CreateChildIterator());
        for (it->First(); !it->IsDone(); it->Next()) pending.push_back(it->CurrentItem());
    }
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetWindow(), nullptr);
    // Where the window is, in the frame window's client coordinates.
    auto placed = [&] {
        const platform::Point frame_origin = frame->Window()->ScreenOrigin();
        const platform::Point origin = button->GetWindow()->ScreenOrigin();
        return platform::Point{origin.x - frame_origin.x, origin.y - frame_origin.y};
    };
    const platform::Point unscrolled = placed();
    EXPECT_EQ(unscrolled, (platform::Point{button->GetRectInHost().left, button->GetRectInHost().top}));
    for (const platform::Point scroll : {platform::Point{0, 150}, platform::Point{0, 40}, platform::Point{0, 0}}) {
        frame->SetScrollPos(scroll.x, scroll.y);
        system->Pump();
        EXPECT_EQ(placed(), (platform::Point{unscrolled.x - scroll.x, unscrolled.y - scroll.y})) << scroll.y;
        EXPECT_EQ(placed(), (platform::Point{button->GetRectInHost().left, button->GetRectInHost().top}));
    }
}

}  // namespace
}  // namespace kv::test
