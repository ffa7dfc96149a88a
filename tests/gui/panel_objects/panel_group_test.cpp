// The panel group's frame from a skin's "lines" picture: where each part
// lands, the title and its end caps, a skin without the picture, a
// picture whose repeating part has no length, the border-only hit test, and
// a titled group against a reference picture.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

#include "document/containers/panel_objects.h"
#include "gui/panel_objects/panel_box_wnd.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_scope.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "platform/canvas/canvas.h"
#include "platform/messages/message_sink.h"
#include "tests/gui/skins/skin_files.h"
#include "tests/gui/support/png_compare.h"

namespace kv::test {
namespace {

// The picture's parts, each its own colour (0xRRGGBB).
constexpr uint32_t kTopLeft = 0x112233, kTopRight = 0x445566, kBottomLeft = 0x778899, kBottomRight = 0xAABBCC;
// The caps are named for the side of the title they are drawn on, not for their place in the
// strip: the strip's left end closes the gap right of the title, so it is kRightCap.
constexpr uint32_t kRightCap = 0xFF0000, kMiddle = 0x00FF00, kLeftCap = 0x0000FF, kSide = 0xFFFF00;
constexpr int kFw = 21, kFh = 21, kT = 4;

// The lines picture: a 21 x 21 corner block (quarters of 10 x 10 at 0 and
// 11), a 4-pixel horizontal strip
// below it and a 4-pixel vertical strip right of it.
Rgb LinesPicture() {
    return MakeRgb(kFw + kT, kFh + kT, [](int x, int y) -> uint32_t {
        // Row and column 10 lie between the quarters and take the top and left colours, so x <= 10
        // covers eleven pixels.
        if (x < kFw && y < kFh) return x <= 10 ? (y <= 10 ? kTopLeft : kBottomLeft) : (y <= 10 ? kTopRight : kBottomRight);
        // Across the 21 pixels, 0..3 is one cap, 4..16 the part that repeats and 17..20 the other
        // cap, which agrees with line_end_length 4.
        if (x < kFw) return x < 4 ? kRightCap : x < kFw - 4 ? kMiddle : kLeftCap;
        // The strip's two ends get a colour that no check expects, so a side drawn from them would
        // fail.
        return y >= 4 && y < kFh - 4 ? kSide : 0x101010;
    });
}

// Splits the picture's colour into channels to compare with GetPixel: 0x112233 becomes Rgb(0x11,
// 0x22, 0x33).
platform::COLORREF Ref(uint32_t rgb) { return platform::Rgb(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF); }

// The parent a group sits in: a skin, and edit mode or not.
class Host : public CPaintObject {
public:
    SkinInfo* GetSkin() override { return skin; }
    bool IsEditable() override { return editable; }
    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_list(children); }
    SkinInfo* skin = nullptr;
    bool editable = false;
    std::list<CVisualOb*> children;
};

// Writes three small skins to a temporary folder; a test then opens a group on one of them through
// Open. host.skin is null until then, so Quarter may only be called after Open.
class PanelGroup : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path Skins() would be the relative "skins/", and the files would land in
        // the working directory.
        ASSERT_FALSE(folder.Path().empty());
        for (const char* name : {"lines4", "lines11"}) {
            WriteSkinText(Skins() + name + "/global.txt", "");
            // A fatal failure inside a helper returns from that helper alone; the macro makes
            // SetUp stop as well.
            ASSERT_NO_FATAL_FAILURE(WriteBmp(Skins() + name + "/lines.bmp", LinesPicture()));
        }
        // Both skins have the same picture and differ only in the end length. With 4, 21 - 2 x 4 =
        // 13 pixels are left to repeat.
        WriteSkinText(Skins() + "lines4/lines.txt", "frame_size 21 21\nline_end_length 4\n");
        WriteSkinText(Skins() + "lines11/lines.txt", "frame_size 21 21\nline_end_length 11\n");
        WriteSkinText(Skins() + "bare/global.txt", "");
        list = std::make_unique<SkinList>(Skins());
        host.SetRect({0, 0, 400, 300});
    }
    void TearDown() override {
        // The group goes before the list, because the skin it draws with came from that list.
        group.reset();
        list.reset();
    }
    std::string Skins() const { return folder.Path() + "skins/"; }

    // A group of that title at (10, 10), w x h, opened in the host.
    CPanelBoxWnd& Open(const std::string& skin, const std::string& title, int w = 200, int h = 100) {
        host.skin = list->AddSkin(skin);
        // When AddSkin gives null, the skin is looked up by name; the title test asks for "lines4"
        // twice on one list.
        if (!host.skin) host.skin = list->FindSkin(skin);
        box.SetName(title);
        box.SetRect(VIEW_PANEL, kv::Rect{10, 10, 10 + w, 10 + h});
        group = std::make_unique<CPanelBoxWnd>(&box);
        // The fixture's unique_ptr keeps owning the group, so a test that opens a second one must
        // first take the old one out of the host.
        host.AddChild(group.get(), false);
        host.Open();
        return *group;
    }
    // The division rounds down before callers double it: a character height of 14 gives 3, so the
    // frame's top is at 2 + 2 x 3 = 8 and not 9.
    int Quarter() { return host.skin->GetFont("panel_group")->CharHeight() / 4; }

    TempFolder folder;
    std::unique_ptr<SkinList> list;
    Host host;
    CPanelBox2 box;
    std::unique_ptr<CPanelBoxWnd> group;
    platform::MessageRecorder messages;
};

TEST_F(PanelGroup, CornersLinesAndAnUnbrokenTopLineWithoutATitle) {
    CPanelBoxWnd& g = Open("lines4", "");
    ASSERT_TRUE(g.IsOpen());
    platform::Canvas dc(200, 100);
    g.Draw(dc);
    // Canvas coordinates start at the group's own corner, not at its place (10, 10) in the host.
    // The frame is inset by two pixels, and right and bottom are exclusive.
    const int left = 2, top = 2 + 2 * Quarter(), right = 198, bottom = 98;
    EXPECT_EQ(dc.GetPixel(left, top), Ref(kTopLeft));
    EXPECT_EQ(dc.GetPixel(right - 10, top), Ref(kTopRight));
    EXPECT_EQ(dc.GetPixel(left, bottom - 10), Ref(kBottomLeft));
    EXPECT_EQ(dc.GetPixel(right - 1, bottom - 1), Ref(kBottomRight));
    // Between the corners lie 176 pixels, which the 13-pixel middle fills 13 times with 7 left
    // over. Every pixel is checked, so a gap or a cap at any joint fails.
    for (int x = left + 10; x < right - 10; ++x) {
        ASSERT_EQ(dc.GetPixel(x, top + 1), Ref(kMiddle)) << "top line at " << x;
        ASSERT_EQ(dc.GetPixel(x, bottom - kT), Ref(kMiddle)) << "bottom line at " << x;
    }
    for (int y = top + 10; y < bottom - 10; ++y) {
        ASSERT_EQ(dc.GetPixel(left, y), Ref(kSide)) << "left side at " << y;
        ASSERT_EQ(dc.GetPixel(right - kT, y), Ref(kSide)) << "right side at " << y;
    }
    EXPECT_TRUE(dc.DrawnTexts().empty());
    EXPECT_EQ(g.GetLayer(), 1);
}

TEST_F(PanelGroup, TheTitleSitsBetweenItsEndCapsAndTheRightCapStaysInside) {
    struct Case {
        const char* title;
        int width;
    };
    for (const Case c : {Case{"Group", 200}, Case{"A title far wider than its group", 80}}) {
        SCOPED_TRACE(c.title);
        CPanelBoxWnd& g = Open("lines4", c.title, c.width);
        platform::Canvas dc(c.width, 100);
        g.Draw(dc);
        // From the left edge the top line runs: corner 10, cap 4, gap 4, title, gap 4, cap 4, then
        // the line again. That is where the 8 before and after the title comes from.
        const int left = 2, top = 2 + 2 * Quarter(), right = c.width - 2;
        ASSERT_EQ(dc.DrawnTexts().size(), 1u);
        const platform::DrawnText& text = dc.DrawnTexts()[0];
        EXPECT_EQ(text.text, c.title);
        EXPECT_EQ(text.position, (platform::Point{left + 10 + 8, 0}));
        // The title is measured in the font it was drawn with, so the expected places follow the
        // skin's font instead of fixed numbers.
        SkinFontScope font(host.skin, dc, "panel_group", platform::TA_LEFT);
        const int title_width = dc.GetTextExtent(c.title).cx;
        font.Restore();
        EXPECT_EQ(dc.GetPixel(left + 10, top + 1), Ref(kLeftCap));
        // The right cap is held four pixels short of the right corner. At width 80 that limit is
        // 78 - 10 - 4 = 64, and a title wider than 40 pixels reaches it.
        const int cap = std::min(right - 10 - 4, left + 10 + 8 + title_width + 4);
        EXPECT_EQ(dc.GetPixel(cap, top + 1), Ref(kRightCap));
        EXPECT_LE(cap, right - 10 - 4);
        // The line resumes past the title only where there is room.
        const int resume = left + 10 + 8 + title_width + 8;
        if (resume < right - 10) EXPECT_EQ(dc.GetPixel(resume, top + 1), Ref(kMiddle));
        // The host must let go of the group before it is destroyed, or it would keep a dangling
        // child into the next round.
        host.RemoveChild(group.get());
        group.reset();
    }
}

TEST_F(PanelGroup, WithoutALinesPictureThereIsNoFrame) {
    // The group has a title here, so the empty text list below shows that the title is left out
    // along with the frame.
    CPanelBoxWnd& g = Open("bare", "Group");
    EXPECT_FALSE(g.IsOpen());
    EXPECT_EQ(g.Picture(), nullptr);
    platform::Canvas dc(200, 100);
    g.Draw(dc);
    EXPECT_TRUE(dc.DrawnTexts().empty());
    EXPECT_EQ(dc.GetPixel(2, 50), 0xFFFFFFu);  // the canvas as it was made
}

TEST_F(PanelGroup, ALineWithoutARepeatingPartIsNotDrawn) {
    CPanelBoxWnd& g = Open("lines11", "");  // 21 - 2 x 11 < 0 pixels to repeat
    ASSERT_TRUE(g.IsOpen());
    platform::Canvas dc(200, 100);
    g.Draw(dc);  // returns: no line loops forever
    const int top = 2 + 2 * Quarter();
    // The corners come from the 21 x 21 block and not from the strips, so they still appear.
    EXPECT_EQ(dc.GetPixel(2, top), Ref(kTopLeft));
    EXPECT_NE(dc.GetPixel(100, top + 1), Ref(kMiddle));
    EXPECT_NE(dc.GetPixel(2, 50), Ref(kSide));
}

TEST_F(PanelGroup, OnlyTheBorderAnswersAndOnlyInEditMode) {
    CPanelBoxWnd& g = Open("lines4", "Group");
    const int q = Quarter();
    // Points are relative to the group. The top border reaches past the line: it starts at 2 + 2q,
    // is 4 pixels thick and answers for two more rows, so 8 + 2q - 1 is the last row that hits.
    const platform::Point border{3, 50}, middle{100, 50}, below_title{100, 8 + 2 * q - 1};
    EXPECT_FALSE(g.HitTest(border));
    EXPECT_FALSE(g.HitTest(middle));
    // The mode changes while the group is open, and the next HitTest has to follow it without a
    // reopen.
    host.editable = true;
    EXPECT_TRUE(g.HitTest(border));
    EXPECT_TRUE(g.HitTest(below_title));
    EXPECT_FALSE(g.HitTest(middle));
    EXPECT_FALSE(g.HitTest({100, 8 + 2 * q}));  // the first row inside
    EXPECT_FALSE(g.HitTest({-1, 50}));
}

TEST_F(PanelGroup, ATitledGroupLooksAsItsReference) {
    // The title, the size and the background below are all part of the reference picture; changing
    // one of them needs a new picture.
    CPanelBoxWnd& g = Open("lines4", "Filter");
    platform::Canvas dc(200, 100);
    dc.FillSolidRect(platform::Rect{0, 0, 200, 100}, platform::Rgb(40, 40, 40));  // the title is white
    g.Draw(dc);
    const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/gui/panel_objects/references/panel_group.png";
    EXPECT_TRUE(MatchesReferencePng(dc.Target().Surface(), reference, TextLimit(dc.Target().Surface())));
}

}  // namespace
}  // namespace kv::test
