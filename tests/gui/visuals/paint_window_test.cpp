// Painting and invalidation: only what changed is repainted, immediate
// redraws through the shared tile equal a full repaint.
#include <gtest/gtest.h>

#include "tests/gui/visuals/test_visuals.h"

namespace kv {
namespace {

using platform::Rect;
using test::TestBox;
using test::TestRoot;

long DifferingPixels(platform::Canvas& a, platform::Canvas& b, const Rect& r) {
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
    }
    return n;
}

TEST(PaintWindow, InvalidatingOneVisualRepaintsOnlyVisualsInItsRect) {
    TestRoot root(400, 300);
    std::vector<TestBox*> boxes;
    for (int i = 0; i < 6; ++i) {
        auto* b = new TestBox({i * 60, 10, i * 60 + 50, 60}, 0x0000FF + i * 0x20);
        boxes.push_back(b);
        root.AddOwnedChild(b, false);
    }
    auto* nested = new TestBox({5, 5, 15, 15}, 0x00FF00);
    boxes[2]->AddOwnedChild(nested, false);
    root.OpenTree();
    root.Fake().invalid.clear();
    root.PaintAll();
    for (TestBox* b : boxes) EXPECT_EQ(b->draws, 1);

    nested->Invalidate();
    ASSERT_EQ(root.Fake().invalid.size(), 1u);
    EXPECT_EQ(root.Fake().invalid[0], (Rect{125, 15, 135, 25}));
    root.PaintInvalid();
    const int expected[6] = {1, 1, 2, 1, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(boxes[i]->draws, expected[i]) << i;
    EXPECT_EQ(nested->draws, 2);
    EXPECT_EQ(root.Fake().screen.GetPixel(126, 16), 0x00FF00u);
    EXPECT_EQ(root.Fake().screen.GetPixel(135, 16), 0x0000FFu + 2 * 0x20);

    // Scrolled, the invalid area moves by minus the scroll position.
    root.scroll = {100, 0};
    nested->Invalidate();
    EXPECT_EQ(root.Fake().invalid.back(), (Rect{25, 15, 35, 25}));
}

TEST(PaintWindow, MovesInvalidateOldAndNewAreasOnlyWhenSomethingChanged) {
    TestRoot root(200, 100);
    auto* box = new TestBox({10, 10, 30, 20});
    root.AddOwnedChild(box, false);
    box->SetRect({40, 40, 60, 50});  // closed: no trace
    EXPECT_TRUE(root.Fake().invalid.empty());
    root.OpenTree();
    root.Fake().invalid.clear();
    box->SetRect({40, 40, 60, 50});  // unchanged
    EXPECT_TRUE(root.Fake().invalid.empty());
    box->SetRect({50, 45, 60, 55});
    EXPECT_EQ(root.Fake().invalid, (std::vector<Rect>{{40, 40, 60, 50}, {50, 45, 60, 55}}));
    root.Fake().invalid.clear();
    box->Close();
    EXPECT_EQ(root.Fake().invalid, (std::vector<Rect>{{50, 45, 60, 55}}));
    root.Fake().invalid.clear();
    box->SetRect({0, 0, 5, 5});
    EXPECT_TRUE(root.Fake().invalid.empty());
}

TEST(PaintWindow, RedrawChildInTilesEqualsAFullRepaint) {
    TestRoot root(400, 300);
    auto* big = new TestBox({30, 40, 280, 160}, 0x102030);  // 250 x 120
    auto* over = new TestBox({100, 50, 300, 70}, 0x00A0FF);  // a sibling on top
    auto* inside = new TestBox({200, 90, 260, 110}, 0xFF0000);
    root.AddOwnedChild(over, false);
    root.AddOwnedChild(big, false);
    big->AddOwnedChild(new TestBox({0, 0, 20, 20}, 0x00FF00), false);
    root.AddOwnedChild(inside, true);
    root.OpenTree();

    platform::Canvas reference(400, 300);
    root.PaintWindow(reference, {Rect{0, 0, 400, 300}});

    root.RedrawChild(big);
    const auto& copies = root.Fake().copies;
    ASSERT_EQ(copies.size(), 6u);
    EXPECT_EQ(copies[0], (Rect{30, 40, 130, 140}));
    EXPECT_EQ(copies[2], (Rect{230, 40, 280, 140}));
    EXPECT_EQ(copies[5], (Rect{230, 140, 280, 160}));
    EXPECT_EQ(DifferingPixels(root.Fake().screen, reference, {30, 40, 280, 160}), 0);
    // Nothing outside the visual's area was copied.
    EXPECT_EQ(root.Fake().screen.GetPixel(29, 40), 0xFFFFFFu);
    EXPECT_EQ(root.Fake().screen.GetPixel(290, 60), 0xFFFFFFu);

    // Scrolled: the same pixels land moved by minus the scroll position.
    root.scroll = {10, 20};
    root.Fake().copies.clear();
    root.RedrawChild(big);
    EXPECT_EQ(root.Fake().copies[0], (Rect{20, 20, 120, 120}));
}

TEST(PaintWindow, TheSharedTileLivesWhileAnyWindowObjectLives) {
    ASSERT_EQ(CWndOb::LiveCount(), 0);
    EXPECT_EQ(CWndOb::SharedTile(), nullptr);
    {
        TestRoot a(10, 10);
        TestRoot b(10, 10);
        ASSERT_NE(CWndOb::SharedTile(), nullptr);
        EXPECT_EQ(CWndOb::SharedTile()->Width(), 100);
    }
    EXPECT_EQ(CWndOb::SharedTile(), nullptr);
    TestRoot c(10, 10);
    EXPECT_NE(CWndOb::SharedTile(), nullptr);
}

TEST(PaintWindow, FocusRectangleOnlyInEditModeOnTheFocusVisual) {
    TestRoot root(100, 100);
    auto* box = new TestBox({10, 10, 30, 30}, 0xFFFFFF);
    box->SetFlags(VOF_FOCUSABLE, true);
    root.AddOwnedChild(box, false);
    root.OpenTree();
    box->SetFocus();
    auto dark_on_top_edge = [&root] {
        int n = 0;
        for (int x = 10; x < 30; ++x) n += root.Fake().screen.GetPixel(x, 10) != 0xFFFFFFu;
        return n;
    };
    root.PaintAll();
    EXPECT_EQ(dark_on_top_edge(), 0);  // locked: no focus rectangle
    root.editable = true;
    root.PaintAll();
    EXPECT_EQ(dark_on_top_edge(), 10);  // every other pixel of the ring
    root.state.focus = nullptr;
    root.PaintAll();
    EXPECT_EQ(dark_on_top_edge(), 0);  // neither focused nor selected
}

}  // namespace
}  // namespace kv
