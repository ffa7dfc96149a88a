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
    root.state.moved = false;
    auto* still = new TestBox({11, 16, 21, 26});  // centre 16, top 16
    root.AddOwnedChild(still, false);
    still->MoveBy({3, 3});  // 19 -> 16, 19 -> 16: nothing changes
    EXPECT_FALSE(root.state.moved);
    EXPECT_EQ(still->GetRect(), (Rect{11, 16, 21, 26}));
}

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
    auto* outside = new TestBox({100, 0, 110, 10});  // tab order -1: never
    root.AddOwnedChild(outside, false);
    boxes[1]->SetFocus();
    boxes[1]->DefOnChar(9);
    EXPECT_EQ(root.state.focus, boxes[0]);  // 1 -> 2
    boxes[0]->DefOnChar(9);
    EXPECT_EQ(root.state.focus, boxes[2]);  // 2 wraps to 0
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
    leaf->OnCommand(34915, 1, 2);
    EXPECT_EQ(catcher->got_id, 34915);
    EXPECT_EQ(catcher->got, (Point{6, 8}));
}

TEST(Interaction, LockedClickFocusesButNeverMovesOrCaptures) {
    TestRoot root(200, 100);
    auto* box = new TestBox({10, 10, 40, 40});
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
    box->ResizeBy({-100, -100});
    EXPECT_EQ(box->GetRect(), (Rect{10, 10, 10, 10}));
}

}  // namespace
}  // namespace kv
