// Grid and loose groups, borders: sizes, layout, lines.
#include <gtest/gtest.h>

#include "gui/visuals/border.h"
#include "gui/visuals/group.h"
#include "gui/visuals/group_loose.h"
#include "platform/canvas/system_metrics.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv {
namespace {

using platform::Rect;
using platform::Size;
using test::TestBox;
using test::TestRoot;

// The groups lay items out from min_size, so a test may give a box some other rect first and still
// see it come out w x h. With VOF_OWNED a group deletes the box along with itself, so the tests
// never free one.
TestBox* Item(int w, int h, uint32_t flags = 0) {
    auto* b = new TestBox({0, 0, w, h});
    b->min_size = {w, h};
    b->SetFlags(flags, true);
    b->SetFlags(VOF_OWNED, true);
    return b;
}

// AddItem takes the row, then the column. Each column adds 2 pixels to its width and each row 4 to
// its height, the last ones included, so one 50 x 20 item needs 52 x 24.
TEST(Group, MinimumSizeCountsEveryRowAndColumnWithItsGap) {
    CGroup one;
    one.AddItem(Item(50, 20), 0, 0);
    EXPECT_EQ(one.GetMinSize(), (Size{52, 24}));

    CGroup gap_row;
    gap_row.AddItem(Item(50, 20), 0, 0);
    // Row 1 is skipped: it has height 0 but still costs its gap of 4, which makes the total 84 x
    // 42.
    gap_row.AddItem(Item(30, 10), 2, 1);
    EXPECT_EQ(gap_row.GetMinSize(), (Size{50 + 2 + 30 + 2, 20 + 4 + 0 + 4 + 10 + 4}));
    EXPECT_EQ(gap_row.RowHeights(), (std::vector<int>{20, 0, 10}));
    // The next row is one past the highest row in use, not the number of items: two items in rows
    // 0 and 2 give 3.
    EXPECT_EQ(gap_row.GetNextRow(), 3);
    CGroup empty;
    EXPECT_EQ(empty.GetNextRow(), 0);
    EXPECT_EQ(empty.GetMinSize(), (Size{0, 0}));
}

// The two items need 50 + 2 + 30 + 2 = 84 by 20 + 4 + 10 + 4 = 38. Of 200 x 100, the spare 116
// goes to column 0 when a stretches in x (50 + 116 = 166), the spare 62 to row 0 when it stretches
// in y (20 + 62 = 82). A rect that is too small keeps its left and top and grows to 84 x 38. Item
// rects are relative to the group.
TEST(Group, LayoutPlacesStretchesCentresAndPushesOut) {
    struct Case {
        const char* name;
        uint32_t flags_a;
        Rect given;
        Rect expected_group;
        Rect expected_a;  // item a: 50 x 20 at row 0, column 0
        Rect expected_b;  // item b: 30 x 10 at row 1, column 1
    } cases[] = {
        // Spare width stays empty at the right; b is centred vertically in
        // its row only when the row is taller (it is not).
        {"plain", 0, {0, 0, 200, 100}, {0, 0, 200, 100}, {0, 0, 50, 20}, {52, 24, 82, 34}},
        {"stretch x takes the spare width", VOF_STRETCH_X, {0, 0, 200, 100}, {0, 0, 200, 100}, {0, 0, 166, 20}, {168, 24, 198, 34}},
        {"stretch y takes the spare height", VOF_STRETCH_Y, {0, 0, 200, 100}, {0, 0, 200, 100}, {0, 0, 50, 82}, {52, 86, 82, 96}},
        {"smaller is pushed out", 0, {5, 5, 20, 20}, {5, 5, 89, 43}, {0, 0, 50, 20}, {52, 24, 82, 34}},
    };
    for (const Case& c : cases) {
        CGroup g;
        TestBox* a = Item(50, 20, c.flags_a);
        TestBox* b = Item(30, 10);
        g.AddItem(a, 0, 0);
        g.AddItem(b, 1, 1);
        g.SetRect(c.given);
        EXPECT_EQ(g.GetRect(), c.expected_group) << c.name;
        EXPECT_EQ(a->GetRect(), c.expected_a) << c.name;
        EXPECT_EQ(b->GetRect(), c.expected_b) << c.name;
    }
}

TEST(Group, NarrowItemsSitLeftOrCentredAndAlwaysCentredVertically) {
    CGroup g;
    TestBox* wide = Item(60, 30);
    TestBox* left = Item(20, 10);
    TestBox* centred = Item(21, 11, VOF_CENTRE_X);
    g.AddItem(wide, 0, 0);
    g.AddItem(left, 1, 0);
    g.AddItem(centred, 2, 0);
    // These two items make rows 1 and 2 31 high, which leaves the lower items in column 0 room to
    // be centred. Row 1 starts at 30 + 4 = 34, row 2 at 34 + 31 + 4 = 69.
    g.AddItem(Item(5, 31), 1, 1);
    g.AddItem(Item(5, 31), 2, 1);
    g.SetRect({0, 0, 10, 10});
    EXPECT_EQ(left->GetRect(), (Rect{0, 34 + 10, 20, 34 + 20}));
    // (60 - 21) / 2 = 19, (31 - 11) / 2 = 10.
    EXPECT_EQ(centred->GetRect(), (Rect{19, 34 + 35 + 10, 40, 34 + 35 + 21}));

    // Moving without resizing lays nothing out again.
    left->SetRect({1, 1, 2, 2});
    // The rect set by hand is a marker: a new layout would put left back at (0, 44, 20, 54). Item
    // rects are relative to the group, so a pure move needs no layout.
    g.SetRect(g.GetRect().Offset(7, 7));
    EXPECT_EQ(left->GetRect(), (Rect{1, 1, 2, 2}));
}

TEST(Group, GridLinesFallAfterColumnsAndInTheMiddleOfRowGaps) {
    TestRoot root(100, 100);
    auto* g = new CGroup;
    g->AddItem(Item(20, 10), 0, 0);
    g->AddItem(Item(30, 10), 1, 1);
    g->SetLines(true, true);
    root.AddOwnedChild(g, false);
    g->SetRect({0, 0, 1, 1});  // 54 x 28
    root.OpenTree();
    root.PaintAll();
    auto& s = root.Fake().screen;
    constexpr platform::COLORREF grey = platform::Rgb(0xC8, 0xC8, 0xC8);
    // Rows: y = -2 + 14 = 12, then 26. Columns: x = -2 + 22 = 20, then 52.
    EXPECT_EQ(s.GetPixel(40, 12), grey);
    EXPECT_EQ(s.GetPixel(40, 26), grey);
    EXPECT_EQ(s.GetPixel(20, 5), grey);
    EXPECT_EQ(s.GetPixel(52, 20), grey);
    // The neighbouring pixels must still be background, which shows that the lines are one pixel
    // wide: the gap after column 0 covers x 20 and 21, and 20 alone is grey.
    EXPECT_EQ(s.GetPixel(21, 5), 0xFFFFFFu);
    EXPECT_EQ(s.GetPixel(53, 5), 0xFFFFFFu);
    EXPECT_EQ(s.GetPixel(40, 11), 0xFFFFFFu);
}

TEST(Group, ChildrenOnlyAndOwnedItemsGoWithTheGroup) {
    TestRoot root(100, 100);
    auto* g = new CGroup;
    TestBox* a = Item(20, 10);
    g->AddItem(a, 0, 0);
    root.AddOwnedChild(g, false);
    g->SetRect({0, 0, 1, 1});
    EXPECT_EQ(root.FindVisualAt({5, 5}), a);
    // The group itself is never the answer here: x 21 lies within its 22 pixels, yet the point
    // falls through to the root.
    EXPECT_EQ(root.FindVisualAt({21, 5}), &root);  // the column gap
    EXPECT_FALSE(a->TestFlags(VOF_UNLINK_ON_DELETE));
    // The counter is static and shared by all boxes, so the check is relative. The one TestBox
    // below g is a, hence the 1.
    const int before = TestBox::destroyed;
    delete g;  // never opened: its owned items go all the same
    EXPECT_EQ(TestBox::destroyed, before + 1);
}

TEST(GroupLoose, NormaliseOriginAndSizing) {
    GroupLoose g;
    TestBox* a = Item(10, 10);
    TestBox* b = Item(15, 5);
    a->SetRect({30, 40, 31, 41});
    b->SetRect({10, 60, 11, 61});
    g.AddItem(a);
    g.AddItem(b);
    // The smallest left (10, from b) and the smallest top (40, from a) are found separately and
    // subtracted from both items, so the items keep their places relative to each other.
    g.NormaliseOrigin();
    EXPECT_EQ(a->GetRect().left, 20);
    EXPECT_EQ(a->GetRect().top, 0);
    EXPECT_EQ(b->GetRect().left, 0);
    EXPECT_EQ(b->GetRect().top, 20);
    // A loose group keeps each item's left and top and gives it its minimum size. The group's own
    // minimum then reaches to the farthest right edge (a, 30) and the farthest bottom edge (b,
    // 25).
    g.SetRect({0, 0, 5, 5});
    EXPECT_EQ(a->GetRect(), (Rect{20, 0, 30, 10}));
    EXPECT_EQ(b->GetRect(), (Rect{0, 20, 15, 25}));
    EXPECT_EQ(g.GetMinSize(), (Size{30, 25}));
}

// The space is taken at the right and bottom: the child stays at (0, 0) and w is added once per
// axis, not twice. Too small a rect grows to the minimum; a larger one goes to the child less w.
TEST(Border, ReservesOneOrThreePixelsAroundItsChild) {
    for (bool resizable : {false, true}) {
        const int w = resizable ? 3 : 1;
        CBorder border;
        border.SetFlags(VOF_RESIZABLE, resizable);
        TestBox* child = Item(40, 30);
        border.SetChild(child);
        EXPECT_EQ(border.GetMinSize(), (Size{40 + w, 30 + w}));
        border.SetRect({10, 10, 20, 20});
        EXPECT_EQ(border.GetRect(), (Rect{10, 10, 50 + w, 40 + w}));
        EXPECT_EQ(child->GetRect(), (Rect{0, 0, 40, 30}));
        border.SetRect({10, 10, 110, 60});
        EXPECT_EQ(child->GetRect(), (Rect{0, 0, 100 - w, 50 - w}));
    }
}


// A root whose view kind the test chooses (TestRoot is a panel view).
class KindRoot : public TestRoot {
public:
    KindRoot(int w, int h, int kind) : TestRoot(w, h), m_kind(kind) {}
    int GetViewType() override { return m_kind; }

private:
    int m_kind;
};

TEST(Border, DrawsItsFrameOutsidePanelViewsOnlyAtTheReservedEdges) {
    const platform::COLORREF shadow = platform::GetSysColor(platform::COLOR_BTNSHADOW);
    constexpr platform::COLORREF light = platform::Rgb(0xB4, 0xB4, 0xB4);
    constexpr platform::COLORREF white = 0xFFFFFF;
    constexpr platform::COLORREF red = 0x0000FF;  // the child's fill
    for (int kind : {static_cast<int>(VIEW_PANEL), static_cast<int>(VIEW_STRUCTURE)}) {
        for (bool resizable : {false, true}) {
            SCOPED_TRACE(testing::Message() << "view " << kind << (resizable ? ", resizable" : ", plain"));
            const int w = resizable ? 3 : 1;
            KindRoot root(100, 100, kind);
            auto* border = new CBorder;
            border->SetFlags(VOF_RESIZABLE, resizable);
            border->SetChild(Item(40, 30));
            root.AddOwnedChild(border, false);
            border->SetRect({10, 10, 11, 11});  // grows to 40 + w by 30 + w
            root.OpenTree();
            root.PaintAll();
            auto& s = root.Fake().screen;
            const int right = 10 + 40 + w - 1;  // the frame's last column and row
            const int bottom = 10 + 30 + w - 1;
            // A panel view leaves the frame undrawn but still reserves its w pixels, so the edge
            // positions are the same for both kinds.
            const bool framed = kind != VIEW_PANEL;
            EXPECT_EQ(s.GetPixel(30, 20), red);                          // the child covers the top-left part
            EXPECT_EQ(s.GetPixel(right, 10), framed ? shadow : white);   // right edge, top end
            EXPECT_EQ(s.GetPixel(right, 25), framed ? shadow : white);
            EXPECT_EQ(s.GetPixel(30, bottom), framed ? shadow : white);  // bottom edge
            EXPECT_EQ(s.GetPixel(10, bottom), framed ? light : white);   // the light edge's start
            EXPECT_EQ(s.GetPixel(right + 1, 25), white);                 // nothing outside
            EXPECT_EQ(s.GetPixel(30, bottom + 1), white);
            if (resizable) {
                // With w = 3 the child ends at column 49 and the frame is column 52, so 50 lies
                // between them. In the plain border column 50 is the frame itself, hence the
                // condition.
                EXPECT_EQ(s.GetPixel(50, 25), white);  // the reserved gap inside the frame
                EXPECT_EQ(s.GetPixel(50, 10), framed ? light : white);  // top edge beside the child
            }
        }
    }
}

}  // namespace
}  // namespace kv
