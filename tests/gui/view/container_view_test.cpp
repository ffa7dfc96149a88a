// The container view: rubber bands while editing, the container's child
// notifications, and how the container fills views through the seams.
#include <gtest/gtest.h>

#include "document/file/stored_skin.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "gui/skins/skin_seams.h"
#include "gui/view/scroll_decorator.h"
#include "gui/view/view_window.h"
#include "platform/canvas/system_metrics.h"
#include "platform/canvas/canvas.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

class ContainerView : public ViewFixture {};

TEST_F(ContainerView, ARubberBandSelectsChildrenWhollyInsideItsRightEdgeExcluded) {
    CUG* a = AddPanelModule("A", {10, 10, 20, 20});
    CUG* b = AddPanelModule("B", {60, 10, 70, 20});
    document.m_edit_allowed = true;  // the layout-editing flag
    OpenView(200, 100);
    // A module's frame takes its content's size (its title) at its place.
    const Rect ra = Content()->FindChildOf(a)->GetRect();
    const Rect rb = Content()->FindChildOf(b)->GetRect();
    ASSERT_EQ(ra.left, 10);
    ASSERT_LT(ra.right, rb.left);
    struct Case {
        Rect band;
        bool a, b;
    };
    const Case cases[] = {
        {{5, 5, 9, 15}, false, false},    // 4 x 10: too narrow, selects nothing
        {{5, 5, 10, 10}, false, false},   // 5 x 5 holding nothing whole
        {{5, 5, ra.right + 1, ra.bottom + 1}, true, false},
        {{5, 5, rb.right, rb.bottom + 1}, true, false},    // b's right edge on the band's right edge
        {{5, 5, rb.right + 1, rb.bottom + 1}, true, true},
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

// While editing, the band shows on the screen as an inverted halftone
// frame from the press to the pointer; each move erases the old frame, and
// the release leaves the screen as it was.
TEST_F(ContainerView, TheRubberBandShowsWhileDraggedAndIsErasedAfter) {
    AddPanelModule("A", {10, 10, 20, 20});
    document.m_edit_allowed = true;
    OpenView(200, 100);
    auto screen = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) pixels.push_back(Server().Pixel(ViewHandle(), x, y));
        return pixels;
    };
    // The pixels that differ from `before`, as points.
    auto changed = [&](const std::vector<uint32_t>& before) {
        std::vector<platform::Point> out;
        const std::vector<uint32_t> now = screen();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (now[size_t(y) * 200 + size_t(x)] != before[size_t(y) * 200 + size_t(x)]) out.push_back({x, y});
        return out;
    };
    auto on_frame = [](platform::Point p, const Rect& r) {
        const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
        return inside && (p.x == r.left || p.x == r.right - 1 || p.y == r.top || p.y == r.bottom - 1);
    };
    const std::vector<uint32_t> before = screen();
    Inject(platform::BackendEvent::kButtonDown, {30, 25});
    system->Pump();
    // The press selected the container, which marks every module's frame
    // as selected; the band alone is what this test looks at.
    root->SetSelected(false, false);
    system->Pump();
    Inject(platform::BackendEvent::kMotion, {90, 70});
    system->Pump();
    const Rect first{30, 25, 90, 70};
    std::vector<platform::Point> shown = changed(before);
    EXPECT_GT(shown.size(), 100u);  // a halftone: every other pixel of the ring
    for (platform::Point p : shown) EXPECT_TRUE(on_frame(p, first)) << p.x << "," << p.y;
    // Smaller: the old frame's right and bottom edges are erased.
    Inject(platform::BackendEvent::kMotion, {60, 50});
    system->Pump();
    const Rect second{30, 25, 60, 50};
    shown = changed(before);
    EXPECT_GT(shown.size(), 40u);
    for (platform::Point p : shown) EXPECT_TRUE(on_frame(p, second)) << p.x << "," << p.y;
    // A full repaint shows the band the same way.
    view->GetViewWindow()->Invalidate(Rect{0, 0, 200, 100}, true);
    system->Pump();
    EXPECT_EQ(changed(before), shown);
    Inject(platform::BackendEvent::kButtonUp, {60, 50});
    system->Pump();
    EXPECT_TRUE(changed(before).empty());
    EXPECT_FALSE(view->DragRect().has_value());
}

// Without a server the panel's picture is what a server would show: the
// view's window and, over it, the scrolling frame's own window with the
// modules it shows.
TEST_F(ContainerView, ThePictureOfAViewHoldsItsChildWindows) {
    AddPanelModule("A", {10, 10, 40, 40});
    CKorvaneViewBase target;
    target.SetViewKind(VIEW_PANEL);
    target.SetRect(Rect{0, 0, 160, 120});
    target.SetDocObject(root.get());
    ASSERT_TRUE(target.Create(*system));
    auto* frame = dynamic_cast<ScrollDecorator*>(target.GetContent());
    ASSERT_NE(frame, nullptr);
    frame->SetRect(Rect{20, 10, 140, 100});  // leaves some of the view's own window showing
    target.GetViewWindow()->Invalidate(Rect{0, 0, 160, 120}, true);
    system->Pump();
    auto* frame_window = dynamic_cast<ViewWindow*>(frame->Window());
    ASSERT_NE(frame_window, nullptr);
    const platform::WindowHandle view_handle = target.GetViewWindow()->Handle();
    const platform::Picture picture = Server().Composite(view_handle);
    ASSERT_EQ(picture.Width(), 160);
    ASSERT_EQ(picture.Height(), 120);
    long differing = 0, from_frame = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const bool in_frame = x >= 20 && x < 140 && y >= 10 && y < 100;
            const uint32_t expected =
                in_frame ? Server().Pixel(frame_window->Handle(), x - 20, y - 10) : Server().Pixel(view_handle, x, y);
            differing += (picture.GetPixel(x, y) & 0xFFFFFF) != expected;
            from_frame += in_frame && expected != Server().Pixel(view_handle, x, y);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(from_frame, 0);  // the frame's window is not what lies under it
    // The frame's window background where no module is.
    const uint32_t window_colour = platform::GetSysColor(platform::COLOR_WINDOW);
    EXPECT_EQ(picture.GetPixel(20 + 100, 10 + 70) & 0xFFFFFF,
              ((window_colour & 0xFF) << 16) | (window_colour & 0xFF00) | ((window_colour >> 16) & 0xFF));
    target.Close();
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
    // Pulled left, so that 20 px of its width lie inside the 200 px view
    // (the frame keeps its content's size).
    const Rect r = frame->GetRect();
    EXPECT_EQ(r.left, 180);
    EXPECT_EQ(r.top, 10);
    EXPECT_GE(r.Width(), 20);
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

// Two skins of a list of the test's own, each with a 2 x 2 background of
// one colour, handed to the containers while the test runs.
class TwoBackgrounds : public SkinProvider {
public:
    TwoBackgrounds() {
        m_list.AddStoredSkins({Skin("default", 0xFF0000), Skin("blue", 0x0000FF)});
        SetSkinProvider(this);
    }
    ~TwoBackgrounds() override { InstallSkinSeams(); }
    SkinInfo* FindSkin(const std::string& name) override { return m_list.FindSkin(name); }
    std::string GetSkinName(const SkinInfo* skin) override { return skin->GetName(); }
    int GetSkinCount() override { return m_list.GetSkinCount(); }
    SkinInfo* GetSkinAt(int index) override { return m_list.GetSkinAt(index); }
    int GetSkinIndex(const SkinInfo* skin) override { return m_list.GetSkinIndex(skin); }

private:
    static std::shared_ptr<const stored_skin> Skin(const char* name, uint32_t rgb) {
        auto skin = std::make_shared<stored_skin>();
        skin->m_name = name;
        auto p = std::make_shared<stored_picture>();
        p->m_name = "background";
        p->m_width = p->m_height = 2;
        p->m_had_pixels = true;
        p->m_pixels.assign(4, SkinPixelWord(rgb, 0));
        p->m_frame_width = p->m_frame_height = 2;
        skin->m_pictures.push_back(p);
        return skin;
    }
    SkinList m_list;
};

TEST_F(ContainerView, ASkinChangeTakesTheNewSkinsBackgroundAndRedraws) {
    TwoBackgrounds skins;
    root->SetSkinByName("default");
    OpenView(20, 10);
    ASSERT_TRUE(Content()->Background());
    platform::Canvas before(20, 10);
    Content()->Paint(before);
    EXPECT_EQ(before.Target().GetPixel(19, 9) & 0xFFFFFF, 0xFF0000u);
    root->SetSkinByName("blue");
    ASSERT_TRUE(Content()->Background());
    EXPECT_EQ(Content()->Background(), skins.FindSkin("blue")->GetImage("background", 0));
    platform::Canvas after(20, 10);
    Content()->Paint(after);
    EXPECT_EQ(after.Target().GetPixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(after.Target().GetPixel(19, 9) & 0xFFFFFF, 0x0000FFu);
    view.reset();
}

}  // namespace
}  // namespace kv::test
