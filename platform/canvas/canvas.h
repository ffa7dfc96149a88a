#pragma once
// The device context every visual paints into: an integer drawing model
// over a cairo image (a Picture), in the manner the panel code expects of a
// Windows device context.
//
// - Colours are COLORREFs (colour.h); coordinates are integers in logical
//   units, which are device pixels moved by the viewport origin
//   (device = logical + origin).
// - Lines drawn with a 1-pixel pen are not smoothed and leave out their end
//   point, so a polyline's segments meet without a doubled pixel. Wider pens
//   are drawn with round ends and joins, unsmoothed.
// - Fills cover a rectangle's left and top edges and leave out its right and
//   bottom ones.
// - R2_NOT and R2_XORPEN lines, XorPattern, InvertRect, DrawFocusRect and
//   DrawDragRect invert what is there: drawn twice, they leave no trace.
// - Only AaPolyline is anti-aliased (the smooth wires of the structure view).
// - Clipping: a region of device rectangles, intersected with the image.
//   Everything drawn stays inside it, and the work done follows the visible
//   area, not the coordinates given: a line or frame millions of pixels
//   long (a stored rectangle gone wrong) costs what its visible part costs.
// - Text: the selected font's cairo text calls, in the text colour, with an
//   optional background fill (OPAQUE mode); stored bytes (Windows-1252) are
//   converted to UTF-8 when drawn. DrawText's line breaking and alignment are
//   ours. Every text drawn is recorded (DrawnTexts) so that tests can check
//   what a panel wrote, where, in which font and colour.
//
// Threads: one thread at a time (the GUI thread); no process-wide state.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/colour.h"
#include "platform/canvas/geometry.h"
#include "platform/canvas/glyph_cache.h"
#include "platform/canvas/picture.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kv::platform {

class Font;

// Pens.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DOT = 2;  // every other pixel (1-pixel pens only)
inline constexpr int PS_NULL = 5;

struct Pen {
    int style = PS_SOLID;
    int width = 1;  // 0 counts as 1
    COLORREF colour = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// Brushes.
inline constexpr int BS_SOLID = 0;
inline constexpr int BS_NULL = 1;
inline constexpr int BS_HATCHED = 2;
inline constexpr int BS_PATTERN = 3;

// Hatch styles: 1-pixel lines every 8 pixels, aligned to the device origin.
inline constexpr int HS_HORIZONTAL = 0;  // -----
inline constexpr int HS_VERTICAL = 1;    // |||||
inline constexpr int HS_FDIAGONAL = 2;   // \\\\\ (top-left to bottom-right)
inline constexpr int HS_BDIAGONAL = 3;   // ///// (bottom-left to top-right)
inline constexpr int HS_CROSS = 4;       // +++++
inline constexpr int HS_DIAGCROSS = 5;   // xxxxx

struct Brush {
    int style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = HS_DIAGCROSS;
    // BS_PATTERN: an 8 x 8 monochrome pattern, one byte per row, the top
    // bit the leftmost pixel, aligned to the device origin. Set bits take
    // the brush colour, clear bits the canvas's background colour.
    uint8_t pattern[8] = {};

    static Brush Solid(COLORREF c) { return Brush{BS_SOLID, c, HS_DIAGCROSS, {}}; }
    static Brush Null() { return Brush{BS_NULL, 0, HS_DIAGCROSS, {}}; }
    // Hatch lines in c; between them the background colour in OPAQUE mode,
    // what is there in TRANSPARENT mode.
    static Brush Hatched(int hatch_style, COLORREF c) { return Brush{BS_HATCHED, c, hatch_style, {}}; }
    static Brush Pattern(const uint8_t rows[8], COLORREF c);
};

// Line raster operations (SetROP2).
inline constexpr int R2_NOT = 6;       // inverts the pixels under the line
inline constexpr int R2_XORPEN = 7;    // pixel ^ pen colour
inline constexpr int R2_COPYPEN = 13;  // the pen colour

// Background modes (SetBkMode).
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment (SetTextAlign): the reference point of TextOut.
inline constexpr unsigned TA_LEFT = 0;
inline constexpr unsigned TA_RIGHT = 2;
inline constexpr unsigned TA_CENTER = 6;
inline constexpr unsigned TA_TOP = 0;
inline constexpr unsigned TA_BOTTOM = 8;
inline constexpr unsigned TA_BASELINE = 24;

// DrawText formats.
inline constexpr unsigned DT_LEFT = 0x0;
inline constexpr unsigned DT_CENTER = 0x1;
inline constexpr unsigned DT_RIGHT = 0x2;
inline constexpr unsigned DT_VCENTER = 0x4;   // with DT_SINGLELINE
inline constexpr unsigned DT_BOTTOM = 0x8;    // with DT_SINGLELINE
inline constexpr unsigned DT_WORDBREAK = 0x10;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_NOCLIP = 0x100;
inline constexpr unsigned DT_CALCRECT = 0x400;
inline constexpr unsigned DT_NOPREFIX = 0x800;

// DrawEdge: the four borders and the edge kinds made of them.
inline constexpr unsigned BDR_RAISEDOUTER = 0x1;
inline constexpr unsigned BDR_SUNKENOUTER = 0x2;
inline constexpr unsigned BDR_RAISEDINNER = 0x4;
inline constexpr unsigned BDR_SUNKENINNER = 0x8;
inline constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr unsigned BF_LEFT = 0x1;
inline constexpr unsigned BF_TOP = 0x2;
inline constexpr unsigned BF_RIGHT = 0x4;
inline constexpr unsigned BF_BOTTOM = 0x8;
inline constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr unsigned BF_MIDDLE = 0x800;  // fills the inside with the face colour
inline constexpr unsigned BF_FLAT = 0x4000;   // one shadow-coloured line instead of 3-D borders
inline constexpr unsigned BF_ADJUST = 0x2000; // the rectangle shrinks by the borders drawn

// DrawFrameControl: kinds and states.
inline constexpr unsigned DFC_BUTTON = 4;
inline constexpr unsigned DFC_SCROLL = 3;
inline constexpr unsigned DFCS_SCROLLUP = 0x0;
inline constexpr unsigned DFCS_SCROLLDOWN = 0x1;
inline constexpr unsigned DFCS_SCROLLLEFT = 0x2;
inline constexpr unsigned DFCS_SCROLLRIGHT = 0x3;
inline constexpr unsigned DFCS_SCROLLCOMBOBOX = 0x5;
inline constexpr unsigned DFCS_SCROLLSIZEGRIP = 0x8;
inline constexpr unsigned DFCS_BUTTONCHECK = 0x0;
inline constexpr unsigned DFCS_BUTTONPUSH = 0x10;
inline constexpr unsigned DFCS_INACTIVE = 0x100;
inline constexpr unsigned DFCS_PUSHED = 0x200;
inline constexpr unsigned DFCS_CHECKED = 0x400;

// BitBlt raster operations.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;    // source
inline constexpr uint32_t SRCPAINT = 0x00EE0086;   // source | destination
inline constexpr uint32_t SRCAND = 0x008800C6;     // source & destination
inline constexpr uint32_t SRCINVERT = 0x00660046;  // source ^ destination
inline constexpr uint32_t DSTINVERT = 0x00550009;  // ~destination

// How DrawPicture treats the picture's alpha.
enum class PictureMode {
    Opaque,            // colours copied as stored, alpha ignored
    Alpha,             // blended by the per-pixel alpha (premultiplied "over")
    TransparentColour  // opaque, except pixels of the picture's transparent colour
};

// A text as a canvas drew it.
struct DrawnText {
    std::string text;    // UTF-8
    Point position;      // device pixel of the line's top-left corner
    std::string face;    // the face asked for ("" without a font)
    std::string family;  // the family that drew it
    int pixel_size = 0;
    COLORREF colour = 0;
};

inline constexpr int BITSPIXEL = 12;  // GetDeviceCaps index

class Canvas {
public:
    // Draws into a picture of its own, width x height, opaque white.
    Canvas(int width, int height);
    // Draws into a picture that outlives the canvas (a window's back
    // buffer wrapped with Picture::Wrap, an off-screen tile ...).
    explicit Canvas(Picture& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return m_target->Width(); }
    int Height() const { return m_target->Height(); }
    // The picture drawn into. Pending cairo drawing is flushed first.
    Picture& Target();
    // The cairo context over the target, for drawing this class does not
    // offer; its clip and transformation are the canvas's to set (device
    // pixels, the canvas's clip) and are set again by the next canvas call.
    cairo_t* Cairo();

    // GetDeviceCaps: BITSPIXEL answers DisplayDepth(); other indexes 0.
    int GetDeviceCaps(int index) const;

    // Saves origin, clip, pen, brush, font, colours, modes, alignment and the
    // current position; RestoreDC(-1) restores the last saved, RestoreDC(n)
    // the state saved by the SaveDC that returned n (dropping later ones).
    int SaveDC();
    bool RestoreDC(int saved);

    // Viewport origin: the device pixel of logical (0, 0). Each returns the
    // previous origin.
    Point SetViewportOrg(int x, int y);
    Point OffsetViewportOrg(int dx, int dy);
    Point GetViewportOrg() const { return m_state.origin; }
    Point LogicalToDevice(Point p) const {
        return Point{SaturateToInt(int64_t{p.x} + m_state.origin.x), SaturateToInt(int64_t{p.y} + m_state.origin.y)};
    }
    Point DeviceToLogical(Point p) const {
        return Point{SaturateToInt(int64_t{p.x} - m_state.origin.x), SaturateToInt(int64_t{p.y} - m_state.origin.y)};
    }

    // Clipping. ResetClip makes the whole image visible again (the
    // SelectClipRgn of no region); SetClipRects replaces the region by a
    // union of device rectangles (a window's damaged area).
    void ResetClip();
    void SetClipRects(const std::vector<Rect>& device_rects);
    void IntersectClipRect(const Rect& logical);
    // The smallest logical rectangle holding the visible region; empty when
    // nothing is visible.
    Rect GetClipBox() const;
    // Whether any part of a logical rectangle is visible (excluded areas,
    // below, count as visible: what lies there may still be drawn later).
    bool RectVisible(const Rect& logical) const;
    // The region drawing reaches, in device pixels: the clip without the
    // excluded areas (below).
    const std::vector<Rect>& ClipRects() const { return DrawClip(); }
    // Whether the clip (excluded areas aside) holds every pixel of a
    // logical rectangle.
    bool ClipHolds(const Rect& logical) const;

    // Excluded areas (device rectangles): drawing leaves them alone,
    // whatever the clip, until RemoveExcluded gives them back. They are not
    // part of the saved state: SaveDC and RestoreDC neither keep nor restore
    // them. A paint walk excludes what an opaque picture drawn later paints
    // over whole, so that nothing beneath it is drawn in vain.
    void SetExcluded(const std::vector<Rect>& device_rects);
    // Drawing reaches an excluded area again (a logical rectangle), as far
    // as the clip reaches it now: the rest stays excluded.
    void RemoveExcluded(const Rect& logical);
    const std::vector<Rect>& Excluded() const { return m_excluded; }

    // Drawing tools; each returns the previous one.
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    const Font* SelectFont(const Font* font);  // not owned; null: no text drawn
    const Pen& CurrentPen() const { return m_state.pen; }
    const Brush& CurrentBrush() const { return m_state.brush; }
    const Font* CurrentFont() const { return m_state.font; }
    int SetROP2(int rop);
    int GetROP2() const { return m_state.rop2; }
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_state.text_colour; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_state.bk_colour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_state.bk_mode; }
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const { return m_state.text_align; }

    // Pixels (logical coordinates). GetPixel answers CLR_INVALID outside
    // the image or the clip region.
    static constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF c);

    // Lines with the current pen and raster operation. LineTo draws from the
    // current position to (x, y), leaving out (x, y), which becomes the
    // current position.
    Point MoveTo(int x, int y);
    void LineTo(int x, int y);
    Point GetCurrentPosition() const { return m_state.position; }
    // Segments joining the points in order (the last point left out); fewer
    // than two points draw nothing. Does not move the current position.
    void Polyline(const Point* points, int count);
    void Polyline(const std::vector<Point>& points) { Polyline(points.data(), static_cast<int>(points.size())); }
    // A closed shape filled with the current brush (even-odd rule) and
    // outlined with the current pen; fewer than two points draw nothing.
    void Polygon(const Point* points, int count);
    void Polygon(const std::vector<Point>& points) { Polygon(points.data(), static_cast<int>(points.size())); }
    // The rectangle filled with the brush and outlined with the pen, the
    // outline on its outer pixels (right - 1, bottom - 1 are the last).
    void Rectangle(const Rect& r);
    // The ellipse inside a rectangle, filled and outlined as Rectangle.
    void Ellipse(const Rect& r);

    // Fills (the pen is not used).
    void FillSolidRect(const Rect& r, COLORREF c);
    void FillRect(const Rect& r, const Brush& brush);
    // A 1-pixel frame on the rectangle's outer pixels in the brush.
    void FrameRect(const Rect& r, const Brush& brush);
    // A 1-pixel frame: left and top in one colour, right and bottom in
    // another.
    void Draw3dRect(const Rect& r, COLORREF top_left, COLORREF bottom_right);
    // Inverts every pixel of the rectangle (DSTINVERT).
    void InvertRect(const Rect& r);
    // Inverts the pixels of an 8 x 8 monochrome pattern (one byte per row,
    // top bit leftmost) repeated over the rectangle from its top-left
    // corner, where the pattern's bits are set: the exclusive-or of a
    // white-on-black pattern (SRCINVERT).
    void XorPattern(const Rect& r, const uint8_t rows[8]);

    // Decorations.
    // The dotted focus rectangle: every other pixel of the outer ring,
    // inverted.
    void DrawFocusRect(const Rect& r);
    // A rubber band: inverts a halftone frame cx pixels wide at the sides
    // and cy at the top and bottom; with a last rectangle, the last frame is
    // inverted back first (it disappears).
    void DrawDragRect(const Rect& r, Size border, const Rect* last = nullptr, Size last_border = {});
    // 3-D borders in the system colours (see the BDR_, EDGE_ and BF_
    // values); with BF_ADJUST, r shrinks by what was drawn.
    void DrawEdge(Rect& r, unsigned edge, unsigned flags);
    // Drawn parts of controls: scroll-bar arrows, the size grip, the
    // combo-box button, push buttons and check boxes.
    void DrawFrameControl(const Rect& r, unsigned kind, unsigned state);
    // The size grip of a resizable frame (DFC_SCROLL, DFCS_SCROLLSIZEGRIP):
    // diagonal ridges in the bottom-right corner of r.
    void DrawSizeGrip(const Rect& r) { DrawFrameControl(r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP); }

    // Anti-aliased polyline (the smooth wires): colour 0xAARRGGBB (not a
    // COLORREF: the alpha blends), width in pixels, round or mitred joins,
    // butt ends; the path runs through the points in order, each point's
    // pixel centre. Fewer than two points draw nothing.
    void AaPolyline(const Point* points, int count, uint32_t argb, float width, bool round_join);

    // Pictures. DrawPicture draws a whole picture with its top-left corner
    // at (x, y). DrawPicturePart draws the w x h part that starts at
    // (sx, sy) of the picture at (x, y); the part is first cut to the
    // picture's bounds (the destination moves with its top-left corner), so
    // nothing outside the picture is drawn.
    void DrawPicture(const Picture& picture, int x, int y, PictureMode mode = PictureMode::Opaque);
    void DrawPicturePart(const Picture& picture, int x, int y, int w, int h, int sx, int sy,
                         PictureMode mode = PictureMode::Opaque);
    // Copies w x h pixels from (sx, sy) of a picture (its own pixel
    // coordinates) to logical (x, y), combined by rop (SRCCOPY, SRCPAINT,
    // SRCAND, SRCINVERT, DSTINVERT); source pixels count as opaque colours.
    // The part is cut to the picture's bounds as in DrawPicturePart.
    void BitBlt(int x, int y, int w, int h, const Picture& source, int sx, int sy, uint32_t rop = SRCCOPY);

    // Text. TextOut draws a text at (x, y), placed by the text alignment,
    // with the background filled behind it in OPAQUE mode. GetTextExtent
    // measures it in the selected font (0 x 0 without a font).
    void TextOut(int x, int y, std::string_view bytes);
    void TextOutUtf8(int x, int y, std::string_view utf8);
    Size GetTextExtent(std::string_view bytes) const;
    // Draws a text into a rectangle by format (DT_ values): lines break at
    // line feeds (unless DT_SINGLELINE) and, with DT_WORDBREAK, at blanks
    // before a word that would pass the right edge (a word wider than the
    // rectangle keeps a line of its own); each line is aligned left, centred
    // or right; with DT_SINGLELINE the line can be centred vertically or
    // put at the bottom; the text is clipped to the rectangle unless
    // DT_NOCLIP. Without DT_NOPREFIX an "&" marks the next character, which
    // is underlined ("&&" draws one "&"). With DT_CALCRECT nothing is drawn:
    // the rectangle's right edge becomes left + the widest line and its
    // bottom top + the height of all lines. Answers the height of the text.
    int DrawText(std::string_view bytes, Rect& r, unsigned format);
    int DrawTextUtf8(std::string_view utf8, Rect& r, unsigned format);

    // The texts drawn since the canvas was made or last cleared, oldest
    // first; the most recent kMaxDrawnTexts are kept.
    static constexpr size_t kMaxDrawnTexts = 4096;
    const std::deque<DrawnText>& DrawnTexts() const { return m_drawn; }
    void ClearDrawnTexts() { m_drawn.clear(); }
    // Whether texts drawn are recorded (on by default). A window on a real
    // display turns it off: nothing reads the record there, and keeping it
    // costs allocations for every text of every repaint.
    void SetRecordTexts(bool on) {
        m_record_texts = on;
        if (!on) m_drawn.clear();
    }
    bool RecordsTexts() const { return m_record_texts; }
    // Records the texts another canvas drew as drawn here too, each moved
    // by where a copy of that canvas's picture went (logical `at`): a
    // picture kept with its labels and copied in shows those labels.
    void AddDrawnTexts(const std::deque<DrawnText>& texts, Point at);

    // Writes the target picture as a PNG file.
    bool WritePng(const std::string& path, std::string* error = nullptr);

private:
    struct State {
        Point origin;
        std::vector<Rect> clip;  // device rectangles, inside the image
        Pen pen;
        Brush brush;
        const Font* font = nullptr;
        int rop2 = R2_COPYPEN;
        COLORREF text_colour = 0;
        COLORREF bk_colour = 0xFFFFFF;
        int bk_mode = OPAQUE;
        unsigned text_align = TA_LEFT | TA_TOP;
        Point position;
    };

    void PrepareCairo();
    // The region drawing goes to: the clip without the excluded areas.
    const std::vector<Rect>& DrawClip() const;
    void MarkDirty(const Rect& device);
    bool Visible(int dx, int dy) const;
    // Visible parts of a device rectangle.
    template <class Fn> void ForEachVisible(const Rect& device, Fn fn) const;
    // Writes one device pixel with the pen's raster operation.
    void PenPixel(int dx, int dy, COLORREF colour);
    void Line1(Point a, Point b);
    Rect ClipBoxDevice() const;
    // Draws a path (device coordinates) into a coverage mask over the clip
    // box, unsmoothed; fn(x, y) runs for each covered pixel.
    template <class Fn> void ForEachCovered(const std::function<void(cairo_t*)>& path, bool stroke, double width,
                                           Fn fn);
    void StrokeWide(const Point* device_points, int count, bool closed);
    void FillDevice(const Rect& device, const Brush& brush);
    void PaintBrushPixel(uint32_t* row, int dx, int dy, const Brush& brush);
    void InvertDevice(const Rect& device, int halftone);  // halftone: -1 all, 0/1 pixels of that parity
    void Triangle(const Rect& r, int direction, COLORREF c);
    void DrawLineUtf8(int x, int y, const std::string& utf8, int underline_byte);
    // Composites a line from the font's kept glyph images, the pen starting
    // at a device point on the baseline; false (nothing drawn) when a
    // character has no kept image or the target is neither ARGB32 nor
    // RGB24, and cairo
    // must draw the line.
    bool DrawKeptGlyphs(GlyphCache& glyphs, Point pen, std::string_view utf8, COLORREF colour);
    int DrawTextLines(std::string_view utf8, Rect& r, unsigned format);

    Picture m_own;
    Picture* m_target = nullptr;
    cairo_t* m_cr = nullptr;
    uint64_t m_cairo_clip_serial = ~uint64_t{0};  // the clip cairo holds
    uint64_t m_clip_serial = 0;                   // changes with every clip change
    State m_state;
    std::vector<State> m_saved;
    std::vector<Rect> m_excluded;
    // The clip without the excluded areas, made again when either changes.
    mutable std::vector<Rect> m_draw_clip;
    mutable uint64_t m_draw_clip_serial = ~uint64_t{0};
    std::deque<DrawnText> m_drawn;
    bool m_record_texts = true;
    // DrawKeptGlyphs' work lists, kept so that a redraw allocates nothing.
    struct PlacedGlyph {
        const GlyphCache::Glyph* glyph;
        int x, y;  // device pixel of the image's top-left corner
    };
    std::vector<PlacedGlyph> m_placed;
    std::vector<uint8_t> m_line_coverage;
    int m_dot_phase = 0;  // PS_DOT: the next pixel is drawn when even
};

}  // namespace kv::platform
