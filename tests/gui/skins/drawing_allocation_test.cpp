// Drawing a skin picture allocates nothing, in every form, also where the
// part is clipped or lies outside the picture; and cached lookups neither.
#include <gtest/gtest.h>

#include "gui/skins/anim_bitmap.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_list.h"
#include "platform/canvas/canvas.h"
#include "tests/engine/support/alloc_counter.h"

namespace kv {
namespace {

TEST(SkinDrawing, AllocatesNothing) {
    std::vector<uint32_t> rgb(120 * 90);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    rgb[0] = 0x00FF00;
    const auto keyed = CAnimBitmap::FromPixels("keyed", 120, 90, rgb.data(), true);
    const auto opaque = CAnimBitmap::FromPixels("opaque", 120, 90, rgb.data(), false);
    CSkinBitmap tint("tint", 2);
    tint.SetCoverage(120, 90, std::vector<uint8_t>(120 * 90, 128));
    platform::Canvas dc(300, 200);
    dc.IntersectClipRect(platform::Rect{5, 5, 290, 190});
    dc.Target();  // the first flush of the canvas may set cairo up
    const long allocations = test::AllocationsDuring([&] {
        for (int x = -130; x < 300; x += 37) {
            keyed->DrawPart(dc, x, 10, 250, 130, 3, 2);
            opaque->DrawPart(dc, x, 20, 100, 100, -5, 0);
            opaque->CopyPart(dc, x, 30, 100, 100, 0, 0);
            tint.DrawPartTinted(dc, x, 40, 120, 90, 0, 0, 0x3366CC);
        }
    });
    EXPECT_EQ(allocations, 0);
}

TEST(SkinLookups, CachedFontsAllocateNothing) {
    SkinList list;
    const SkinFontInfo info{"tabbox", "DejaVu Sans", 12, 0};
    list.GetFont(info);
    EXPECT_EQ(test::AllocationsDuring([&] { list.GetFont(info); }), 0);
}

}  // namespace
}  // namespace kv
