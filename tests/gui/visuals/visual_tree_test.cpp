// Tree structure: hit testing, sibling order, ownership on close.
#include <gtest/gtest.h>

#include <vector>

#include "tests/gui/visuals/test_visuals.h"

namespace kv {
namespace {

using platform::Point;
using platform::Rect;
using test::TestBox;
using test::TestRoot;

std::vector<CVisualOb*> ChildList(CVisualOb* parent) {
    std::vector<CVisualOb*> out;
    std::unique_ptr<it_visual_ob> it(parent->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
    return out;
}

TEST(VisualTree, PointsFindTheDeepestVisualAndEdgesMiss) {
    TestRoot root(200, 100);
    auto* outer = new TestBox({10, 10, 60, 50});
    auto* inner = new TestBox({5, 5, 15, 15});
    root.AddOwnedChild(outer, false);
    outer->AddOwnedChild(inner, false);
    struct Case {
        Point p;
        CVisualOb* expected;
    } cases[] = {
        {{0, 0}, &root},       // over no child: the root
        {{10, 10}, outer},     // top-left corner is inside
        {{59, 49}, outer},     // last pixel
        {{60, 20}, &root},     // right edge misses
        {{20, 50}, &root},     // bottom edge misses
        {{15, 15}, inner},     // nested, converted to the child
        {{25, 20}, outer},     // inner's right edge (5 + 15 = 20 in outer)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root.FindVisualAt(c.p), c.expected) << c.p.x << "," << c.p.y;
    }
}

TEST(VisualTree, ChildrenOnlyGroupsAreHitThroughTheirChildren) {
    TestRoot root(200, 100);
    auto* group = new TestBox({0, 0, 100, 100});
    auto* item = new TestBox({10, 10, 20, 20});
    root.AddOwnedChild(group, false);
    group->AddOwnedChild(item, false);

    group->SetFlags(VOF_CHILDREN_ONLY, true);
    EXPECT_EQ(root.FindVisualAt({50, 50}), &root);  // a gap
    EXPECT_EQ(root.FindVisualAt({12, 12}), item);

    group->SetFlags(VOF_CHILDREN_ONLY, false);
    group->SetFlags(VOF_CHILDREN_WHEN_LOCKED, true);
    root.editable = false;
    EXPECT_EQ(root.FindVisualAt({50, 50}), &root);
    root.editable = true;
    EXPECT_EQ(root.FindVisualAt({50, 50}), group);
    EXPECT_EQ(root.FindVisualAt({12, 12}), item);
}

TEST(VisualTree, SortIntoParentOrdersByLayerOnlyWhenEditable) {
    TestRoot root(200, 100);
    auto* wire = new TestBox({0, 0, 50, 50}, 0xFF0000, 0);
    auto* control = new TestBox({0, 0, 50, 50}, 0x00FF00, 100);
    auto* other = new TestBox({0, 0, 50, 50}, 0x0000FF, 100);
    root.AddOwnedChild(control, false);
    root.AddOwnedChild(other, false);
    root.AddOwnedChild(wire, true);  // the wire first: drawn last, on top

    root.editable = false;
    root.SortIntoParent(wire);
    EXPECT_EQ(ChildList(&root), (std::vector<CVisualOb*>{wire, control, other}));

    root.editable = true;
    root.SortIntoParent(wire);
    EXPECT_EQ(ChildList(&root), (std::vector<CVisualOb*>{control, other, wire}));
    // Same layer: the re-sorted one goes in front of its equals.
    root.SortIntoParent(other);
    EXPECT_EQ(ChildList(&root), (std::vector<CVisualOb*>{other, control, wire}));
    EXPECT_EQ(root.FindVisualAt({5, 5}), other);

    // Drawn from the last child to the first: the first ends on top.
    root.OpenTree();
    root.PaintAll();
    EXPECT_EQ(root.Fake().screen.GetPixel(5, 5), 0x0000FFu);

    // A visual that is not a child is left alone.
    TestBox stranger;
    root.SortIntoParent(&stranger);
    EXPECT_EQ(ChildList(&root).size(), 3u);
}

TEST(VisualTree, CloseDeletesOnlyOwnedChildren) {
    TestRoot root(200, 100);
    TestBox kept({0, 0, 10, 10});
    auto* owned = new TestBox({20, 0, 30, 10});
    auto* grandchild = new TestBox({1, 1, 2, 2});
    kept.AddOwnedChild(grandchild, false);
    root.AddChild(&kept, false);
    root.AddOwnedChild(owned, false);
    root.OpenTree();
    EXPECT_TRUE(kept.IsOpen());
    EXPECT_TRUE(grandchild->IsOpen());

    const int before = TestBox::destroyed;
    root.Close();
    EXPECT_EQ(TestBox::destroyed, before + 2);  // owned and the kept one's owned child
    EXPECT_FALSE(kept.IsOpen());
    EXPECT_EQ(ChildList(&root), (std::vector<CVisualOb*>{&kept}));
    EXPECT_TRUE(ChildList(&kept).empty());
    root.RemoveChild(&kept);
    EXPECT_EQ(kept.GetParent(), nullptr);
}

TEST(VisualTree, DestroyedVisualUnlinksAndLeavesNoFocusBehind) {
    TestRoot root(200, 100);
    auto* box = new TestBox({0, 0, 10, 10});
    root.AddChild(box, false);
    box->SetFocus();
    root.state.key_sink = box;
    root.state.capture = box;
    root.state.menu_target = box;
    ASSERT_EQ(root.state.focus, box);
    delete box;
    EXPECT_TRUE(ChildList(&root).empty());
    EXPECT_EQ(root.state.focus, nullptr);
    EXPECT_EQ(root.state.key_sink, nullptr);
    EXPECT_EQ(root.state.capture, nullptr);
    EXPECT_EQ(root.state.menu_target, nullptr);
}

TEST(VisualTree, TooltipsComeFromTheVisualOrItsParent) {
    TestRoot root(200, 100);
    auto* parent = new TestBox({0, 0, 50, 50});
    auto* child = new TestBox({0, 0, 10, 10});
    root.AddOwnedChild(parent, false);
    parent->AddOwnedChild(child, false);
    parent->tooltip = "Cutoff";
    EXPECT_EQ(child->GetTooltipText(), "");
    child->SetFlags(VOF_PARENT_TOOLTIP, true);
    EXPECT_EQ(child->GetTooltipText(), "Cutoff");
}

TEST(VisualTree, CoordinatesConvertThroughTheTree) {
    TestRoot root(200, 100, {1000, 500});
    auto* a = new TestBox({10, 20, 60, 70});
    auto* b = new TestBox({5, 6, 15, 16});
    auto* c = new TestBox({100, 30, 120, 50});
    root.AddOwnedChild(a, false);
    a->AddOwnedChild(b, false);
    root.AddOwnedChild(c, false);
    EXPECT_EQ(b->LocalToScreen(1, 2), (Point{1016, 528}));
    Point p{1, 2};
    b->PointToLocal(c, p);
    EXPECT_EQ(p, (Point{1 + 15 - 100, 2 + 26 - 30}));
    EXPECT_EQ(b->GetHostWndOb(), &root);
    root.scroll = {3, 4};
    EXPECT_EQ(b->GetRectInHost(), (Rect{12, 22, 22, 32}));
    a->AddOwnedChild(new TestBox({70, 80, 90, 85}), false);
    EXPECT_EQ(a->ChildrenBounds(), (Point{90, 85}));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

class RectDoc : public CDocOb {
public:
    kv::Rect GetRect(int kind) const override { return kind == VIEW_PANEL ? kv::Rect{5, 6, 25, 16} : kv::Rect{0, 0, 1, 1}; }
};

TEST(VisualTree, OnlyTheOwnObjectsNotificationsMoveOrRepaintTheVisual) {
    RectDoc doc;
    RectDoc stranger;
    test::TestRoot root(200, 100);
    auto* box = new test::TestBox({50, 50, 60, 60});
    box->doc = &doc;
    box->SetFlags(VOF_FOCUSABLE, true);
    root.AddOwnedChild(box, false);
    root.OpenTree();
    doc.AddNotifiable(box);
    stranger.AddNotifiable(box);
    root.Fake().invalid.clear();

    stranger.Notify(NC_RECT_CHANGED, VIEW_PANEL);
    doc.Notify(NC_RECT_CHANGED, VIEW_STRUCTURE);
    EXPECT_EQ(box->GetRect(), (platform::Rect{50, 50, 60, 60}));
    doc.Notify(NC_RECT_CHANGED, VIEW_PANEL);
    EXPECT_EQ(box->GetRect(), (platform::Rect{5, 6, 25, 16}));

    // A highlight change from any source repaints a focusable visual.
    root.Fake().invalid.clear();
    stranger.Notify(NC_HIGHLIGHT_CHANGED, 1);
    EXPECT_EQ(root.Fake().invalid, (std::vector<platform::Rect>{{5, 6, 25, 16}}));

    // Closed, it no longer observes its own object.
    box->Close();
    EXPECT_TRUE(doc.GetNotifiables().empty());
    stranger.RemoveNotifiable(box);
}

// Two windows' visuals: in one shared space the offset comes from the space
// origins alone (no screen position asked, which is a server round trip on
// X11); in different spaces it falls back to the screen origins.
TEST(VisualTree, PointsConvertBetweenWindowsThroughASharedSpaceOrElseTheScreen) {
    const int space_a = 0, space_b = 0;
    struct Case {
        const void* first_space;
        const void* second_space;
        bool asks_screen;
    };
    for (const Case& k : {Case{&space_a, &space_a, false}, Case{&space_a, &space_b, true},
                          Case{&space_a, nullptr, true}, Case{nullptr, nullptr, true}}) {
        // Screen origins 1000,500 and 1040,530; in the space 0,0 and 40,30.
        TestRoot first(200, 100, {1000, 500});
        TestRoot second(200, 100, {1040, 530});
        first.Fake().in_space = k.first_space;
        second.Fake().in_space = k.second_space;
        second.Fake().space_origin = {40, 30};
        auto* a = new TestBox({10, 20, 60, 70});
        auto* c = new TestBox({5, 6, 15, 16});
        first.AddOwnedChild(a, false);
        second.AddOwnedChild(c, false);
        Point p{1, 2};
        a->PointToLocal(c, p);
        EXPECT_EQ(p, (Point{1 + 10 - 45, 2 + 20 - 36}));
        EXPECT_EQ(first.Fake().screen_asks + second.Fake().screen_asks > 0, k.asks_screen);
    }
}

}  // namespace
}  // namespace kv
