// Painting and invalidation: only what changed is repainted, immediate
// redraws through the shared tile equal a full repaint, and nothing is
// painted beneath an opaque visual.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// A box that paints all its area and says so, as an owner-drawn window does.
class OpaqueBox : public TestBox {
public:
    OpaqueBox(Rect r, platform::COLORREF colour, bool opaque) : TestBox(r, colour), m_opaque(opaque) {}
    bool IsOpaque() override { return m_opaque; }

private:
    bool m_opaque;
};

// A box that keeps its children inside its border, as a frame does.
class ClippingBox : public TestBox {
public:
    using TestBox::TestBox;
    void Draw(platform::Canvas& dc) override {
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(GetClientRect().Inflate(-5, -5));
        TestBox::Draw(dc);
        dc.RestoreDC(saved);
    }
};

// A box that paints itself but never its children.
class ChildlessBox : public TestBox {
public:
    using TestBox::TestBox;
    void Draw(platform::Canvas& dc) override { Paint(dc); }
};

// Paints its area and remembers how many of its pixels it could reach.
class ReachProbe : public TestBox {
public:
    using TestBox::TestBox;
    void Paint(platform::Canvas& dc) override {
        reached = 0;
        const Rect mine = GetClientRect().Offset(dc.GetViewportOrg().x, dc.GetViewportOrg().y);
        for (const Rect& r : dc.ClipRects()) reached += r.Intersect(mine).Width() * r.Intersect(mine).Height();
        TestBox::Paint(dc);
    }
    long reached = -1;
};

// A window's picture is the same whether its opaque visuals say so or not,
// whatever the back buffer held before; what an opaque visual covers whole
// is not drawn beneath it, and a visual that does not cover its area (or
// that a parent cuts) still gets the background and what lies beneath.
TEST(PaintWindow, NothingIsDrawnBeneathAnOpaqueVisualAndThePictureStaysTheSame) {
    struct Built {
        ReachProbe* beneath = nullptr;  // drawn before the opaque box, under it
        long beneath_reached_if_skipped = -1;  // -1: no expectation
    };
    struct Case {
        const char* name;
        std::vector<Rect> damage;
        std::function<Built(TestRoot&, bool opaque)> build;
    };
    auto base = [](TestRoot& root, bool opaque, Rect where) {
        Built b;
        // In list order the first child is drawn last (on top).
        root.AddOwnedChild(new TestBox({90, 20, 120, 40}, 0x00A0FF), false);  // over the opaque box's corner
        auto* opaque_box = new OpaqueBox(where, 0x203040, opaque);
        opaque_box->AddOwnedChild(new TestBox({5, 5, 15, 15}, 0x00FF00), false);
        root.AddOwnedChild(opaque_box, false);
        b.beneath = new ReachProbe({20, 30, 70, 60}, 0xFF0000);
        root.AddOwnedChild(b.beneath, false);
        return b;
    };
    const std::vector<Case> cases = {
        {"an opaque box over the background, its own rect damaged", {{40, 20, 100, 80}},
         [&](TestRoot& root, bool opaque) {
             Built b = base(root, opaque, {40, 20, 100, 80});
             b.beneath_reached_if_skipped = 0;
             return b;
         }},
        {"all of the window damaged", {{0, 0, 160, 120}},
         [&](TestRoot& root, bool opaque) {
             Built b = base(root, opaque, {40, 20, 100, 80});
             b.beneath_reached_if_skipped = 20 * 30;  // its part left of the box
             return b;
         }},
        {"a damage across the box's edge", {{10, 50, 60, 110}, {95, 0, 160, 30}},
         [&](TestRoot& root, bool opaque) { return base(root, opaque, {40, 20, 100, 80}); }},
        {"scrolled", {{0, 0, 160, 120}},
         [&](TestRoot& root, bool opaque) {
             root.scroll = {15, 10};
             return base(root, opaque, {40, 20, 100, 80});
         }},
        {"an opaque box that its parent cuts", {{0, 0, 160, 120}},
         [&](TestRoot& root, bool opaque) {
             auto* frame = new ClippingBox({30, 10, 90, 70}, 0x808080);
             frame->AddOwnedChild(new OpaqueBox({20, 20, 100, 90}, 0x203040, opaque), false);
             root.AddOwnedChild(frame, false);
             Built b;
             b.beneath = new ReachProbe({0, 0, 160, 120}, 0xFF0000);
             root.AddOwnedChild(b.beneath, false);
             return b;
         }},
        {"an opaque box that is never drawn", {{0, 0, 160, 120}},
         [&](TestRoot& root, bool opaque) {
             auto* parent = new ChildlessBox({30, 10, 90, 70}, 0x808080);
             parent->AddOwnedChild(new OpaqueBox({5, 5, 40, 40}, 0x203040, opaque), false);
             root.AddOwnedChild(parent, false);
             return Built{};
         }},
        {"two opaque boxes overlapping", {{0, 0, 160, 120}},
         [&](TestRoot& root, bool opaque) {
             root.AddOwnedChild(new OpaqueBox({60, 40, 130, 100}, 0x405060, opaque), false);
             Built b = base(root, opaque, {40, 20, 100, 80});
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRoot plain(160, 120), skipping(160, 120);
        c.build(plain, false);
        const Built built = c.build(skipping, true);
        plain.OpenTree();
        skipping.OpenTree();
        // Last time's picture, which the damaged area must not show any more.
        for (TestRoot* root : {&plain, &skipping}) {
            root->Fake().screen.ResetClip();
            root->Fake().screen.FillSolidRect({0, 0, 160, 120}, 0x123456);
            root->PaintWindow(root->Fake().screen, c.damage);
        }
        EXPECT_EQ(DifferingPixels(plain.Fake().screen, skipping.Fake().screen, {0, 0, 160, 120}), 0);
        EXPECT_TRUE(skipping.Fake().screen.Excluded().empty());
        if (built.beneath_reached_if_skipped >= 0) {
            EXPECT_EQ(built.beneath->reached, built.beneath_reached_if_skipped);
        }
    }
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
