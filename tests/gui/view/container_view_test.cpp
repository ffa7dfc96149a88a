// The container view: rubber bands while editing, the container's child
// notifications, and how the container fills views through the seams.
#include <gtest/gtest.h>

#include "gui/view/scroll_decorator.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

class ContainerView : public ViewFixture {};

TEST_F(ContainerView, ARubberBandSelectsChildrenWhollyInsideItsRightEdgeExcluded) {
    CUG* a = AddPanelModule("A", {10, 10, 20, 20});
    CUG* b = AddPanelModule("B", {30, 10, 40, 20});
    document.m_edit_allowed = true;  // the layout-editing flag
    OpenView(200, 100);
    struct Case {
        Rect band;
        bool a, b;
    };
    const Case cases[] = {
        {{5, 5, 9, 15}, false, false},    // 4 x 10: too narrow, selects nothing
        {{5, 5, 10, 10}, false, false},   // 5 x 5 holding nothing whole
        {{5, 5, 25, 25}, true, false},
        {{5, 5, 40, 25}, true, false},    // b's right edge on the band's right edge
        {{5, 5, 41, 25}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.band.left << "," << c.band.top << " " << c.band.right << ","
                                        << c.band.bottom);
        a->SetSelected(true, false);  // a band that selects nothing also clears
        Inject(platform::BackendEvent::kButtonDown, {c.band.left, c.band.top});
        system->Pump();
        // The press selected the view's own object, the container, which
        // makes every child read as selected: the band looks at the children.
        root->SetSelected(false, false);
        Inject(platform::BackendEvent::kMotion, {c.band.right, c.band.bottom});
        Inject(platform::BackendEvent::kButtonUp, {c.band.right, c.band.bottom});
        system->Pump();
        if (c.band.Width() > 4 && c.band.Height() > 4) EXPECT_EQ(a->IsSelected(), c.a);
        EXPECT_EQ(b->IsSelected(), c.b);
        EXPECT_EQ(view->GetCaptureVisual(), nullptr);
    }
}

TEST_F(ContainerView, AnAddedChildGoesToTheBackAndIsPulledInside) {
    AddPanelModule("A", {10, 10, 40, 40});
    OpenView(200, 100);
    CUG* late = AddPanelModule("Late", Rect{195, 10, 225, 40});  // the container tells its views
    CVisualOb* frame = Content()->FindChildOf(late);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsOpen());
    std::unique_ptr<it_visual_ob> it(Content()->CreateChildIterator());
    it->Last();
    EXPECT_EQ(it->CurrentItem(), frame);
    // Pulled 15 px left, so that 20 px of its width lie inside the 200 px view.
    EXPECT_EQ(frame->GetRect(), (Rect{180, 10, 210, 40}));
}

TEST_F(ContainerView, ChildNotificationsRebuildOrDeleteOnlyThatChild) {
    CUG* a = AddPanelModule("A", {10, 10, 40, 40});
    CUG* b = AddPanelModule("B", {50, 10, 80, 40});
    OpenView(200, 100);
    CVisualOb* fa = Content()->FindChildOf(a);
    CVisualOb* fb = Content()->FindChildOf(b);
    root->Notify(NC_CHILD_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(a)));
    EXPECT_EQ(Content()->FindChildOf(a), fa);
    EXPECT_TRUE(fa->IsOpen());
    root->Notify(NC_CHILD_REMOVED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(a)));
    EXPECT_EQ(Content()->FindChildOf(a), nullptr);
    EXPECT_EQ(Content()->FindChildOf(b), fb);
}

TEST_F(ContainerView, AViewWithoutTheNoScrollFlagGetsAScrollingFrameAtTheStoredPosition) {
    AddPanelModule("A", {10, 10, 40, 40});
    root->SetScrollPosition(VIEW_PANEL, 7, 9);
    CKorvaneViewBase target;
    target.SetViewKind(VIEW_PANEL);
    target.SetRect(Rect{0, 0, 100, 80});
    target.SetDocObject(root.get());
    root->BuildView(&target);
    auto* frame = dynamic_cast<ScrollDecorator*>(target.GetContent());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMode(), 0);
    EXPECT_EQ(frame->GetScrollPos(), (platform::Point{7, 9}));
    auto* content = dynamic_cast<CMyView*>(frame->GetChild());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetContainer(), root.get());
}

TEST_F(ContainerView, TheGridFollowsTheApplicationAndEditingTheDocument) {
    OpenView(100, 80);
    EXPECT_FALSE(Content()->IsEditable());
    document.m_edit_allowed = true;
    EXPECT_TRUE(Content()->IsEditable());
    EXPECT_EQ(Content()->GetMinSize(), (platform::Size{3000, 3000}));
}

}  // namespace
}  // namespace kv::test
