// The tab box on the plug-in's panel: the strip and its switching, which
// objects it takes off the panel and shows, drops into and out of it in
// edit mode, and what deleting it or one of its objects leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/containers/panel_objects.h"
#include "gui/panel_objects/tab_box_wnd.h"
#include "platform/canvas/canvas.h"
#include "tests/gui/panel_objects/probe_widgets.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

CVisualOb* FrameOf(CVisualOb* parent, CDocOb* object) {
    for (CVisualOb* child : ChildrenOf(parent))
        if (child->GetDocOb() == object) return child;
    return nullptr;
}

struct DrawnTextSummary {
    std::string text;
    int x;
    platform::COLORREF colour;
    bool operator==(const DrawnTextSummary&) const = default;
};

class TabBox : public ViewFixture {
protected:
    // A slider (a control keeps its own panel place) at a place on the panel.
    CUG* AddPanelControl(const std::string& name, const Rect& r) {
        auto* slider = root->AddChild(static_cast<CUG*>(FindBuiltInType("Slider")->CreateDocObject()));
        slider->SetName(name);
        slider->SetRect(VIEW_PANEL, kv::Rect{r.left, r.top, r.right, r.bottom});
        return slider;
    }
    // A box at (50, 40) with three tabs; a control on each tab and one on
    // the panel, each at a place inside the box.
    void Build(const char* tabs = "ONE,TWO,THREE") {
        box = root->AddChild(new CTabBox);
        box->SetRect(VIEW_PANEL, kv::Rect{50, 40, 250, 190});
        box->SetTabList(tabs);
        for (int i = 0; i < 3; ++i) {
            modules[i] = AddPanelControl("M" + std::to_string(i), {10 + 30 * i, 30, 30 + 30 * i, 50});
            box->AddTag(modules[i], i);
        }
        loose = AddPanelControl("Loose", {60, 100, 80, 120});
    }
    CTabBoxWnd* Window() {
        for (CVisualOb* child : ChildrenOf(Content()))
            if (auto* w = dynamic_cast<CTabBoxWnd*>(child)) return w;
        return nullptr;
    }
    // Which of the three modules' frames are open inside the box.
    std::vector<bool> Shown() {
        std::vector<bool> shown;
        for (CUG* m : modules) {
            CVisualOb* frame = FrameOf(Window(), m);
            shown.push_back(frame != nullptr && frame->IsOpen());
        }
        return shown;
    }
    std::vector<DrawnTextSummary> Strip();

    CTabBox* box = nullptr;
    CUG* modules[3] = {};
    CUG* loose = nullptr;
};

std::vector<DrawnTextSummary> TabBox::Strip() {
    platform::Canvas dc(200, 150);
    Window()->Paint(dc);
    std::vector<DrawnTextSummary> out;
    for (const auto& t : dc.DrawnTexts()) {
        EXPECT_EQ(t.position.y, 1) << t.text;
        out.push_back({t.text, t.position.x, t.colour});
    }
    return out;
}

constexpr platform::COLORREF kWhite = CTabBoxWnd::kCurrentTabColour;
constexpr platform::COLORREF kGreen = CTabBoxWnd::kOtherTabColour;

TEST_F(TabBox, ANewPanelShowsTabZeroAndTheStripSwitchesTabs) {
    Build();
    OpenView(400, 300);
    CTabBoxWnd* w = Window();
    ASSERT_NE(w, nullptr);
    // The tagged modules' frames moved from the panel into the box.
    for (CUG* m : modules) EXPECT_EQ(FrameOf(Content(), m), nullptr);
    EXPECT_NE(FrameOf(Content(), loose), nullptr);
    EXPECT_EQ(w->GetCurrentTab(), 0);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));

    const std::vector<CTabBox::tab_info>& tabs = box->GetTabs();
    ASSERT_EQ(tabs.size(), 3u);
    const int w0 = tabs[0].width, w1 = tabs[1].width;
    EXPECT_EQ(Strip(), (std::vector<DrawnTextSummary>{
                           {"ONE", 0, kWhite}, {"TWO", w0, kGreen}, {"THREE", w0 + w1, kGreen}}));

    struct Case {
        int x, y;
        int tab;
    };
    const Case cases[] = {
        {w0 + 2, 20, 0},        // below the strip: never switches
        {w0 + 2, 19, 1},
        {w0, 5, 0},             // the boundary belongs to the left tab
        {w0 + 1, 5, 1},
        {w0 + w1 + 3, 0, 2},
        {w0 + w1 + tabs[2].width + 5, 5, 2},  // past the last tab: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        w->DoLButtonDown(0, c.x, c.y);
        w->ReleaseMouse();
        EXPECT_EQ(w->GetCurrentTab(), c.tab);
        std::vector<bool> expected(3, false);
        expected[static_cast<size_t>(c.tab)] = true;
        EXPECT_EQ(Shown(), expected);
    }
    EXPECT_EQ(Strip()[2].colour, kWhite);
    EXPECT_EQ(Strip()[0].colour, kGreen);
}

TEST_F(TabBox, OneTabNameMovesEveryObjectToIt) {
    Build();
    box->SetTabList("ALL");
    ASSERT_EQ(box->GetTabs().size(), 1u);
    for (const CTabBox::tagedDocObject& tag : box->GetTags()) EXPECT_EQ(tag.tab, 0);
    OpenView(400, 300);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true}));
}

TEST_F(TabBox, ReopenedWithoutARebuildItShowsNoneUntilATabIsClicked) {
    Build();
    OpenView(400, 300);
    for (int round = 0; round < 2; ++round) {  // twice: nothing may leak
        CTabBoxWnd* w = Window();
        w->Close();
        w->Open();
        EXPECT_EQ(w->GetCurrentTab(), -1);
        EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));
        for (const DrawnTextSummary& t : Strip()) EXPECT_EQ(t.colour, kGreen) << t.text;
        // Nothing of the box's hides behind its closed children: a point on
        // the first module hits the box itself, and nothing is drawn there.
        EXPECT_EQ(Content()->FindVisualAt({50 + 15, 40 + 35}), w);
        platform::Canvas dc(400, 300);
        Content()->Draw(dc);
        EXPECT_TRUE(ChildrenOf(w).empty());
        w->SelectTab(1);
        EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
        EXPECT_EQ(ChildrenOf(w).size(), 1u);
    }
}

TEST_F(TabBox, DropsTakeInWhollyInsideObjectsAndDragsOutReturnThem) {
    Build();
    document.m_edit_allowed = true;
    OpenView(400, 300);
    CTabBoxWnd* w = Window();
    w->SelectTab(1);
    // One wholly inside, one with a corner out.
    CUG* outside = AddPanelControl("Out", {240, 180, 260, 200});
    CVisualOb* inside_frame = FrameOf(Content(), loose);
    CVisualOb* outside_frame = FrameOf(Content(), outside);
    ASSERT_NE(outside_frame, nullptr);
    loose->SetSelected(true, false);
    outside->SetSelected(true, false);
    w->AcceptDrop(Content());
    EXPECT_EQ(FrameOf(w, loose), inside_frame);
    EXPECT_EQ(inside_frame->GetRect().left, 10);  // into the box's coordinates
    EXPECT_EQ(inside_frame->GetRect().top, 60);
    EXPECT_TRUE(inside_frame->IsOpen());
    ASSERT_NE(box->FindTag(loose), nullptr);
    EXPECT_EQ(box->FindTag(loose)->tab, 1);
    EXPECT_EQ(FrameOf(Content(), outside), outside_frame);
    EXPECT_EQ(box->FindTag(outside), nullptr);

    // Dragged out: a point inside keeps it, one outside lets it go.
    w->DropAt({100, 100});
    EXPECT_EQ(FrameOf(w, loose), inside_frame);
    w->DropAt({-5, 50});
    EXPECT_EQ(FrameOf(Content(), loose), inside_frame);
    EXPECT_EQ(inside_frame->GetRect().left, 60);
    EXPECT_EQ(inside_frame->GetRect().top, 100);
    EXPECT_EQ(box->FindTag(loose), nullptr);
    // The other tabs' objects stayed.
    w->SelectTab(0);
    EXPECT_NE(FrameOf(w, modules[0]), nullptr);
}

TEST_F(TabBox, DeletingTheBoxLeavesItsObjectsWhereTheyWereOnThePanel) {
    Build();
    OpenView(400, 300);
    std::vector<Rect> on_screen;
    CTabBoxWnd* w = Window();
    for (int i = 0; i < 3; ++i) {
        w->SelectTab(i);
        on_screen.push_back(FrameOf(w, modules[i])->GetRect().Offset(50, 40));
    }
    box->Delete();
    EXPECT_EQ(Window(), nullptr);
    for (int i = 0; i < 3; ++i) {
        CVisualOb* frame = FrameOf(Content(), modules[i]);
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_EQ(frame->GetRect(), on_screen[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(frame->IsOpen()) << i;
    }
}

TEST_F(TabBox, AnObjectDeletedFromTheContainerLeavesTheBox) {
    Build();
    OpenView(400, 300);
    modules[0]->Delete();
    EXPECT_TRUE(ChildrenOf(Window()).empty());
    Window()->SelectTab(1);
    EXPECT_EQ(ChildrenOf(Window()).size(), 1u);
    platform::Canvas dc(400, 300);
    Content()->Draw(dc);
}

}  // namespace
}  // namespace kv::test
