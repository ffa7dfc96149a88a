// The canvas's primitives against exact pixels.
#include "platform/canvas/canvas.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/canvas/system_metrics.h"
#include "tests/platform/canvas/pixel_grid.h"

namespace kv::platform {
namespace {

using kv::test::GridColour;
using kv::test::GridOf;
using kv::test::Rows;

constexpr uint8_t kSelectionPattern[8] = {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44};

// A 4 x 2 picture: red, transparent, green, blue / blue, blue, red,
// transparent; its transparent colour is blue.
Picture TestPicture() {
    Picture p(4, 2);
    // Words are alpha, red, green, blue from the high byte down. The transparent pixel is all
    // zero, so a mode that ignores alpha shows it as black ('#'), while drawing by alpha leaves
    // the background.
    const uint32_t row0[4] = {0xFFFF0000u, 0x00000000u, 0xFF00FF00u, 0xFF0000FFu};
    const uint32_t row1[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0x00000000u};
    for (int x = 0; x < 4; ++x) {
        p.Row(0)[x] = row0[x];
        p.Row(1)[x] = row1[x];
    }
    // The pixels were written straight through Row, so the picture is told of the change once they
    // are all in.
    p.Changed();
    p.SetTransparentColour(Rgb(0, 0, 255));
    return p;
}

// One drawing and the grid it must leave, one letter a pixel. The background is a letter of the
// same alphabet and fills the canvas before draw runs.
struct PrimitiveCase {
    const char* name;
    int width;
    int height;
    char background;
    std::function<void(Canvas&)> draw;
    std::string expected;
};

TEST(Canvas, PrimitivesDrawExactPixels) {
    const Picture picture = TestPicture();
    const PrimitiveCase cases[] = {
        {"a 1-px line leaves out its end point", 8, 3, '.',
         [](Canvas& c) {
             // From x = 1 up to but not including x = 6: five pixels.
             c.MoveTo(1, 1);
             c.LineTo(6, 1);
         },
         Rows({"........", ".#####..", "........"})},
        {"a diagonal line", 6, 6, '.',
         [](Canvas& c) {
             c.MoveTo(0, 0);
             c.LineTo(5, 5);
         },
         Rows({"#.....", ".#....", "..#...", "...#..", "....#.", "......"})},
        {"a polyline's corner is drawn once (R2_NOT would undo a second)", 7, 5, '.',
         [](Canvas& c) {
             // Inverting makes a repeated pixel visible as a gap. The first segment stops short of
             // (5, 1) and the second starts there, so the corner is inverted once; the last point,
             // (5, 4), is left out as with any line.
             c.SetROP2(R2_NOT);
             c.Polyline({{1, 1}, {5, 1}, {5, 4}});
         },
         Rows({".......", ".#####.", ".....#.", ".....#.", "......."})},
        {"a fill covers left and top, not right and bottom", 7, 5, '.',
         [](Canvas& c) { c.FillSolidRect(Rect{2, 1, 5, 3}, Rgb(255, 0, 0)); },
         Rows({".......", "..rrr..", "..rrr..", ".......", "......."})},
        {"a rectangle: the pen on the outer pixels, the brush inside", 7, 6, '.',
         [](Canvas& c) {
             // No pen is selected, so the outline is the canvas's own black, 1 px wide. It takes x
             // 1 to 5 and y 1 to 4, as right and bottom are exclusive, and leaves x 2 to 4 and y 2
             // to 3 for the brush.
             c.SelectBrush(Brush::Solid(Rgb(255, 0, 0)));
             c.Rectangle(Rect{1, 1, 6, 5});
         },
         Rows({".......", ".#####.", ".#rrr#.", ".#rrr#.", ".#####.", "......."})},
        {"a polygon: filled by pixel centres, then outlined", 9, 6, '.',
         [](Canvas& c) {
             // The outline closes itself from the last point to the first. Each corner therefore
             // starts a side and is drawn, although each side leaves out its own end: (7, 1) and
             // (1, 4) both show.
             c.SelectBrush(Brush::Solid(Rgb(255, 0, 0)));
             c.Polygon({{1, 1}, {7, 1}, {1, 4}});
         },
         Rows({".........", ".#######.", ".#rr##...", ".###.....", ".#.......", "........."})},
        {"the 0x11/0x44 pattern inverts from the rectangle's corner", 10, 4, '.',
         [](Canvas& c) { c.XorPattern(Rect{1, 0, 9, 4}, kSelectionPattern); },
         Rows({"....#...#.", "..#...#...", "....#...#.", "..#...#..."})},
        {"a focus rectangle inverts every other pixel of its ring", 6, 4, '.',
         [](Canvas& c) { c.DrawFocusRect(Rect{0, 0, 6, 4}); },
         Rows({"#.#.#.", ".....#", "#.....", ".#.#.#"})},
        {"a diagonal cross-hatch, transparent between its lines", 8, 8, '.',
         [](Canvas& c) {
             c.SetBkMode(TRANSPARENT);
             c.FillRect(Rect{0, 0, 8, 8}, Brush::Hatched(HS_DIAGCROSS, Rgb(0, 0, 0)));
         },
         Rows({"#.......", ".#.....#", "..#...#.", "...#.#..", "....#...", "...#.#..", "..#...#.", ".#.....#"})},
        {"a hatch in OPAQUE mode fills between its lines with the background colour", 4, 2, '.',
         [](Canvas& c) {
             c.SetBkColor(Rgb(255, 0, 0));
             c.FillRect(Rect{0, 0, 4, 2}, Brush::Hatched(HS_DIAGCROSS, Rgb(0, 0, 0)));
         },
         Rows({"#rrr", "r#rr"})},
        {"a sunken 3-D edge with its middle filled", 6, 5, 'o',
         [](Canvas& c) {
             // The background is 'o' here, so the '.' pixels on the right and at the bottom are
             // known to have been drawn white and not merely left alone.
             Rect r{0, 0, 6, 5};
             c.DrawEdge(r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
         },
         Rows({"sssss.", "sdddl.", "sdffl.", "sllll.", "......"})},
        {"the size grip: ridges in the bottom-right corner, nothing else touched", 10, 10, 'o',
         [](Canvas& c) { c.DrawSizeGrip(Rect{0, 0, 10, 10}); },
         Rows({"ooooooooos", "ooooooooso", "oooooooso.", "ooooooso.s", "oooooso.ss", "ooooso.sso", "oooso.sso.",
               "ooso.sso.s", "oso.sso.ss", "so.sso.sso"})},
        {"the viewport origin moves drawing, the clip bounds it", 8, 5, '.',
         [](Canvas& c) {
             c.SetViewportOrg(2, 1);
             // Taken in logical coordinates, after the origin has moved: 0 to 3 by 0 to 2 becomes
             // x 2 to 4 and y 1 to 2 on the canvas, and the far larger fill is cut to that.
             c.IntersectClipRect(Rect{0, 0, 3, 2});
             c.FillSolidRect(Rect{-5, -5, 20, 20}, Rgb(255, 0, 0));
         },
         Rows({"........", "..rrr...", "..rrr...", "........", "........"})},
        {"a picture drawn opaque: its alpha is ignored", 6, 4, '.',
         [&](Canvas& c) { c.DrawPicture(picture, 1, 1, PictureMode::Opaque); },
         Rows({"......", ".r#gb.", ".bbr#.", "......"})},
        {"a picture drawn by its alpha", 6, 4, '.',
         [&](Canvas& c) { c.DrawPicture(picture, 1, 1, PictureMode::Alpha); },
         Rows({"......", ".r.gb.", ".bbr..", "......"})},
        {"a picture drawn by its transparent colour", 6, 4, '.',
         [&](Canvas& c) { c.DrawPicture(picture, 1, 1, PictureMode::TransparentColour); },
         Rows({"......", ".r#g..", "...r#.", "......"})},
        {"a part of a picture is cut to the picture's bounds", 6, 4, '.',
         [&](Canvas& c) {
             c.DrawPicturePart(picture, 1, 1, 3, 2, 2, 0);  // 2 columns are left
             // Source columns -1, 0 and 1 are asked for. Column -1 does not exist, so target x = 0
             // is skipped and the two blue pixels still land at x = 1 and 2, not moved to the
             // left.
             c.DrawPicturePart(picture, 0, 3, 3, 1, -1, 1);  // starts a pixel later
         },
         Rows({"......", ".gb...", ".r#...", ".bb..."})},
        {"blits combine the source with the destination", 4, 1, '.',
         [&](Canvas& c) {
             // The last blit needs a black target, since OR with white would stay white. Over
             // white, AND with red leaves red and exclusive-or with red gives cyan; over black, OR
             // gives red.
             c.FillSolidRect(Rect{3, 0, 4, 1}, Rgb(0, 0, 0));
             c.BitBlt(0, 0, 1, 1, picture, 0, 0, SRCCOPY);
             c.BitBlt(1, 0, 1, 1, picture, 0, 0, SRCAND);
             c.BitBlt(2, 0, 1, 1, picture, 0, 0, SRCINVERT);
             c.BitBlt(3, 0, 1, 1, picture, 0, 0, SRCPAINT);
         },
         Rows({"rrcr"})},
    };
    for (const PrimitiveCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        // A new canvas for each case, so that no pen, brush, origin or clip carries over to the
        // next.
        Canvas canvas(pc.width, pc.height);
        canvas.FillSolidRect(Rect{0, 0, pc.width, pc.height}, GridColour(pc.background));
        pc.draw(canvas);
        EXPECT_EQ(GridOf(canvas), pc.expected);
    }
}

// A background where every pixel differs from its neighbours.
void Gradient(Canvas& c) {
    for (int y = 0; y < c.Height(); ++y) {
        // On the 16 x 12 canvas used below, red reaches 225 and green 220, so both fit a byte. The
        // product reaches 15 * 11 * 7 = 1155 and needs the mask.
        for (int x = 0; x < c.Width(); ++x) c.SetPixel(x, y, Rgb(x * 15, y * 20, (x * y * 7) & 0xFF));
    }
}

TEST(Canvas, InvertingOperationsDrawnTwiceLeaveNoTrace) {
    const Picture red = [] {
        Picture p(3, 3);
        p.Fill(0xFFFF0000u);
        return p;
    }();
    const struct {
        const char* name;
        std::function<void(Canvas&)> draw;
    } cases[] = {
        {"R2_NOT polyline", [](Canvas& c) {
             c.SetROP2(R2_NOT);
             c.Polyline({{1, 1}, {12, 3}, {4, 10}, {1, 1}});
         }},
        {"R2_XORPEN line", [](Canvas& c) {
             c.SetROP2(R2_XORPEN);
             // Exclusive-or with pure red flips the red channel alone, so green and blue must come
             // through both drawings unchanged.
             c.SelectPen(Pen{PS_SOLID, 1, Rgb(255, 0, 0)});
             c.MoveTo(0, 11);
             c.LineTo(15, 0);
         }},
        {"R2_NOT wide polygon outline", [](Canvas& c) {
             c.SetROP2(R2_NOT);
             c.SelectPen(Pen{PS_SOLID, 3, 0});
             // Without a brush only the wide outline inverts, and the inside is left as it was.
             c.SelectBrush(Brush::Null());
             c.Polygon({{2, 2}, {13, 2}, {8, 9}});
         }},
        {"pattern", [](Canvas& c) { c.XorPattern(Rect{0, 0, 16, 12}, kSelectionPattern); }},
        {"focus rectangle", [](Canvas& c) { c.DrawFocusRect(Rect{2, 1, 13, 9}); }},
        {"drag rectangle", [](Canvas& c) { c.DrawDragRect(Rect{1, 1, 15, 11}, Size{3, 2}); }},
        {"inverted rectangle", [](Canvas& c) { c.InvertRect(Rect{3, 3, 9, 7}); }},
        {"exclusive-or blit", [&](Canvas& c) { c.BitBlt(5, 5, 3, 3, red, 0, 0, SRCINVERT); }},
        {"inverted through overlapping clip rectangles", [](Canvas& c) {
             // The rectangles share x 5 to 9 and y 4 to 7. Inverting through each in turn would
             // flip those pixels twice within a single drawing.
             c.SetClipRects({Rect{0, 0, 10, 8}, Rect{5, 4, 16, 12}});
             c.InvertRect(Rect{0, 0, 16, 12});
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Canvas canvas(16, 12);
        Gradient(canvas);
        const std::string before = [&] {
            Picture copy = canvas.Target().Clone();
            // Reads 16 pixels * 4 bytes * 12 rows = 768 bytes on from the first row, which relies
            // on the copy's rows lying end to end, 64 bytes each. The pixels function below goes
            // row by row and needs no such layout.
            return std::string(reinterpret_cast<const char*>(copy.Row(0)), 16 * 4 * 12);
        }();
        auto pixels = [&] {
            Picture& p = canvas.Target();
            std::string s;
            for (int y = 0; y < 12; ++y) s.append(reinterpret_cast<const char*>(p.Row(y)), 16 * 4);
            return s;
        };
        // Saving and restoring around each drawing gives the second one the same raster operation,
        // pen and clip as the first. Without it, settings left over from the first could change
        // what the second draws.
        canvas.SaveDC();
        tc.draw(canvas);
        canvas.RestoreDC(-1);
        // Guards the comparison further down: an operation that drew nothing at all would also
        // leave every pixel as before.
        EXPECT_NE(pixels(), before) << "the first drawing shows";
        canvas.SaveDC();
        tc.draw(canvas);
        canvas.RestoreDC(-1);
        EXPECT_EQ(pixels(), before) << "the second drawing restores every pixel";
    }
}

// Rectangles and points from stored documents can be anything: drawing with
// far-out coordinates costs what the visible part costs (no walk over
// billions of pixels), never overflows, and draws what is visible.
TEST(Canvas, FarCoordinatesDrawTheirVisiblePartOnly) {
    // Fits an int, whose maximum is 2147483647, but the distance from -kBig to kBig is 4000000000
    // and does not. A width or height worked out in plain int would overflow.
    constexpr int kBig = 2000000000;
    const struct {
        const char* name;
        std::function<void(Canvas&)> draw;
        std::string expected;
    } cases[] = {
        {"a line across", [](Canvas& c) {
             c.MoveTo(-kBig, 2);
             c.LineTo(kBig, 2);
         },
         Rows({"......", "......", "######", "......"})},
        {"a line ending far away keeps its visible start", [](Canvas& c) {
             c.MoveTo(1, 1);
             c.LineTo(kBig, 1);
         },
         Rows({"......", ".#####", "......", "......"})},
        {"a focus rectangle far larger than the image", [](Canvas& c) { c.DrawFocusRect(Rect{1, 1, kBig, kBig}); },
         Rows({"......", ".#.#.#", "......", ".#...."})},
        {"frames and edges", [](Canvas& c) {
             c.FrameRect(Rect{-kBig, 0, kBig, 3}, Brush::Solid(0));
             Rect r{-kBig, -kBig, kBig, kBig};
             c.DrawEdge(r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
             c.DrawSizeGrip(Rect{-kBig, -kBig, kBig, kBig});
             c.DrawFrameControl(Rect{-kBig, -kBig, kBig, kBig}, DFC_SCROLL, DFCS_SCROLLUP);
             c.DrawFrameControl(Rect{-kBig, -kBig, kBig, kBig}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
             // Covers everything drawn before it, so the grid checks this fill alone. The frames,
             // edges and controls above only have to come to an end with such coordinates.
             c.FillSolidRect(Rect{-kBig, -kBig, kBig, kBig}, Rgb(255, 0, 0));
         },
         Rows({"rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr"})},
        {"an origin pushed to the end of the range", [](Canvas& c) {
             // The two moves add up to 4000000000, past the range of an int. The fill ends at
             // logical 0, which is the origin itself and far off the 6 x 4 canvas, so nothing may
             // show; a sum that wrapped round would turn negative.
             c.SetViewportOrg(kBig, kBig);
             c.OffsetViewportOrg(kBig, kBig);
             c.FillSolidRect(Rect{-kBig, -kBig, 0, 0}, Rgb(255, 0, 0));
             c.DrawPicturePart(Picture(2, 2), -kBig, -kBig, kBig, kBig, -kBig, -kBig);
         },
         Rows({"......", "......", "......", "......"})},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // No background is filled in here: a new canvas is white, which the grid writes as '.'.
        Canvas canvas(6, 4);
        tc.draw(canvas);
        EXPECT_EQ(GridOf(canvas), tc.expected);
    }
    const Font* none = nullptr;
    Canvas canvas(6, 4);
    canvas.SelectFont(none);
    Rect far{-kBig, -kBig, kBig, kBig};
    EXPECT_EQ(canvas.DrawText("x", far, DT_CENTER), 0) << "no font, nothing drawn";
}

TEST(Canvas, ClipBoxAndSavedStatesFollowTheOrigin) {
    Canvas canvas(40, 30);
    EXPECT_EQ(canvas.GetClipBox(), (Rect{0, 0, 40, 30}));
    const int saved = canvas.SaveDC();
    canvas.SetViewportOrg(10, 5);
    // The clip box is given relative to the origin: moving it by (10, 5) turns 0 to 40 into -10 to
    // 30 and 0 to 30 into -5 to 25, for the same pixels.
    EXPECT_EQ(canvas.GetClipBox(), (Rect{-10, -5, 30, 25}));
    canvas.IntersectClipRect(Rect{0, 0, 8, 6});
    EXPECT_EQ(canvas.GetClipBox(), (Rect{0, 0, 8, 6}));
    // Shares just the pixel (7, 5) with the clip, which is enough. The next rectangle starts at x
    // = 8, the clip's exclusive right edge, and shares none.
    EXPECT_TRUE(canvas.RectVisible(Rect{7, 5, 20, 20}));
    EXPECT_FALSE(canvas.RectVisible(Rect{8, 0, 20, 20}));
    // Logical (8, 0) is (18, 5) on the canvas, well inside the image, yet a pixel outside the clip
    // is not read.
    EXPECT_EQ(canvas.GetPixel(8, 0), Canvas::CLR_INVALID);
    canvas.SaveDC();
    canvas.IntersectClipRect(Rect{100, 100, 120, 120});
    EXPECT_TRUE(canvas.GetClipBox().IsEmpty());
    canvas.FillSolidRect(Rect{-100, -100, 100, 100}, Rgb(255, 0, 0));  // nothing is visible
    // Goes back to the first save and discards the later one with it, which is why another restore
    // at the end of the test has nothing left to return to.
    EXPECT_TRUE(canvas.RestoreDC(saved));
    EXPECT_EQ(canvas.GetViewportOrg(), (Point{0, 0}));
    EXPECT_EQ(canvas.GetClipBox(), (Rect{0, 0, 40, 30}));
    // Lies within the clip that held before it became empty, so a fill that had fallen back to
    // that clip would show red here.
    EXPECT_EQ(canvas.GetPixel(12, 7), Rgb(255, 255, 255));
    EXPECT_FALSE(canvas.RestoreDC(-1)) << "nothing is saved any more";
}

// Excluded areas keep every kind of drawing out whatever the clip, outlive
// RestoreDC, and come back only as far as the clip reaches at the time.
TEST(Canvas, ExcludedAreasKeepDrawingOutUntilGivenBack) {
    Canvas canvas(8, 3);
    // Takes columns 2 to 4 out of all three rows, so the red fill that follows reaches only
    // columns 0, 1 and 5 to 7.
    canvas.SetExcluded({Rect{2, 0, 5, 3}});
    canvas.FillSolidRect(Rect{0, 0, 8, 3}, GridColour('r'));
    EXPECT_TRUE(canvas.RectVisible(Rect{2, 0, 5, 3})) << "what is excluded may still be drawn later";
    EXPECT_EQ(canvas.GetClipBox(), (Rect{0, 0, 8, 3}));

    const int saved = canvas.SaveDC();
    canvas.SetViewportOrg(2, 0);
    canvas.IntersectClipRect(Rect{0, 0, 3, 2});
    EXPECT_TRUE(canvas.ClipHolds(Rect{0, 0, 3, 2}));
    EXPECT_FALSE(canvas.ClipHolds(Rect{0, 0, 3, 3}));
    // The part outside the clip (the bottom row) stays excluded: nothing
    // drawn now would reach it.
    canvas.RemoveExcluded(Rect{0, 0, 4, 3});
    // Excluded areas are reported in canvas coordinates, not relative to the origin. The area
    // given back is x 2 to 5 and y 0 to 2 there; the clip cuts it to x 2 to 4 and y 0 to 1, which
    // leaves the bottom row.
    EXPECT_EQ(canvas.Excluded(), (std::vector<Rect>{{2, 2, 5, 3}}));
    canvas.FillSolidRect(Rect{-2, 0, 6, 3}, GridColour('g'));
    EXPECT_TRUE(canvas.RestoreDC(saved));
    // Restoring brings back the origin and the clip, but not the area already given back.
    EXPECT_EQ(canvas.Excluded(), (std::vector<Rect>{{2, 2, 5, 3}}));

    canvas.SetBkMode(OPAQUE);
    canvas.SelectPen(Pen{PS_SOLID, 1, GridColour('b')});
    canvas.MoveTo(0, 2);
    canvas.LineTo(8, 2);
    // cairo's own drawing is clipped the same way.
    cairo_t* cr = canvas.Cairo();
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The first rectangle is in the open and turns two blue pixels black. The second lies within
    // the excluded part, and x = 3 must stay white.
    cairo_rectangle(cr, 6, 2, 2, 1);
    cairo_rectangle(cr, 3, 2, 1, 1);
    cairo_fill(cr);
    // The canvas less the excluded part, as rectangles that do not overlap: the two full rows on
    // top, then the bottom row to the left and right of the gap.
    EXPECT_EQ(canvas.ClipRects(), (std::vector<Rect>{{0, 0, 8, 2}, {0, 2, 2, 3}, {5, 2, 8, 3}}));

    canvas.SetExcluded({});
    // Drawable again now that nothing is excluded. Its neighbours at x 2 and 3 were never drawn
    // and stay white.
    canvas.SetPixel(4, 2, GridColour('c'));
    EXPECT_EQ(GridOf(canvas), Rows({"rrgggrrr",
                                    "rrgggrrr",
                                    "bb..cb##"}));
}

TEST(Canvas, OnlyTheSmoothPolylineBlends) {
    Canvas canvas(12, 6);
    canvas.AaPolyline(std::vector<Point>{{1, 2}, {10, 2}}.data(), 2, 0xFF000000u, 1.5f, true);
    // The line's centre runs along y = 2.5, 1.5 px wide: row 2 is covered,
    // rows 1 and 3 a quarter.
    EXPECT_EQ(canvas.GetPixel(5, 2), Rgb(0, 0, 0));
    // The line spans y 1.75 to 3.25, so a quarter of row 1 is black over white: about 255 * 0.75 =
    // 191. The wide limits leave room for the rasteriser's own rounding.
    const int partial = RedOf(canvas.GetPixel(5, 1));
    EXPECT_GT(partial, 150);
    EXPECT_LT(partial, 230);
    EXPECT_EQ(canvas.GetPixel(5, 1), canvas.GetPixel(5, 3));

    Canvas plain(12, 6);
    plain.SelectPen(Pen{PS_SOLID, 3, Rgb(0, 0, 0)});
    plain.Polyline({{1, 2}, {10, 2}});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 12; ++x) {
            const COLORREF c = plain.GetPixel(x, y);
            // The same line with a 3 px pen covers rows 1 to 3 entirely. A single grey pixel
            // anywhere would mean that the ordinary polyline blends as well.
            EXPECT_TRUE(c == Rgb(0, 0, 0) || c == Rgb(255, 255, 255)) << x << "," << y;
        }
    }
    EXPECT_EQ(plain.GetPixel(5, 1), Rgb(0, 0, 0));
    EXPECT_EQ(plain.GetPixel(5, 3), Rgb(0, 0, 0));
    EXPECT_EQ(plain.GetPixel(5, 4), Rgb(255, 255, 255));
}

TEST(Canvas, PictureAlphaBlendsItsPremultipliedColour) {
    Picture half(1, 1);
    half.SetPixel(0, 0, 0x80800000u);  // red at half alpha, premultiplied
    Canvas canvas(1, 1);
    // Over white, red becomes 128 + 255 * (1 - 128 / 255) = 255, and green and blue 0 + 127.
    // Multiplying the colour by its alpha a second time would leave red near 191.
    canvas.DrawPicture(half, 0, 0, PictureMode::Alpha);
    const COLORREF c = canvas.GetPixel(0, 0);
    EXPECT_EQ(RedOf(c), 255);
    EXPECT_NEAR(GreenOf(c), 127, 1);
    EXPECT_NEAR(BlueOf(c), 127, 1);
}

TEST(Canvas, APictureDrawnIntoIsKeyedAfreshByItsTransparentColour) {
    Picture p(2, 1);
    p.Fill(PixelFromColour(Rgb(0, 0, 255)));
    p.SetTransparentColour(Rgb(0, 0, 255));
    Canvas target(2, 1);
    target.DrawPicture(p, 0, 0, PictureMode::TransparentColour);
    EXPECT_EQ(target.GetPixel(0, 0), Rgb(255, 255, 255));
    {
        // Draws into the picture's own pixels, and is gone before the picture is used again.
        // Anything the first DrawPicture worked out about which pixels are transparent is now out
        // of date: pixel 0 is red and must show, while pixel 1 is still blue and must not.
        Canvas into(p);
        into.SetPixel(0, 0, Rgb(255, 0, 0));
    }
    target.DrawPicture(p, 0, 0, PictureMode::TransparentColour);
    EXPECT_EQ(target.GetPixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(target.GetPixel(1, 0), Rgb(255, 255, 255));
}

TEST(SystemTables, ColoursAndMetricsThePanelUses) {
    EXPECT_EQ(GetSysColor(COLOR_CAPTIONTEXT), Rgb(0, 0, 0));
    EXPECT_EQ(GetSysColor(9), Rgb(0, 0, 0));
    EXPECT_EQ(GetSysColor(-1), 0u);
    // The count is one past the last valid index; an index off either end gives 0.
    EXPECT_EQ(GetSysColor(kSystemColourCount), 0u);
    const struct {
        int index;
        int value;
    } metrics[] = {{SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17}, {SM_CXSMICON, 16},
                   {SM_CYSMICON, 16},  {SM_CYEDGE, 2},     {SM_CXEDGE, 2}, {9999, 0}};
    for (const auto& m : metrics) EXPECT_EQ(GetSystemMetrics(m.index), m.value) << m.index;
    Canvas canvas(1, 1);
    EXPECT_EQ(canvas.GetDeviceCaps(BITSPIXEL), 32);
    SetDisplayDepthForTests(8);
    EXPECT_EQ(canvas.GetDeviceCaps(BITSPIXEL), 8);
    // The depth set above holds for every canvas in the process, so it has to be given back. 0
    // ends the override and brings back 32.
    SetDisplayDepthForTests(0);
    EXPECT_EQ(DisplayDepth(), 32);
}

TEST(Picture, PngRoundTripKeepsPixelsAndBadPathsFail) {
    Picture p = TestPicture();
    const std::string path = testing::TempDir() + "canvas_picture.png";
    std::string error;
    ASSERT_TRUE(WritePng(p, path, &error)) << error;
    const Picture back = Picture::ReadPng(path);
    ASSERT_EQ(back.Width(), 4);
    ASSERT_EQ(back.Height(), 2);
    for (int y = 0; y < 2; ++y) {
        // PNG stores colours without the alpha multiplied in. Each pixel here is either opaque or
        // all zero, so the conversion there and back loses nothing and exact equality can be asked
        // for.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(back.GetPixel(x, y), p.GetPixel(x, y)) << x << "," << y;
    }
    // Writing reports failure by its result and a message, reading by a null picture. A width of
    // zero or below gives a null picture as well.
    EXPECT_FALSE(WritePng(p, "/nonexistent-folder/x.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Picture::ReadPng("/nonexistent-folder/x.png").IsNull());
    EXPECT_TRUE(Picture(0, 5).IsNull());
    EXPECT_TRUE(Picture(-3, 5).IsNull());
}

}  // namespace
}  // namespace kv::platform
