// The scrolling frame: bar ranges from the content, bar presses, modes, wheel,
// auto-scroll while a drag is held near an edge, and the space bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/containers/panel_objects.h"
#include "gui/view/scroll_decorator.h"
#include "platform/canvas/system_metrics.h"
#include "tests/gui/view/view_fixture.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv::test {
namespace {

using platform::Point;
using platform::Rect;

// A root holding one frame around a box holding one child at a place.
struct Frame {
    explicit Frame(int width, int height, Rect child_rect, int mode = 0) : root(400, 300) {
        frame = new ScrollDecorator;
        frame->SetMode(mode);
        content = new TestBox({0, 0, 10, 10});
        content->min_size = {3000, 3000};
        child = new TestBox(child_rect);
        content->AddOwnedChild(child, false);
        frame->SetChild(content);
        root.AddOwnedChild(frame, false);
        frame->SetRect(Rect{0, 0, width, height});
        root.OpenTree();
    }
    TestRoot root;
    ScrollDecorator* frame;
    TestBox* content;
    TestBox* child;
};

const int kBarW = platform::GetSystemMetrics(platform::SM_CXVSCROLL);
const int kBarH = platform::GetSystemMetrics(platform::SM_CYHSCROLL);

TEST(ScrollFrame, ContentWiderByAnExcessGivesThatRangeAndAQuarterPage) {
    // Visible width after the vertical bar, plus 150.
    Frame f(200, 100, Rect{0, 0, 200 - kBarW + 150, 500});
    ASSERT_TRUE(f.frame->HasHorizontalBar());
    ASSERT_TRUE(f.frame->HasVerticalBar());
    EXPECT_EQ(f.frame->HorizontalBar().min, 0);
    EXPECT_EQ(f.frame->HorizontalBar().max, 187);
    EXPECT_EQ(f.frame->HorizontalBar().page, 37);
    EXPECT_EQ(f.frame->HorizontalBar().Limit(), 151);
}

TEST(ScrollFrame, ContentWiderByLessThanABarWidthReservesNoBarHeight) {
    Frame f(200, 100, Rect{0, 0, 200 + kBarW - 1, 50});
    EXPECT_FALSE(f.frame->HasHorizontalBar());
    EXPECT_EQ(f.frame->VisibleRect().Height(), 100);
}

// Presses on a bar page towards the press and stop with the thumb under
// the pointer: presses on the bar's last pixel reach the end and stay
// there, and a press on the thumb never moves the content.
TEST(ScrollFrame, BarPressesPageTowardsThePressAndStopAtTheThumb) {
    Frame f(200, 100, Rect{0, 0, 800, 600});
    ASSERT_TRUE(f.frame->HasVerticalBar());
    ASSERT_TRUE(f.frame->HasHorizontalBar());
    const Rect visible = f.frame->VisibleRect();
    struct Case {
        bool vertical;
        int along;  // where along the track the press lands
    };
    for (const Case c : {Case{true, visible.bottom - 1}, Case{false, visible.right - 1}}) {
        SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
        const ScrollRange& bar = c.vertical ? f.frame->VerticalBar() : f.frame->HorizontalBar();
        const Point near_end = c.vertical ? Point{visible.right + 2, c.along} : Point{c.along, visible.bottom + 2};
        std::vector<int> positions;
        for (int press = 0; press < 12; ++press) {
            f.frame->OnViewButtonDown(1, near_end, 0);
            f.frame->OnViewButtonUp(1, near_end, 0);
            positions.push_back(bar.pos);
        }
        const int step = bar.page - 1;
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(positions[i], std::min(int(i + 1) * step, bar.Limit())) << i;
        // On the thumb (now at the end): nothing; before it: a page back.
        const Point on_thumb =
            c.vertical ? Point{visible.right + 2, visible.bottom - 4} : Point{visible.right - 4, visible.bottom + 2};
        f.frame->OnViewButtonDown(1, on_thumb, 0);
        EXPECT_EQ(bar.pos, bar.Limit());
        const Point start = c.vertical ? Point{visible.right + 2, 1} : Point{1, visible.bottom + 2};
        f.frame->OnViewButtonDown(1, start, 0);
        EXPECT_EQ(bar.pos, bar.Limit() - step);
    }
}

TEST(ScrollFrame, ModesZeroTwoAndThreeMeasureTheContentAndModeOneDoesNot) {
    for (int mode : {0, 2, 3}) {
        Frame f(200, 100, Rect{0, 0, 600, 400}, mode);
        EXPECT_TRUE(f.frame->HasHorizontalBar()) << mode;
        EXPECT_TRUE(f.frame->HasVerticalBar()) << mode;
        EXPECT_EQ(f.frame->VerticalBar().max, 400 - (100 - kBarH) + (400 - (100 - kBarH)) / 4) << mode;
    }
    Frame none(200, 100, Rect{0, 0, 600, 400}, 1);
    EXPECT_FALSE(none.frame->HasHorizontalBar());
    EXPECT_FALSE(none.frame->HasVerticalBar());
    // Once scrolled elsewhere the content is measured again (its minimum size).
    none.frame->SetScrollPos(0, 5);
    none.frame->SetupScrollBars();
    EXPECT_TRUE(none.frame->HasVerticalBar());
}

TEST(ScrollFrame, TheWheelScrollsAPixelPerUnitNeverAboveTopStoppingAPixelShort) {
    Frame f(200, 100, Rect{0, 0, 150, 1000});
    f.frame->OnViewWheel(120, {10, 10}, 0);  // one notch up at the top
    EXPECT_EQ(f.frame->GetScrollPos().y, 0);
    f.frame->OnViewWheel(-120, {10, 10}, 0);
    EXPECT_EQ(f.frame->GetScrollPos().y, 120);
    f.frame->OnViewWheel(120, {10, 10}, 0);
    EXPECT_EQ(f.frame->GetScrollPos().y, 0);
    const int limit = f.frame->VerticalBar().Limit();
    for (int i = 0; i < 100; ++i) f.frame->OnViewWheel(-120, {10, 10}, 0);
    EXPECT_EQ(f.frame->GetScrollPos().y, limit - 1);
}

TEST(ScrollFrame, AHeldDragNearTheLeftEdgeScrolls10PxPerTickToZero) {
    Frame f(200, 100, Rect{0, 0, 1000, 1000});
    f.root.editable = true;
    f.frame->SetScrollPos(25, 0);
    f.child->doc = nullptr;
    f.frame->OnViewButtonDown(1, {5, 50}, 0);
    EXPECT_TRUE(f.frame->TimerRunning());
    f.root.state.capture = f.child;  // the drag holds the mouse
    int positions[4];
    for (int& p : positions) {
        f.frame->OnViewTimer(ScrollDecorator::kTimerId);
        f.frame->AutoScroll({0, 0});
        p = f.frame->GetScrollPos().x;
    }
    EXPECT_EQ(positions[0], 15);
    EXPECT_EQ(positions[1], 5);
    EXPECT_EQ(positions[2], 0);
    EXPECT_EQ(positions[3], 0);
    // Without a tick since the last step nothing scrolls.
    f.frame->SetScrollPos(25, 0);
    EXPECT_EQ(f.frame->AutoScroll({0, 0}), (Point{0, 0}));
    f.frame->OnViewButtonUp(1, {5, 50}, 0);
    EXPECT_FALSE(f.frame->TimerRunning());
}

TEST(ScrollFrame, APressOnANoAutoscrollVisualStartsNoTimer) {
    Frame f(200, 100, Rect{0, 0, 100, 50});
    f.root.editable = true;
    f.child->SetFlags(VOF_NO_AUTOSCROLL, true);
    f.frame->OnViewButtonDown(1, {5, 5}, 0);
    EXPECT_FALSE(f.frame->TimerRunning());
    f.frame->OnViewButtonDown(1, {150, 80}, 0);  // the content box, without the flag
    EXPECT_TRUE(f.frame->TimerRunning());
}

// Inside a sub-panel's visual the frame takes the sub-panel's "Scroll
// Bars" choice as its mode when its minimum size is asked; elsewhere it
// keeps the mode it was given.
TEST(ScrollFrame, TheMinimumSizeTakesTheModeOfTheNearestSubPanel) {
    CPortal outer, inner;
    outer.SetScrollBars(2);
    inner.SetScrollBars(1);
    TestRoot root(400, 300);
    auto* outer_visual = new TestBox({0, 0, 300, 200});
    outer_visual->doc = &outer;
    auto* inner_visual = new TestBox({0, 0, 200, 100});
    inner_visual->doc = &inner;
    auto* between = new TestBox({0, 0, 200, 100});  // shows no sub-panel
    root.AddOwnedChild(outer_visual, false);
    outer_visual->AddOwnedChild(inner_visual, false);
    inner_visual->AddOwnedChild(between, false);
    auto* frame = new ScrollDecorator;
    frame->SetMode(0);
    between->AddOwnedChild(frame, false);
    EXPECT_EQ(frame->GetMinSize(), (platform::Size{kBarW, kBarH}));
    EXPECT_EQ(frame->GetMode(), 1);  // the nearest sub-panel's, not the outer one's
    inner.SetScrollBars(0);
    frame->GetMinSize();
    EXPECT_EQ(frame->GetMode(), 0);

    auto* alone = new ScrollDecorator;
    alone->SetMode(3);
    root.AddOwnedChild(alone, false);
    alone->GetMinSize();
    EXPECT_EQ(alone->GetMode(), 3);
}

class ScrollFrameSound : public ViewFixture {};

TEST_F(ScrollFrameSound, SpaceTogglesTheSoundAndNeverReachesTheFocusedControl) {
    struct CharBox : TestBox {
        using TestBox::TestBox;
        void DoChar(int c, int, unsigned) override { chars.push_back(c); }
        std::vector<int> chars;
    };
    Frame f(200, 100, Rect{0, 0, 50, 50});
    f.content->doc = root.get();  // the frame finds the application through its content
    auto* box = new CharBox({0, 0, 20, 20});
    f.child->AddOwnedChild(box, false);
    f.root.state.focus = box;
    f.frame->OnViewChar(platform::KeyEvent{0, ' '});
    EXPECT_EQ(app.m_calls, (std::vector<std::string>{"start"}));
    f.frame->OnViewChar(platform::KeyEvent{0, ' '});
    EXPECT_EQ(app.m_calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_TRUE(box->chars.empty());
    f.frame->OnViewChar(platform::KeyEvent{0, 'x'});
    EXPECT_EQ(box->chars, (std::vector<int>{'x'}));
}

}  // namespace
}  // namespace kv::test
