// Fonts, the Windows-1252 conversion and the canvas's text.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/canvas/windows_1252.h"
#include "tests/gui/support/png_compare.h"

namespace kv::platform {
namespace {

// Checks text from font lookup down to pixels. The Font tests pin measured sizes and the family a
// face name resolves to, and the canvas tests build their expected positions on such sizes. Those
// tests select a font, set colours, alignment or an origin, draw, and then read either the pixels
// or DrawnTexts, the canvas's record of its texts in UTF-8 with their device positions. The widths
// hold for the DejaVu fonts, so a different font set would shift many expectations.
TEST(Font, ExtentsMatchTheStoredTable) {
    // DejaVu Sans at an em of 12 px, with hint metrics off: the advance
    // rounded up, and ascent + descent rounded up.
    const Font font("DejaVu Sans", 12);
    // The table's numbers belong to this family, so a substitute ends the test here instead of
    // failing row by row.
    ASSERT_EQ(font.Family(), "DejaVu Sans");
    const struct {
        const char* text;
        Size extent;
    } table[] = {{"8", {8, 14}}, {"M", {11, 14}}, {"", {0, 14}}, {"88888", {39, 14}}};
    // Advances are summed before rounding: five digits measure 39, not 5 x 8 = 40. An empty text
    // is 0 wide but keeps the full line height of 14.
    for (const auto& row : table) EXPECT_EQ(font.GetTextExtent(row.text), row.extent) << row.text;
    EXPECT_EQ(font.Ascent(), 11);
    EXPECT_EQ(font.CharSize(), (Size{9, 14}));
}

// An installed name comes back as it was written, lower case included, so matching ignores case
// without correcting the spelling. Common Windows faces and generic names map to a sans, serif or
// monospaced DejaVu family, and an unknown face ends at DejaVu Sans.
TEST(Font, FacesResolveToInstalledFamilies) {
    const struct {
        const char* face;
        const char* family;
    } table[] = {
        {"DejaVu Sans", "DejaVu Sans"},           {"dejavu sans mono", "dejavu sans mono"},
        {"Arial", "DejaVu Sans"},                 {"System", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},         {"Times New Roman", "DejaVu Serif"},
        {"serif", "DejaVu Serif"},                {"Courier New", "DejaVu Sans Mono"},
        {"monospace", "DejaVu Sans Mono"},        {"No Such Face At All", "DejaVu Sans"},
    };
    for (const auto& row : table) EXPECT_EQ(Font::ResolveFamily(row.face), row.family) << row.face;
    EXPECT_TRUE(Font::IsFamilyInstalled("DejaVu Serif"));
    // With Arial installed, the Arial row above could resolve to itself and would no longer test
    // substitution.
    EXPECT_FALSE(Font::IsFamilyInstalled("Arial")) << "the tests' font set holds DejaVu only";
    const std::vector<std::string> families = Font::InstalledFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans Mono"), families.end());
}

// Bytes 0xA0 to 0xFF keep their number as the code point and take two UTF-8 bytes: 0xE9 is U+00E9,
// written C3 A9. Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1, so they need
// their own mapping: 0x80 is U+20AC, three bytes.
TEST(Windows1252, BytesBecomeTheirCharacters) {
    const struct {
        std::string bytes;
        std::string utf8;
    } table[] = {
        {"Cutoff 5.0", "Cutoff 5.0"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},   // euro sign
        {"\x85", "\xE2\x80\xA6"},   // ellipsis
        {"\x9F", "\xC5\xB8"},       // Y with diaeresis
        {"\x81", "\xC2\x81"},       // unassigned: kept as the control character
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
    };
    for (const auto& row : table) EXPECT_EQ(Windows1252ToUtf8(row.bytes), row.utf8) << row.bytes;
}

// Copies Width() * 4 bytes from each row instead of one block, so padding between rows never
// enters the comparison.
std::string PixelsOf(Canvas& c) {
    Picture& p = c.Target();
    std::string s;
    for (int y = 0; y < p.Height(); ++y) s.append(reinterpret_cast<const char*>(p.Row(y)), p.Width() * 4);
    return s;
}

// TextOut takes Windows-1252 and TextOutUtf8 takes UTF-8, so the byte E9 and the pair C3 A9 must
// give the same pixels. The plain "e" guards against a false pass: a lost accent or a blank canvas
// would make all three pictures equal.
TEST(CanvasText, StoredByteE9DrawsAsEAcute) {
    const Font font("DejaVu Sans", 12);
    auto draw = [&](std::string_view text, bool utf8) {
        auto c = std::make_unique<Canvas>(30, 20);
        c->SelectFont(&font);
        if (utf8) {
            c->TextOutUtf8(2, 2, text);
        } else {
            c->TextOut(2, 2, text);
        }
        return c;
    };
    auto stored = draw("\xE9", false);
    auto acute = draw("\xC3\xA9", true);
    auto plain = draw("e", true);
    EXPECT_EQ(PixelsOf(*stored), PixelsOf(*acute));
    EXPECT_NE(PixelsOf(*stored), PixelsOf(*plain));
    ASSERT_EQ(stored->DrawnTexts().size(), 1u);
    // The record holds UTF-8 whichever call drew the text.
    EXPECT_EQ(stored->DrawnTexts()[0].text, "\xC3\xA9");
}

TEST(CanvasText, RecordsEachTextWithPositionFontAndColour) {
    const Font font("Arial", 12);
    Canvas canvas(100, 60);
    canvas.SelectFont(&font);
    canvas.SetTextColor(Rgb(10, 20, 30));
    // Recorded positions are in device pixels: the origin (5, 3) moves the text at (1, 2) to (6,
    // 5).
    canvas.SetViewportOrg(5, 3);
    canvas.TextOut(1, 2, "Gain");
    canvas.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    canvas.TextOut(50, 40, "88888");
    ASSERT_EQ(canvas.DrawnTexts().size(), 2u);
    const DrawnText& first = canvas.DrawnTexts()[0];
    EXPECT_EQ(first.text, "Gain");
    EXPECT_EQ(first.position, (Point{6, 5}));
    // The record keeps both the face that was asked for and the family it resolved to.
    EXPECT_EQ(first.face, "Arial");
    EXPECT_EQ(first.family, "DejaVu Sans");
    EXPECT_EQ(first.pixel_size, 12);
    EXPECT_EQ(first.colour, Rgb(10, 20, 30));
    // Right and bottom alignment: the reference point is the text's
    // bottom-right corner (39 x 14).
    EXPECT_EQ(canvas.DrawnTexts()[1].position, (Point{5 + 50 - 39, 3 + 40 - 14}));
    canvas.ClearDrawnTexts();
    EXPECT_TRUE(canvas.DrawnTexts().empty());
}

// A picture copied in with its texts records them where the copy put
// them; a canvas that does not record draws the same pixels and keeps no
// record, of its own texts or of copied ones.
TEST(CanvasText, CopiedTextsAreMovedAndAnUnrecordedCanvasDrawsTheSame) {
    const Font font("DejaVu Sans", 12);
    Canvas source(60, 30);
    source.SelectFont(&font);
    source.TextOut(2, 4, "Gain");
    Canvas target(80, 50);
    target.SetViewportOrg(10, 7);
    // The offset counts from the target's own origin, and all three parts add up: x is 2 + 3 + 10
    // = 15 and y is 4 + 1 + 7 = 12.
    target.AddDrawnTexts(source.DrawnTexts(), Point{3, 1});
    ASSERT_EQ(target.DrawnTexts().size(), 1u);
    EXPECT_EQ(target.DrawnTexts()[0].text, "Gain");
    EXPECT_EQ(target.DrawnTexts()[0].position, (Point{15, 12}));
    EXPECT_EQ(target.DrawnTexts()[0].family, "DejaVu Sans");

    Canvas quiet(60, 30);
    quiet.SetRecordTexts(false);
    quiet.SelectFont(&font);
    quiet.TextOut(2, 4, "Gain");
    quiet.AddDrawnTexts(source.DrawnTexts(), Point{0, 0});
    EXPECT_TRUE(quiet.DrawnTexts().empty());
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) differing += quiet.GetPixel(x, y) != source.GetPixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST(CanvasText, OpaqueModeFillsBehindTheTextOnly) {
    const Font font("DejaVu Sans", 12);
    Canvas canvas(40, 20);
    canvas.SelectFont(&font);
    canvas.SetBkColor(Rgb(255, 0, 0));
    canvas.TextOut(2, 3, "8");  // 8 x 14
    // No mode has been set yet, so this is the canvas's default, opaque. The 8 x 14 box at (2, 3)
    // covers x 2 to 9 and y 3 to 16; the two corners checked here are its first and last pixels,
    // and the next two checks lie one pixel outside it.
    EXPECT_EQ(canvas.GetPixel(2, 3), Rgb(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(9, 16), Rgb(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(10, 3), Rgb(255, 255, 255));
    EXPECT_EQ(canvas.GetPixel(2, 17), Rgb(255, 255, 255));
    canvas.SetBkMode(TRANSPARENT);
    canvas.TextOut(20, 3, "8");
    EXPECT_EQ(canvas.GetPixel(20, 3), Rgb(255, 255, 255));
}

// A font that keeps its glyph images draws the very pixels cairo draws:
// every Latin-1 character, glyphs whose boxes overlap, over a background
// with colours and transparency, inside a clip of two rectangles, from
// pens at every fractional phase. A text cairo could not map falls back
// to cairo.
TEST(CanvasText, KeptGlyphsDrawWhatCairoDraws) {
    std::string latin1;
    // The counter is an int so that it can reach 0x100 and end the loop. Leaving out 0x7F gives
    // 223 characters, which the slices below split into 48, 48, 48 and 79.
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F) latin1.push_back(static_cast<char>(b));
    const std::string texts[] = {latin1.substr(0, 48), latin1.substr(48, 48), latin1.substr(96, 48),
                                 latin1.substr(144),   "AVAWAy ffi Tj //\\ ,,;; WW", "C 1 Note On  ( 60, 90)"};
    struct Face {
        const char* name;
        int size, weight;
        bool italic;
    };
    const Face faces[] = {{"DejaVu Sans Mono", 11, FW_NORMAL, false},
                          {"DejaVu Sans", 12, FW_NORMAL, false},
                          {"DejaVu Serif", 13, FW_BOLD, true},
                          {"DejaVu Sans", 7, FW_BOLD, false}};
    // An ARGB32 picture, or the RGB24 kind of a window's back buffer.
    auto paint = [&](const Face& face, bool keep, bool opaque_format) {
        Font font(face.name, face.size, face.weight, face.italic);
        // This call is the only difference between the two runs compared below, so a differing
        // pixel points at the kept glyphs.
        if (keep) font.CacheGlyphs();
        cairo_surface_t* image = cairo_image_surface_create(opaque_format ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, 420, 130);
        auto picture = std::make_unique<Picture>(Picture::Wrap(image));
        // Drops only the local reference; the picture goes on using the surface and must hold its
        // own.
        cairo_surface_destroy(image);
        auto c = std::make_unique<Canvas>(*picture);
        Picture& p = *picture;
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x) {
                // Premultiplied: colour channels never above alpha.
                const uint32_t a = x < 300 || opaque_format ? 255u : uint32_t(60 + y);
                // Example at x 300, y 0 in ARGB32: alpha is 60 and 300 * 7 % 256 = 52, so red is
                // 52 * 60 / 255 = 12. Blue is scaled again because the XOR of two scaled channels
                // can exceed alpha.
                const uint32_t r = (uint32_t(x) * 7 % 256) * a / 255, g = (uint32_t(y) * 11 % 256) * a / 255;
                p.Row(y)[x] = (a << 24) | (r << 16) | (g << 8) | ((r ^ g) & 0xFF) * a / 255;
            }
        c->SelectFont(&font);
        c->SetBkMode(TRANSPARENT);
        c->SetTextColor(Rgb(30, 200, 90));
        // Together these cover the top 110 rows except a notch at x 40 to 90 above y 40, so glyphs
        // are cut by vertical and horizontal clip edges.
        c->SetClipRects({Rect{0, 0, 40, 110}, Rect{90, 0, 420, 110}, Rect{40, 40, 90, 110}});
        // Starting above the picture cuts the first line at the top edge.
        int y = -4;
        for (const std::string& text : texts) {
            c->TextOut(3, y, text);
            y += face.size + 5;
        }
        c->SetTextColor(Rgb(255, 255, 255));
        // Each further "l" moves the "W" by a fractional advance, which varies its pen phase. The
        // strings start around x 300, where the ARGB32 background turns translucent, and run down
        // across the clip's bottom at 110.
        for (int i = 0; i < 10; ++i) c->TextOut(290 + i, 100 + 2 * i, "ij" + std::string(size_t(i), 'l') + "W");
        c->TextOutUtf8(5, 100, "\xE2\x82\xAC \xCE\xA9 \xF0\x9F\x8E\xB9");  // beyond Latin-1
        c->TextOutUtf8(100, 100, "ok \xC3");                             // malformed: cairo's way
        c->Target();  // flushed
        std::vector<uint32_t> pixels;
        // RGB24 leaves the top byte of a pixel undefined, so it is forced to 0xFF before
        // comparing.
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x) pixels.push_back(p.Row(y)[x] | (opaque_format ? 0xFF000000u : 0u));
        // The number of records goes along because the kept path must record texts just as the
        // cairo path does.
        return std::make_pair(pixels, c->DrawnTexts().size());
    };
    for (const Face& face : faces) {
        for (bool opaque_format : {false, true}) {
            SCOPED_TRACE(face.name + std::string(" ") + std::to_string(face.size) + (opaque_format ? " RGB24" : ""));
            const auto by_cairo = paint(face, false, opaque_format);
            const auto kept = paint(face, true, opaque_format);
            EXPECT_TRUE(kept.first == by_cairo.first);
            EXPECT_EQ(kept.second, by_cairo.second);
        }
    }
}

// The part of a DrawnText that the layout cases compare. Equality lets whole vectors be compared,
// and the stream operator makes a failure readable.
struct Line {
    std::string text;
    Point position;
    friend bool operator==(const Line&, const Line&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Line& l) {
        return os << '"' << l.text << "\" at " << l.position.x << "," << l.position.y;
    }
};

// DrawText's rules in a monospaced face: each character advances 7.224 px,
// so "aaa bbb" measures 51 px and "aaa bbb ccc" 80 px; lines are 14 px.
TEST(CanvasText, DrawTextBreaksAndAligns) {
    const Font font("DejaVu Sans Mono", 12);
    ASSERT_EQ(font.GetTextExtent("aaa bbb"), (Size{51, 14}));
    // With 55 px to fill, "aaa bbb" (51) fits and "aaa bbb ccc" (80) does not, so "ccc" wraps.
    // Each line is centred by its own width: (55 - 51) / 2 = 2, then (55 - 22) / 2 = 16.
    const struct {
        const char* name;
        const char* text;
        Rect rect;
        unsigned format;
        std::vector<Line> lines;
        // What DrawText returns: the distance from the rectangle's top to the text's bottom, not
        // the text's height alone. Centred vertically in 40 px that is 13 + 14 = 27, and at the
        // bottom it is 40.
        int height;
    } cases[] = {
        {"left", "aaa bbb", {10, 20, 110, 60}, DT_LEFT, {{"aaa bbb", {10, 20}}}, 14},
        {"centre", "aaa bbb", {10, 20, 110, 60}, DT_CENTER, {{"aaa bbb", {10 + (100 - 51) / 2, 20}}}, 14},
        {"right", "aaa bbb", {10, 20, 110, 60}, DT_RIGHT, {{"aaa bbb", {110 - 51, 20}}}, 14},
        {"vertical centre on a single line", "aaa bbb", {10, 20, 110, 60}, DT_SINGLELINE | DT_VCENTER,
         {{"aaa bbb", {10, 20 + (40 - 14) / 2}}}, (40 - 14) / 2 + 14},
        {"bottom on a single line", "aaa", {0, 0, 100, 40}, DT_SINGLELINE | DT_BOTTOM, {{"aaa", {0, 26}}}, 40},
        {"line feeds break lines", "aaa\r\nbbb\nccc", {0, 0, 100, 100}, DT_LEFT,
         {{"aaa", {0, 0}}, {"bbb", {0, 14}}, {"ccc", {0, 28}}}, 42},
        {"a single line ignores line feeds", "aaa\nbbb", {0, 0, 100, 100}, DT_SINGLELINE,
         {{"aaa bbb", {0, 0}}}, 14},
        {"word break at blanks", "aaa bbb ccc", {0, 0, 55, 100}, DT_WORDBREAK,
         {{"aaa bbb", {0, 0}}, {"ccc", {0, 14}}}, 28},
        {"word break drops the blanks at a break", "aaa bbb    ccc", {0, 0, 55, 100}, DT_WORDBREAK,
         {{"aaa bbb", {0, 0}}, {"ccc", {0, 14}}}, 28},
        {"a word wider than the rectangle keeps its own line", "aaaaaaaaaa b", {0, 0, 30, 100}, DT_WORDBREAK,
         {{"aaaaaaaaaa", {0, 0}}, {"b", {0, 14}}}, 28},
        {"word break with centred lines", "aaa bbb ccc", {0, 0, 55, 100}, DT_WORDBREAK | DT_CENTER,
         {{"aaa bbb", {2, 0}}, {"ccc", {(55 - 22) / 2, 14}}}, 28},
        {"an ampersand marks, a double one stays", "&File && more", {0, 0, 200, 20}, DT_LEFT,
         {{"File & more", {0, 0}}}, 14},
        {"no prefix keeps ampersands", "a&b", {0, 0, 200, 20}, DT_NOPREFIX, {{"a&b", {0, 0}}}, 14},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Canvas canvas(220, 120);
        canvas.SelectFont(&font);
        // DrawText takes the rectangle by reference and writes to it under DT_CALCRECT, so it gets
        // a copy.
        Rect r = tc.rect;
        EXPECT_EQ(canvas.DrawText(tc.text, r, tc.format), tc.height);
        EXPECT_EQ(r, tc.rect) << "drawing leaves the rectangle as it was";
        std::vector<Line> lines;
        for (const DrawnText& d : canvas.DrawnTexts()) lines.push_back(Line{d.text, d.position});
        EXPECT_EQ(lines, tc.lines);
    }
}

// DT_CALCRECT keeps left and top and moves right and bottom to fit the text. The width is that of
// the widest line, so 55 shrinks to 51 in the wrapped case, and an empty text still counts as one
// line: 3 + 14 = 17.
TEST(CanvasText, DrawTextMeasuresWithoutDrawing) {
    const Font font("DejaVu Sans Mono", 12);
    Canvas canvas(200, 100);
    canvas.SelectFont(&font);
    const struct {
        const char* text;
        Rect rect;
        unsigned format;
        Rect measured;
    } cases[] = {
        {"aaa bbb", {5, 6, 300, 7}, DT_SINGLELINE, {5, 6, 5 + 51, 6 + 14}},
        {"aaa bbb ccc", {0, 0, 55, 0}, DT_WORDBREAK, {0, 0, 51, 28}},
        {"aaa\nbbbbbbb ccc", {0, 0, 500, 0}, 0, {0, 0, 80, 28}},
        {"", {3, 3, 50, 50}, 0, {3, 3, 3, 17}},
    };
    for (const auto& tc : cases) {
        Rect r = tc.rect;
        EXPECT_EQ(canvas.DrawText(tc.text, r, tc.format | DT_CALCRECT), tc.measured.Height()) << tc.text;
        EXPECT_EQ(r, tc.measured) << tc.text;
    }
    EXPECT_TRUE(canvas.DrawnTexts().empty());
    EXPECT_EQ(canvas.GetPixel(10, 10), Rgb(255, 255, 255));
}

TEST(CanvasText, DrawTextIsClippedToItsRectangleUnlessAsked) {
    const Font font("DejaVu Sans", 12);
    auto ink_right_of = [&](unsigned format) {
        Canvas canvas(100, 20);
        canvas.SelectFont(&font);
        canvas.SetBkMode(TRANSPARENT);
        // One "M" measures 11 px, so six run far past the right edge at 20. The DT_NOCLIP check
        // proves that, without which the clipped check could pass on a text that was too short.
        Rect r{0, 0, 20, 20};
        canvas.DrawText("MMMMMM", r, format);
        for (int y = 0; y < 20; ++y) {
            for (int x = 20; x < 100; ++x) {
                if (canvas.GetPixel(x, y) != Rgb(255, 255, 255)) return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(ink_right_of(DT_LEFT));
    EXPECT_TRUE(ink_right_of(DT_NOCLIP));
}

// A small panel with text, edges and a picture against a stored picture
// (text may differ in a few pixels between cairo builds).
TEST(CanvasText, PanelMatchesItsReferencePicture) {
    const Font label("Arial", 12);
    const Font title("DejaVu Sans", 14, FW_BOLD);
    Canvas canvas(160, 90);
    canvas.FillSolidRect(Rect{0, 0, 160, 90}, Rgb(60, 60, 70));
    Rect frame{4, 4, 156, 86};
    // BF_MIDDLE fills the interior, so this must come before the text. BF_ADJUST shrinks frame to
    // that interior, and the title is then centred in it.
    canvas.DrawEdge(frame, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    canvas.SetBkMode(TRANSPARENT);
    canvas.SelectFont(&title);
    canvas.SetTextColor(Rgb(20, 40, 160));
    Rect r = frame;
    canvas.DrawText("Filter \xE9t\xE9", r, DT_CENTER | DT_SINGLELINE);
    canvas.SelectFont(&label);
    canvas.SetTextColor(Rgb(0, 0, 0));
    r = Rect{10, 26, 150, 80};
    canvas.DrawText("Cutoff frequency in hertz, resonance and drive", r, DT_WORDBREAK | DT_LEFT);
    canvas.DrawFocusRect(Rect{8, 24, 152, 82});
    canvas.DrawSizeGrip(Rect{140, 70, 150, 80});
    const std::string reference = std::string(KV_CANVAS_REFERENCES) + "/panel_text.png";
    cairo_surface_t* surface = canvas.Target().Surface();
    // The last argument is the number of differing pixels allowed.
    EXPECT_TRUE(kv::test::MatchesReferencePng(surface, reference, kv::test::TextLimit(surface)));
}

}  // namespace
}  // namespace kv::platform
