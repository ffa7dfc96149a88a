// Skin pictures: loading with a mask file, a transparent pixel or nothing,
// the tint-coverage form, and drawing (blend formulas, tiles, clipping).
#include <gtest/gtest.h>

#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/messages/message_sink.h"
#include "tests/gui/skins/skin_files.h"

namespace kv {
namespace {

using platform::Canvas;
using test::Rgb;

constexpr uint32_t kBackground = 0x0000FF;  // blue, as 0x00RRGGBB

// Target() is not const, hence the cast. The top byte is masked off because it is no part of the
// colour that the tests compare.
uint32_t Rgb24(const Canvas& c, int x, int y) {
    return const_cast<Canvas&>(c).Target().GetPixel(x, y) & 0xFFFFFF;
}

// A blue ground makes leftover background easy to tell in the low byte. platform::Rgb takes red,
// green, blue and packs red lowest, so the same blue is written differently from kBackground.
struct BlueCanvas : Canvas {
    BlueCanvas(int w, int h) : Canvas(w, h) { FillSolidRect(platform::Rect{0, 0, w, h}, platform::Rgb(0, 0, 255)); }
};

class SkinBitmapFiles : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    // Catches the messages that loading raises, so a test can check their text and count.
    platform::MessageRecorder m_messages;
};

TEST_F(SkinBitmapFiles, AGreyMaskHalvesTheColourAndLetsHalfTheBackgroundThrough) {
    const std::string path = m_dir.Path() + "p.bmp";
    test::WriteBmp(path, test::MakeRgb(2, 1, [](int, int) { return 0xC86432u; }));  // 200, 100, 50
    // The mask is found by name, the picture's name with "_mask" before the extension. Its grey is
    // the transparency: 0x80 lets half through and black is opaque.
    test::WriteBmp(m_dir.Path() + "p_mask.bmp",
                   test::MakeRgb(2, 1, [](int x, int) { return x == 0 ? 0x808080u : 0x000000u; }));
    CSkinBitmap picture("p", 0);
    // The loaders return true on failure, so success is a false here and in the tests below.
    ASSERT_FALSE(picture.LoadWithMask(path, -1, -1));
    ASSERT_EQ(picture.GetForm(), CSkinBitmap::Form::Pixels);
    // Stored premultiplied: channel x (256 - 128) / 256, transparency 128.
    EXPECT_EQ(picture.PixelWords()[0], (100u << 8) | (50u << 16) | (25u << 24) | 128u);
    EXPECT_EQ(picture.PixelWords()[1], (200u << 8) | (100u << 16) | (50u << 24));

    BlueCanvas dc(2, 1);
    picture.DrawPart(dc, 0, 0, 2, 1, 0, 0);
    // Each channel: stored + background x 128 / 256.
    EXPECT_EQ(Rgb24(dc, 0, 0), (100u << 16) | (50u << 8) | (25u + 255 * 128 / 256));
    EXPECT_EQ(Rgb24(dc, 1, 0), 0xC86432u);
}

TEST_F(SkinBitmapFiles, AMaskSmallerThanThePictureLeavesTheRestOpaque) {
    const std::string path = m_dir.Path() + "p.bmp";
    test::WriteBmp(path, test::MakeRgb(3, 2, [](int, int) { return 0x102030u; }));
    // A single white mask pixel, which covers (0, 0). The mask is not stretched to the picture's
    // size, so places past its right or lower edge count as unmasked.
    test::WriteBmp(m_dir.Path() + "p_mask.bmp", test::MakeRgb(1, 1, [](int, int) { return 0xFFFFFFu; }));
    CSkinBitmap picture("p", 0);
    ASSERT_FALSE(picture.LoadWithMask(path, -1, -1));
    BlueCanvas dc(3, 2);
    picture.DrawPart(dc, 0, 0, 3, 2, 0, 0);
    // Transparency 255 must give the background exactly. The blend formula alone would give 255 x
    // 255 / 256 = 254.
    EXPECT_EQ(Rgb24(dc, 0, 0), kBackground);
    EXPECT_EQ(Rgb24(dc, 2, 0), 0x102030u);
    EXPECT_EQ(Rgb24(dc, 0, 1), 0x102030u);
}

TEST_F(SkinBitmapFiles, TheTransparentPixelsColourIsTransparentEverywhere) {
    const std::string path = m_dir.Path() + "k.bmp";
    // Magenta at (0, 0) and at (2, 1); grey elsewhere.
    test::WriteBmp(path, test::MakeRgb(3, 2, [](int x, int y) {
                       return (x + y == 0 || (x == 2 && y == 1)) ? 0xFF00FFu : 0x808080u;
                   }));
    // The description lies beside the picture under the same name with .txt. It names a place, and
    // the colour found at that place becomes the transparent one.
    test::WriteSkinText(m_dir.Path() + "k.txt", "transparent_pixel 0 0\n");
    CAnimBitmap picture("k", 0);
    ASSERT_FALSE(picture.LoadDescription(path));
    BlueCanvas dc(3, 2);
    picture.DrawPart(dc, 0, 0, 3, 2, 0, 0);
    EXPECT_EQ(Rgb24(dc, 0, 0), kBackground);
    // This pixel is not named in the description; it is transparent because it has the same
    // magenta as (0, 0).
    EXPECT_EQ(Rgb24(dc, 2, 1), kBackground);
    EXPECT_EQ(Rgb24(dc, 1, 0), 0x808080u);
}

TEST_F(SkinBitmapFiles, WithoutTransparencyAPictureDrawsOpaque) {
    const std::string path = m_dir.Path() + "o.bmp";
    // Red steps with x and blue with y, so all twelve pixels differ and a swapped or shifted row
    // or column shows.
    const Rgb source = test::MakeRgb(4, 3, [](int x, int y) { return uint32_t(x * 60) << 16 | uint32_t(y * 80); });
    test::WriteBmp(path, source);
    CAnimBitmap picture("o", 0);
    ASSERT_FALSE(picture.LoadDescription(path));
    // With no mask and no description file there is nothing to blend, and the picture stays in
    // image form instead of premultiplied words.
    EXPECT_EQ(picture.GetForm(), CSkinBitmap::Form::Image);
    BlueCanvas dc(4, 3);
    picture.DrawPart(dc, 0, 0, 4, 3, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb24(dc, x, y), source.At(x, y));
}

TEST_F(SkinBitmapFiles, AFileThatIsThereButUnreadableSaysWhyInABoxTitledError) {
    const std::string path = m_dir.Path() + "bad.bmp";
    // The text begins with the BMP signature "BM" but is 31 bytes long, less than the 14-byte file
    // header and 40-byte info header together, so reading fails in the header.
    test::WriteSkinText(path, "BM this is not a picture at all");
    CSkinBitmap picture("bad", 0);
    // True means failure. The reason goes to the message sink, not to the caller.
    EXPECT_TRUE(picture.LoadPlain(path));
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0].caption, "Error");
    EXPECT_EQ(m_messages.Messages()[0].text, path + ": the BMP header runs past the end of the file");
    // A missing file fails silently.
    m_messages.Clear();
    EXPECT_TRUE(picture.LoadPlain(m_dir.Path() + "none.bmp"));
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(SkinBitmapFiles, TintCoverageMixesByCoverage) {
    const std::string path = m_dir.Path() + "t.bmp";
    // Coverage (r + g + b) / 3: 255, 128, 0.
    const uint32_t greys[] = {0xFFFFFF, 0x808080, 0x000000};
    test::WriteBmp(path, test::MakeRgb(3, 1, [&](int x, int) { return greys[x]; }));
    // Kind 2 makes loading keep a coverage value per pixel in place of colours; kind 0 above gave
    // the image form for the same sort of file.
    CAnimBitmap picture("t", 2);
    ASSERT_FALSE(picture.LoadDescription(path));
    ASSERT_EQ(picture.GetForm(), CSkinBitmap::Form::Coverage);
    BlueCanvas dc(3, 1);
    picture.DrawPartTinted(dc, 0, 0, 3, 1, 0, 0, platform::Rgb(255, 0, 0));
    // Full coverage gives the pure tint. The mixing formula used for the middle pixel would reach
    // only 254 of red.
    EXPECT_EQ(Rgb24(dc, 0, 0), 0xFF0000u);
    // (128 x 255 + 128 x 0) / 256 red, (128 x 0 + 128 x 255) / 256 blue.
    EXPECT_EQ(Rgb24(dc, 1, 0), (127u << 16) | 127u);
    EXPECT_EQ(Rgb24(dc, 2, 0), kBackground);
}

// A pixel-form picture of 300 x 200 with a colour per place and a
// transparency per column.
struct Pattern : CSkinBitmap {
    Pattern() : CSkinBitmap("pattern", 0) {
        std::vector<uint32_t> words;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                words.push_back(SkinPixelWord(uint32_t(x & 0xFF) << 16 | uint32_t(y) << 8 | 0x40, (x * 7) & 0xFF));
        SetPixelWords(300, 200, std::move(words));
    }
};

// Works out a blended pixel independently of the drawing code. The row length 300 is that of
// Pattern, so it fits no other width, and (sx, sy) must lie inside the picture.
uint32_t Expected(const CSkinBitmap& picture, int sx, int sy, uint32_t background) {
    const uint32_t p = picture.PixelWords()[static_cast<size_t>(sy) * 300 + sx];
    const uint32_t t = p & 0xFF;
    // The stored channel is already scaled by the opaque share, so just the background is
    // multiplied. Every channel is cut down separately, as in 255 x 128 >> 8 = 127; rounding here
    // would break the exact comparisons.
    const uint32_t r = ((p >> 8) & 0xFF) + (((background >> 16) & 0xFF) * t >> 8);
    const uint32_t g = ((p >> 16) & 0xFF) + (((background >> 8) & 0xFF) * t >> 8);
    const uint32_t b = (p >> 24) + ((background & 0xFF) * t >> 8);
    // Full transparency is a case of its own, because the formula would darken a background of 255
    // to 254.
    return t == 255 ? background : r << 16 | g << 8 | b;
}

TEST(SkinBitmapDrawing, ALargeAreaDrawsEveryPixelByTheFormula) {
    const Pattern picture;
    BlueCanvas dc(260, 140);
    picture.DrawPart(dc, 5, 5, 250, 130, 20, 30);
    for (int y = 0; y < 140; ++y) {
        for (int x = 0; x < 260; ++x) {
            // The drawn area leaves a border of five pixels on all four sides, which must keep the
            // background. The right and lower ends are exclusive: 5 + 250 = 255 is already
            // outside.
            const bool inside = x >= 5 && x < 255 && y >= 5 && y < 135;
            const uint32_t want = inside ? Expected(picture, x - 5 + 20, y - 5 + 30, kBackground) : kBackground;
            // ASSERT stops at the first wrong pixel, so a broken formula does not print thousands
            // of failures.
            ASSERT_EQ(Rgb24(dc, x, y), want) << "(" << x << ", " << y << ")";
        }
    }
}

TEST(SkinBitmapDrawing, ANegativeXDrawsFromTheMatchingSourceColumn) {
    const Pattern picture;
    BlueCanvas dc(50, 10);
    picture.DrawPart(dc, -30, 0, 60, 10, 0, 0);
    // The first 30 source columns fall left of the canvas, so canvas x 0 shows source column 30.
    // The area ends at -30 + 60 = 30, and from there the background stays.
    for (int x = 0; x < 50; ++x) EXPECT_EQ(Rgb24(dc, x, 0), x < 30 ? Expected(picture, x + 30, 0, kBackground) : kBackground);
}

TEST(SkinBitmapDrawing, SourceRectanglesBeyondThePictureDrawOnlyWhatItHas) {
    const Pattern picture;
    BlueCanvas dc(40, 40);
    struct Case { int x, y, w, h, sx, sy; };
    // The cases draw over one another on one canvas. They cover a source running off the lower
    // right, one starting before the picture, huge sizes, a start beyond it, a negative width, and
    // the smallest int, where 10 minus the source start no longer fits an int.
    for (const Case& c : {Case{0, 0, 40, 40, 290, 195}, Case{0, 0, 40, 40, -10, -5}, Case{0, 0, 1 << 30, 1 << 30, 0, 0},
                          Case{0, 0, 40, 40, 1 << 30, 0}, Case{0, 0, -5, 40, 0, 0}, Case{10, 10, 40, 40, -2147483647 - 1, 0}}) {
        picture.DrawPart(dc, c.x, c.y, c.w, c.h, c.sx, c.sy);
    }
    // The second case: the picture's (0, 0) lands at (10, 5).
    EXPECT_EQ(Rgb24(dc, 39, 39), Expected(picture, 39, 39, Expected(picture, 29, 34, kBackground)));
}

TEST(SkinBitmapDrawing, TheClipRegionBoundsTheDrawing) {
    const Pattern picture;
    BlueCanvas dc(30, 30);
    // The clip is set before the origin moves, so it stays at canvas pixels 10 to 19 while the
    // picture shifts by 5. Canvas (10, 10) therefore shows source (5, 5).
    dc.IntersectClipRect(platform::Rect{10, 10, 20, 20});
    dc.SetViewportOrg(5, 5);
    picture.DrawPart(dc, 0, 0, 30, 30, 0, 0);
    EXPECT_EQ(Rgb24(dc, 9, 9), kBackground);
    EXPECT_EQ(Rgb24(dc, 10, 10), Expected(picture, 5, 5, kBackground));
    EXPECT_EQ(Rgb24(dc, 19, 19), Expected(picture, 14, 14, kBackground));
    EXPECT_EQ(Rgb24(dc, 20, 20), kBackground);
}

TEST(SkinBitmapDrawing, AnEmptyPictureDrawsNothingAndSaysSoOnce) {
    // Must exist before the first draw, or the message would go elsewhere.
    platform::MessageRecorder messages;
    CSkinBitmap picture("empty", 0);
    BlueCanvas dc(4, 4);
    picture.DrawPart(dc, 0, 0, 4, 4, 0, 0);
    // The second draw adds no message: the picture remembers that it has complained, so repeated
    // painting does not flood the user.
    picture.DrawPart(dc, 0, 0, 4, 4, 0, 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"ERROR: trying to draw non initialised bmp"});
    EXPECT_EQ(Rgb24(dc, 0, 0), kBackground);
}

TEST(SkinBitmapDrawing, ACompiledInPictureIsTransparentByItsCornerColour) {
    // Pixel (0, 0) supplies the key colour. The same green stands at (0, 1), and the other two
    // pixels differ from it.
    const uint32_t rgb[] = {0x00FF00, 0x123456, 0x00FF00, 0x654321};
    const auto keyed = CAnimBitmap::FromPixels("icon", 2, 2, rgb, true);
    const auto opaque = CAnimBitmap::FromPixels("icon", 2, 2, rgb, false);
    // A picture made from pixels is a film strip of one frame: the frame is as wide as the
    // picture, and the last frame's index is 0.
    EXPECT_EQ(keyed->m_frame_width, 2);
    EXPECT_EQ(keyed->m_last_frame, 0);
    BlueCanvas a(2, 2), b(2, 2);
    keyed->DrawPart(a, 0, 0, 2, 2, 0, 0);
    opaque->DrawPart(b, 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(Rgb24(a, 0, 0), kBackground);
    EXPECT_EQ(Rgb24(a, 0, 1), kBackground);
    EXPECT_EQ(Rgb24(a, 1, 0), 0x123456u);
    EXPECT_EQ(Rgb24(b, 0, 0), 0x00FF00u);
    EXPECT_EQ(Rgb24(b, 1, 1), 0x654321u);
}

}  // namespace
}  // namespace kv
