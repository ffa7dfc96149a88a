// Interaction defaults: selection, grid snap, keep-inside, Tab order, keys
// and commands.
#include <gtest/gtest.h>

#include "tests/gui/visuals/test_visuals.h"

namespace kv {
namespace {

using platform::Point;
using platform::Rect;
using test::TestBox;
using test::TestRoot;

// The horizontal centre, (left + right) / 2, and the top edge each go down to a multiple of 8, and
// the width is kept. Both axes snap even if the delta is 0 on one of them: moving by (0, 9) also
// pulls the centre from 13 to 8.
TEST(Interaction, MoveBySnapsTheCentreAndTopToTheParentGrid) {
    struct Case {
        Point delta;
        int centre;
        int top;
    } cases[] = {
        {{4, 0}, 16, 8},   // 13 + 4 = 17 -> 16
        {{2, 0}, 8, 8},    // 13 + 2 = 15 -> 8: truncated, not rounded
        {{0, 9}, 8, 16},   // 8 + 9 = 17 -> 16 (the centre 13 snaps to 8 too)
    };
    for (const Case& c : cases) {
        TestRoot root(200, 200);
        root.grid = 8;
        auto* box = new TestBox({8, 8, 18, 18});  // centre 13
        root.AddOwnedChild(box, false);
        box->MoveBy(c.delta);
        const Rect r = box->GetRect();
        EXPECT_EQ((r.left + r.right) / 2, c.centre);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.Width(), 10);
        EXPECT_TRUE(root.state.moved);
    }
    TestRoot root(200, 200);
    root.grid = 8;
    auto* box = new TestBox({8, 8, 18, 18});
    root.AddOwnedChild(box, false);
    box->MoveBy({2, 1});  // 15 -> 8? no: centre 13 + 2 = 15 -> 8 moves
    // The flag belongs to the whole root and the first move has set it. Clearing it makes the
    // check below speak for the second box alone.
    root.state.moved = false;
    auto* still = new TestBox({11, 16, 21, 26});  // centre 16, top 16
    root.AddOwnedChild(still, false);
    still->MoveBy({3, 3});  // 19 -> 16, 19 -> 16: nothing changes
    EXPECT_FALSE(root.state.moved);
    EXPECT_EQ(still->GetRect(), (Rect{11, 16, 21, 26}));
}

// The box is shifted, never resized. Its left may be at most 200 - 20 = 180 and its right at least
// 20. The boxes in the top and bottom cases are 20 high, so 20 pixels inside is their full height
// and they end flush with the parent's edge.
TEST(Interaction, KeepChildInsideLeavesTwentyPixelsInside) {
    struct Case {
        Rect child;
        Rect expected;
    } cases[] = {
        {{195, 10, 245, 30}, {180, 10, 230, 30}},   // 5 px inside the right edge -> 20
        {{-45, 10, 5, 30}, {-30, 10, 20, 30}},      // 5 px inside the left edge
        {{10, -5, 60, 15}, {10, 0, 60, 20}},        // top above the parent
        {{10, 90, 60, 110}, {10, 80, 60, 100}},     // top less than 20 above the bottom
        {{50, 50, 70, 70}, {50, 50, 70, 70}},       // inside: unchanged
    };
    for (const Case& c : cases) {
        TestRoot root(200, 100);
        auto* box = new TestBox(c.child);
        root.AddOwnedChild(box, false);
        root.KeepChildInside(box);
        EXPECT_EQ(box->GetRect(), c.expected);
    }
}

TEST(Interaction, TabAndShiftTabWrapWithinALevel) {
    TestRoot root(200, 100);
    TestBox* boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new TestBox({i * 20, 0, i * 20 + 10, 10});
        boxes[i]->SetTabOrder(2 - i);  // tab order 2, 1, 0
        root.AddOwnedChild(boxes[i], false);
    }
    // A box with order -1 is left out of the cycle, so both wraps go straight between 0 and 2.
    auto* outside = new TestBox({100, 0, 110, 10});  // tab order -1: never
    root.AddOwnedChild(outside, false);
    boxes[1]->SetFocus();
    boxes[1]->DefOnChar(9);
    EXPECT_EQ(root.state.focus, boxes[0]);  // 1 -> 2
    boxes[0]->DefOnChar(9);
    EXPECT_EQ(root.state.focus, boxes[2]);  // 2 wraps to 0
    // Shift is read from the root's shared state, not passed with the character, so it applies to
    // both Tabs until it is cleared.
    root.state.shift_held = true;
    boxes[2]->DefOnChar(9);
    EXPECT_EQ(root.state.focus, boxes[0]);  // Shift: 0 wraps to 2
    boxes[0]->DefOnChar(9);
    EXPECT_EQ(root.state.focus, boxes[1]);  // 2 -> 1
    root.state.shift_held = false;
    boxes[1]->DefOnChar(13);
    EXPECT_EQ(root.state.focus, boxes[0]);  // Enter moves forwards
    boxes[0]->DefOnChar('a');
    EXPECT_EQ(root.state.focus, boxes[0]);
}

TEST(Interaction, KeysGoToTheKeySinkNeverBackToItself) {
    // The test calls OnKeyDown on another box, and the default handling passes the key to
    // DoKeyDown of the root's key_sink. A key that finds no sink is lost, not kept for later: 65
    // does not turn up once the sink is set.
    struct Sink : TestBox {
        void DoKeyDown(int key, int, unsigned) override { keys.push_back(key); }
        std::vector<int> keys;
    };
    TestRoot root(200, 100);
    auto* sink = new Sink;
    auto* other = new TestBox;
    root.AddOwnedChild(sink, false);
    root.AddOwnedChild(other, false);
    other->OnKeyDown(65, 1, 0);  // no sink yet: dropped
    root.state.key_sink = sink;
    other->OnKeyDown(66, 1, 0);
    EXPECT_EQ(sink->keys, (std::vector<int>{66}));
    // Another view's keys never reach this view's sink.
    TestRoot second(100, 100);
    // The sink is part of each root's own state, and none is set in second, so 67 goes nowhere.
    auto* elsewhere = new TestBox;
    second.AddOwnedChild(elsewhere, false);
    elsewhere->OnKeyDown(67, 1, 0);
    EXPECT_EQ(sink->keys, (std::vector<int>{66}));
}

TEST(Interaction, CommandsWithoutADocumentObjectClimbWithTheirPoint) {
    struct Catcher : TestBox {
        void OnCommand(int id, int x, int y) override {
            got_id = id;
            got = {x, y};
        }
        int got_id = 0;
        Point got;
    };
    TestRoot root(200, 100);
    auto* catcher = new Catcher;
    catcher->SetRect({10, 20, 110, 90});
    auto* leaf = new TestBox({5, 6, 15, 16});
    root.AddOwnedChild(catcher, false);
    catcher->AddOwnedChild(leaf, false);
    // A box adds its own left and top before it hands the command to its parent, giving (1 + 5, 2
    // + 6) = (6, 8) in the catcher's coordinates. The catcher's offset (10, 20) is not added,
    // because its override keeps the command and the climb ends there.
    leaf->OnCommand(34915, 1, 2);
    EXPECT_EQ(catcher->got_id, 34915);
    EXPECT_EQ(catcher->got, (Point{6, 8}));
}

TEST(Interaction, LockedClickFocusesButNeverMovesOrCaptures) {
    TestRoot root(200, 100);
    auto* box = new TestBox({10, 10, 40, 40});
    // Both flags are set, but the root is not made editable as in the drag tests further down. The
    // press therefore still takes the focus but starts no drag, and the later move and release
    // find nothing to act on.
    box->SetFlags(VOF_MOVABLE | VOF_RESIZABLE, true);
    root.AddOwnedChild(box, false);
    box->OnLButtonDown(0, 29, 29);
    EXPECT_EQ(root.state.focus, box);
    EXPECT_EQ(root.state.capture, nullptr);
    EXPECT_FALSE(root.Fake().captured);
    box->OnMouseMove(0, 50, 50);
    box->OnLButtonUp(0, 50, 50);
    EXPECT_EQ(box->GetRect(), (Rect{10, 10, 40, 40}));
}

TEST(Interaction, ResizeNeverCrossesTheLeftOrTopEdge) {
    TestRoot root(200, 100);
    auto* box = new TestBox({10, 10, 40, 40});
    root.AddOwnedChild(box, false);
    box->ResizeBy({5, -3});
    EXPECT_EQ(box->GetRect(), (Rect{10, 10, 45, 37}));
    // Resizing moves the right and bottom edges and stops them at left and top. Here they would
    // land at 45 - 100 = -55 and 37 - 100 = -63, so the box ends up empty at (10, 10) instead of
    // inverted.
    box->ResizeBy({-100, -100});
    EXPECT_EQ(box->GetRect(), (Rect{10, 10, 10, 10}));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A container of document objects that answers the selection calls.
class Holder : public CDocOb, public DocObHolder {
public:
    CDocOb* HolderAsDocOb() override { return this; }
    void RemoveChild(CDocOb*) override {}
    void BringLineToFront(CDocOb*) override {}
    // The object in except keeps the state it had, whichever way the others are set, so a click
    // can clear the siblings without touching the clicked object.
    void SelectChildren(bool select, CDocOb* except) override {
        for (CDocOb* c : children) {
            if (c != except) c->SetSelected(select, false);
        }
    }
    std::vector<CDocOb*> children;
};

// A plain click leaves the clicked object as the sole selection. The exception is dragging an
// object that was already selected: the others stay selected, while a click without a drag drops
// them. The press is the same in both cases, so the outcome depends on whether the mouse moved
// before the release. Shift adds the object and never removes it; Ctrl toggles it; both leave the
// other object alone.
TEST(Interaction, ClickSelectionFollowsModifiersAndMoves) {
    enum Mods { kPlain, kShift, kCtrl };
    struct Case {
        Mods mods;
        bool clicked_selected;  // the clicked object is selected beforehand
        bool drag;              // the mouse moves between press and release
        bool clicked_after;
        bool other_after;       // another object, selected beforehand
    } cases[] = {
        {kPlain, false, false, true, false}, {kPlain, false, true, true, false},
        {kPlain, true, false, true, false},  {kPlain, true, true, true, true},
        {kShift, false, false, true, true},  {kShift, true, false, true, true},
        {kCtrl, false, false, true, true},   {kCtrl, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mods " << c.mods << " selected " << c.clicked_selected << " drag " << c.drag);
        // The order of declaration matters: locals are destroyed in reverse, so root and its
        // boxes, which point to the two objects, go first, then the objects, and last the holder
        // they were attached to.
        Holder holder;
        CDocOb clicked_doc;
        CDocOb other_doc;
        holder.children = {&clicked_doc, &other_doc};
        clicked_doc.SetContainer(&holder);
        other_doc.SetContainer(&holder);
        clicked_doc.SetSelected(c.clicked_selected, false);
        other_doc.SetSelected(true, false);

        TestRoot root(300, 200);
        root.editable = true;
        auto* clicked = new TestBox({10, 10, 40, 40});
        clicked->doc = &clicked_doc;
        clicked->SetFlags(VOF_MOVABLE, true);
        auto* other = new TestBox({100, 10, 130, 40});
        other->doc = &other_doc;
        root.AddOwnedChild(clicked, false);
        root.AddOwnedChild(other, false);
        root.state.shift_held = c.mods == kShift;
        root.state.ctrl_held = c.mods == kCtrl;

        clicked->OnLButtonDown(0, 5, 5);
        if (c.drag) {
            ASSERT_EQ(root.state.capture, clicked);
            // Mouse points are relative to the box, so going from x 5 to 25 moves it by 20, from
            // left 10 to 30. After that the pointer is at x 5 of the moved box again, which is why
            // the release below uses (5, 5) with or without a drag.
            clicked->OnMouseMove(0, 25, 5);
            EXPECT_EQ(clicked->GetRect().left, 30);
        }
        clicked->OnLButtonUp(0, 5, 5);
        EXPECT_EQ(clicked_doc.IsSelected(), c.clicked_after);
        EXPECT_EQ(other_doc.IsSelected(), c.other_after);
        EXPECT_EQ(root.state.focus, clicked);
        EXPECT_EQ(root.state.capture, nullptr);
        clicked_doc.SetContainer(nullptr);
        other_doc.SetContainer(nullptr);
    }
}

TEST(Interaction, DraggingTheResizeCornerResizesInsteadOfMoving) {
    CDocOb doc;
    TestRoot root(300, 200);
    root.editable = true;
    auto* box = new TestBox({10, 10, 40, 40});
    box->doc = &doc;
    box->SetFlags(VOF_MOVABLE | VOF_RESIZABLE, true);
    root.AddOwnedChild(box, false);
    doc.SetSelected(true, false);
    box->OnLButtonDown(0, 20, 20);  // right - 20 = 10, bottom - 20 = 10: the corner
    ASSERT_TRUE(root.state.resizing);
    // The top left corner stays put during a resize, so the pointer's way from the press, (10, 5),
    // is added directly to the right and bottom edges: 40 + 10 = 50 and 40 + 5 = 45.
    box->OnMouseMove(0, 30, 25);
    EXPECT_EQ(box->GetRect(), (Rect{10, 10, 50, 45}));
    // The release ends the resize; from here on the box is 40 x 35.
    box->OnLButtonUp(0, 30, 25);
    box->OnLButtonDown(0, 18, 18);  // 12 px from the corner: a move
    EXPECT_FALSE(root.state.resizing);
}

}  // namespace
}  // namespace kv
