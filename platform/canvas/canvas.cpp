/*
 * Draws lines, shapes, fills, control decorations and picture copies into a Picture's 32-bit
 * pixels, in the style of a Windows device context. Callers pass logical coordinates; the viewport
 * origin turns them into device pixels, and the clip, less the excluded areas, decides which
 * pixels may change. Most operations write the pixel rows directly and then tell cairo through
 * MarkDirty, while smooth lines and DrawPicturePart draw through a cairo context that PrepareCairo
 * sets up first. Wide lines, polygon fills and ellipses sit in between: cairo rasterises a mask,
 * and its covered pixels are then painted one by one. A serial number ties the cached clips to the
 * current one, so code that changes the clip or the excluded list must raise it.
 */
#include "platform/canvas/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/canvas/system_metrics.h"

namespace kv::platform {

namespace {

// The three colour bytes of a pixel. XOR with this mask inverts the colour and leaves the top byte
// alone; the writers below then set that byte to 0xFF.
constexpr uint32_t kRgbMask = 0x00FFFFFFu;

// Coordinates beyond this are far outside any image: rectangles are pulled
// in to it, so that edge arithmetic (+1, -1) cannot overflow.
constexpr int kFar = 1 << 30;

// Clamps each edge on its own, so an inverted rectangle stays inverted or becomes empty and the
// IsEmpty test that follows still catches it.
Rect Sane(const Rect& r) {
    auto c = [](int v) { return std::clamp(v, -kFar, kFar); };
    return Rect{c(r.left), c(r.top), c(r.right), c(r.bottom)};
}

// The pieces of a that lie outside b (at most four), appended to out.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out) {
    // Top and bottom pieces take the full width of a, left and right pieces only the rows of the
    // overlap, so the pieces never overlap each other. Taking {2,3,5,6} out of {0,0,10,10} gives
    // {0,0,10,3}, {0,6,10,10}, {0,3,2,6} and {5,3,10,6}: 30 + 40 + 6 + 15 = 91 pixels, which is
    // 100 less the 9 removed.
    const Rect i = a.Intersect(b);
    if (i.IsEmpty()) {
        out.push_back(a);
        return;
    }
    if (a.top < i.top) out.push_back(Rect{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(Rect{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(Rect{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(Rect{i.right, i.top, a.right, i.bottom});
}

// Hatch lines repeat every 8 pixels. The coordinates are device ones, so two fills that touch
// continue the same lines whatever rectangle each was given.
bool HatchBit(int hatch, int x, int y) {
    const bool h = (y & 7) == 0;
    const bool v = (x & 7) == 0;
    const bool f = ((x - y) & 7) == 0;
    const bool b = ((x + y) & 7) == 0;
    switch (hatch) {
        case HS_HORIZONTAL: return h;
        case HS_VERTICAL: return v;
        case HS_FDIAGONAL: return f;
        case HS_BDIAGONAL: return b;
        case HS_CROSS: return h || v;
        default: return f || b;
    }
}

// A part of a picture cut to its bounds; the destination moves with the
// part's top-left corner. False when nothing is left.
bool CutToPicture(const Picture& p, int& x, int& y, int& w, int& h, int& sx, int& sy) {
    // Worked in 64 bits, so that moving x by a large negative sx cannot overflow. With x = 10, w =
    // 20, sx = -3 and a picture 12 wide, x becomes 13, w 17 and sx 0, and the width is then cut to
    // 12.
    int64_t x64 = x, y64 = y, w64 = w, h64 = h, sx64 = sx, sy64 = sy;
    if (sx64 < 0) {
        x64 -= sx64;
        w64 += sx64;
        sx64 = 0;
    }
    if (sy64 < 0) {
        y64 -= sy64;
        h64 += sy64;
        sy64 = 0;
    }
    w64 = std::min(w64, p.Width() - sx64);
    h64 = std::min(h64, p.Height() - sy64);
    // Also catches a part that starts beyond the right or bottom edge, where the remaining size is
    // negative. The arguments are still untouched at this point.
    if (w64 <= 0 || h64 <= 0) return false;
    x = SaturateToInt(x64);
    y = SaturateToInt(y64);
    // The narrowing loses nothing: the size is at most the picture's, and with a positive size
    // left the start lies inside the picture.
    w = static_cast<int>(w64);
    h = static_cast<int>(h64);
    sx = static_cast<int>(sx64);
    sy = static_cast<int>(sy64);
    return true;
}

}  // namespace

// Reads exactly 8 bytes, one per row, and keeps its own copy. The hatch value only fills the
// field; PaintBrushPixel does not look at it for a pattern.
Brush Brush::Pattern(const uint8_t rows[8], COLORREF c) {
    Brush b{BS_PATTERN, c, HS_DIAGCROSS, {}};
    std::copy(rows, rows + 8, b.pattern);
    return b;
}

// Starts with a white, opaque image of its own. If that image is null, cairo gets a 0 by 0 surface
// instead, so that m_cr can be used without a test, and ResetClip leaves the clip empty.
Canvas::Canvas(int width, int height) : m_own(width, height), m_target(&m_own) {
    m_own.Fill(0xFFFFFFFFu);
    m_cr = cairo_create(m_own.IsNull() ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0) : m_own.Surface());
    ResetClip();
}

// Draws into the caller's picture and keeps its present pixels. Only a pointer is kept, so the
// picture must outlive the canvas: the destructor still uses it.
Canvas::Canvas(Picture& target) : m_target(&target) {
    m_cr = cairo_create(target.IsNull() ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0) : target.Surface());
    ResetClip();
}

Canvas::~Canvas() {
    // A canvas over a null picture made its own empty surface for cairo.
    cairo_surface_t* own_empty = m_target->IsNull() ? cairo_get_target(m_cr) : nullptr;
    // The surface had to be fetched before this call, because the context cannot be asked for it
    // afterwards.
    cairo_destroy(m_cr);
    // cairo_create took a reference of its own, so the one from creating the empty surface is
    // still held and is dropped here.
    if (own_empty != nullptr) cairo_surface_destroy(own_empty);
    m_target->Changed();
}

// The caller can change pixels through the returned reference, so Changed is called on each access
// and not only when something was drawn.
Picture& Canvas::Target() {
    // Also drops a keyed copy the picture may hold of its old pixels.
    m_target->Changed();
    return *m_target;
}

// Gives out the context with an identity matrix and the current clip set. The viewport origin is
// not applied: the caller draws in device pixels.
cairo_t* Canvas::Cairo() {
    PrepareCairo();
    // A serial that does not match the current one makes the next PrepareCairo set the clip again.
    m_cairo_clip_serial = ~uint64_t{0};  // the caller may change it
    return m_cr;
}

// Goes through Target, so the picture is told of its changes before it is written out.
bool Canvas::WritePng(const std::string& path, std::string* error) { return Target().WritePng(path, error); }

// BITSPIXEL is the one index with an answer; the others give 0.
int Canvas::GetDeviceCaps(int index) const { return index == BITSPIXEL ? DisplayDepth() : 0; }

// To be called before drawing with m_cr. Matrix and operator are set each time, the clip only when
// its serial has moved since the last call.
void Canvas::PrepareCairo() {
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    if (m_cairo_clip_serial == m_clip_serial) return;
    // cairo_clip intersects with the clip already set, so without the reset a clip could only
    // shrink from one call to the next.
    cairo_reset_clip(m_cr);
    cairo_new_path(m_cr);
    const std::vector<Rect>& clip = DrawClip();
    for (const Rect& r : clip) cairo_rectangle(m_cr, r.left, r.top, r.Width(), r.Height());
    // An empty clip has to mean that nothing is drawn, so a rectangle without area is clipped to;
    // the clip is not left out.
    if (clip.empty()) cairo_rectangle(m_cr, 0, 0, 0, 0);
    cairo_clip(m_cr);
    m_cairo_clip_serial = m_clip_serial;
}

// Tells cairo that pixels were changed behind its back, which it requires after direct writes. The
// area is cut to the image, so callers may pass a box that reaches outside or is empty.
void Canvas::MarkDirty(const Rect& device) {
    const Rect r = device.Intersect(Rect{0, 0, Width(), Height()});
    if (!r.IsEmpty()) {
        cairo_surface_mark_dirty_rectangle(m_target->Surface(), r.left, r.top, r.Width(), r.Height());
    }
}

// --- state -----------------------------------------------------------------

int Canvas::SaveDC() {
    // The whole state is copied: origin, clip, pen, brush, font, colours, modes and position. The
    // excluded areas are held outside it and are neither saved nor restored. The result is the new
    // depth, starting at 1, and can be handed to RestoreDC.
    m_saved.push_back(m_state);
    return static_cast<int>(m_saved.size());
}

// A negative number counts back from the newest level, a positive one names the level that SaveDC
// returned. With three levels saved, -1 restores the third and leaves two; 2 restores the second
// and drops the third along with it. Zero, or a level that does not exist, changes nothing and
// gives false.
bool Canvas::RestoreDC(int saved) {
    if (m_saved.empty()) return false;
    size_t index;
    if (saved < 0) {
        if (static_cast<size_t>(-static_cast<long>(saved)) > m_saved.size()) return false;
        index = m_saved.size() - static_cast<size_t>(-static_cast<long>(saved));
    } else {
        if (saved == 0 || static_cast<size_t>(saved) > m_saved.size()) return false;
        index = static_cast<size_t>(saved) - 1;
    }
    m_state = std::move(m_saved[index]);
    m_saved.resize(index);
    // The clip came back with the state, so the cached ones no longer fit.
    ++m_clip_serial;
    return true;
}

// Moves later drawing only. The clip is kept in device pixels, so it stays where it is and its
// serial need not change.
Point Canvas::SetViewportOrg(int x, int y) { return std::exchange(m_state.origin, Point{x, y}); }

Point Canvas::OffsetViewportOrg(int dx, int dy) {
    const Point old = m_state.origin;
    m_state.origin = Point{SaturateToInt(int64_t{old.x} + dx), SaturateToInt(int64_t{old.y} + dy)};
    return old;
}

// Back to the whole image. An image without pixels gets an empty list, which means that nothing
// can be drawn, not that there is no limit.
void Canvas::ResetClip() {
    m_state.clip.clear();
    if (Width() > 0 && Height() > 0) m_state.clip.push_back(Rect{0, 0, Width(), Height()});
    ++m_clip_serial;
}

void Canvas::SetClipRects(const std::vector<Rect>& device_rects) {
    // Kept disjoint, so that an inverting operation touches each pixel once.
    const Rect image{0, 0, Width(), Height()};
    // Each given rectangle adds only what the earlier ones do not cover. For {0,0,10,10} and
    // {5,5,15,15} the second adds {5,10,15,15} and {10,5,15,10}. An empty input list leaves an
    // empty clip.
    std::vector<Rect> region;
    for (const Rect& given : device_rects) {
        // Cutting to the image here lets the pixel loops index rows without a bounds test of their
        // own: a pixel inside the clip is inside the image.
        std::vector<Rect> pieces{given.Intersect(image)};
        if (pieces[0].IsEmpty()) continue;
        for (const Rect& have : region) {
            std::vector<Rect> next;
            for (const Rect& p : pieces) Subtract(p, have, next);
            pieces = std::move(next);
        }
        region.insert(region.end(), pieces.begin(), pieces.end());
    }
    m_state.clip = std::move(region);
    ++m_clip_serial;
}

// Can only narrow the clip. Pieces of disjoint rectangles are still disjoint, so no new split is
// needed. To widen it again, use RestoreDC, ResetClip or SetClipRects.
void Canvas::IntersectClipRect(const Rect& logical) {
    const Rect d = logical.Offset(m_state.origin.x, m_state.origin.y);
    std::vector<Rect> region;
    for (const Rect& r : m_state.clip) {
        const Rect i = r.Intersect(d);
        if (!i.IsEmpty()) region.push_back(i);
    }
    m_state.clip = std::move(region);
    ++m_clip_serial;
}

// The box around what can be drawn, in device pixels. It may hold pixels that are clipped or
// excluded, so it serves to limit work and does not replace a test of each pixel or rectangle.
Rect Canvas::ClipBoxDevice() const {
    Rect box;
    for (const Rect& r : DrawClip()) box = box.Union(r);
    return box;
}

// The clip less the excluded areas, as disjoint rectangles. With nothing excluded the state's own
// list is returned; otherwise the difference is worked out once per serial. The reference goes
// stale when the clip changes, so do not change the clip while walking it.
const std::vector<Rect>& Canvas::DrawClip() const {
    if (m_excluded.empty()) return m_state.clip;
    if (m_draw_clip_serial != m_clip_serial) {
        m_draw_clip = m_state.clip;
        for (const Rect& excluded : m_excluded) {
            std::vector<Rect> next;
            for (const Rect& r : m_draw_clip) Subtract(r, excluded, next);
            m_draw_clip = std::move(next);
        }
        m_draw_clip_serial = m_clip_serial;
    }
    return m_draw_clip;
}

// Takes the clip's rectangles away from the given one until nothing is left, since several of them
// may cover it only together. Excluded areas are not considered, and an empty rectangle counts as
// held.
bool Canvas::ClipHolds(const Rect& logical) const {
    std::vector<Rect> outside{logical.Offset(m_state.origin.x, m_state.origin.y)};
    if (outside[0].IsEmpty()) return true;
    for (const Rect& r : m_state.clip) {
        std::vector<Rect> next;
        for (const Rect& piece : outside) Subtract(piece, r, next);
        outside = std::move(next);
        if (outside.empty()) return true;
    }
    return false;
}

// Replaces the whole list, in device pixels. Nothing drawn here changes these areas until they are
// removed from the list.
void Canvas::SetExcluded(const std::vector<Rect>& device_rects) {
    // Nothing before and nothing now: the serial stays, so the cached cairo clip is kept.
    if (m_excluded.empty() && device_rects.empty()) return;
    m_excluded.clear();
    for (const Rect& r : device_rects)
        if (!r.IsEmpty()) m_excluded.push_back(r);
    ++m_clip_serial;
}

// Gives an area back for drawing, but only as far as the present clip reaches. With {0,0,10,10}
// excluded, a clip of {0,0,10,4} and the whole area asked for, {0,4,10,10} remains excluded.
void Canvas::RemoveExcluded(const Rect& logical) {
    if (m_excluded.empty()) return;
    const Rect d = logical.Offset(m_state.origin.x, m_state.origin.y);
    std::vector<Rect> left;
    for (const Rect& r : m_excluded) {
        Subtract(r, d, left);
        // What lies outside the clip now stays excluded: whoever takes the
        // area cannot draw there (its caller can tell from Excluded).
        std::vector<Rect> outside{r.Intersect(d)};
        if (outside[0].IsEmpty()) continue;
        // Uses the plain clip and not DrawClip: the latter already lacks the excluded areas, so
        // measured against it nothing would ever be given back.
        for (const Rect& c : m_state.clip) {
            std::vector<Rect> next;
            for (const Rect& piece : outside) Subtract(piece, c, next);
            outside = std::move(next);
        }
        left.insert(left.end(), outside.begin(), outside.end());
    }
    m_excluded = std::move(left);
    ++m_clip_serial;
}

// The same box as ClipBoxDevice in logical coordinates, so excluded areas can make it smaller.
Rect Canvas::GetClipBox() const {
    const Rect box = ClipBoxDevice();
    // Returned before the shift, so that an empty clip gives a plain empty rectangle and not one
    // moved by the origin.
    if (box.IsEmpty()) return Rect{};
    return Rect{SaturateToInt(int64_t{box.left} - m_state.origin.x), SaturateToInt(int64_t{box.top} - m_state.origin.y),
                SaturateToInt(int64_t{box.right} - m_state.origin.x),
                SaturateToInt(int64_t{box.bottom} - m_state.origin.y)};
}

// Tests the clip alone. A rectangle that lies wholly in an excluded area still counts as visible.
bool Canvas::RectVisible(const Rect& logical) const {
    const Rect d = logical.Offset(m_state.origin.x, m_state.origin.y);
    for (const Rect& r : m_state.clip) {
        if (!r.Intersect(d).IsEmpty()) return true;
    }
    return false;
}

// This setter and those below hand back the former value, so that a caller can put it back when
// done.
Pen Canvas::SelectPen(const Pen& pen) { return std::exchange(m_state.pen, pen); }
Brush Canvas::SelectBrush(const Brush& brush) { return std::exchange(m_state.brush, brush); }
// Only the pointer is kept, in saved states too, so the font has to live as long as it may be
// selected or restored.
const Font* Canvas::SelectFont(const Font* font) { return std::exchange(m_state.font, font); }
int Canvas::SetROP2(int rop) { return std::exchange(m_state.rop2, rop); }
COLORREF Canvas::SetTextColor(COLORREF c) { return std::exchange(m_state.text_colour, c & kRgbMask); }
COLORREF Canvas::SetBkColor(COLORREF c) { return std::exchange(m_state.bk_colour, c & kRgbMask); }
int Canvas::SetBkMode(int mode) { return std::exchange(m_state.bk_mode, mode); }
unsigned Canvas::SetTextAlign(unsigned align) { return std::exchange(m_state.text_align, align); }

// --- pixels ----------------------------------------------------------------

bool Canvas::Visible(int dx, int dy) const {
    for (const Rect& r : DrawClip()) {
        if (r.Contains(Point{dx, dy})) return true;
    }
    return false;
}

// Calls fn with the visible parts of the device rectangle. The clip's rectangles are disjoint, so
// fn gets each pixel once; the inverting operations depend on that. fn must not change the clip,
// whose list is being walked.
template <class Fn>
void Canvas::ForEachVisible(const Rect& device, Fn fn) const {
    for (const Rect& r : DrawClip()) {
        const Rect i = r.Intersect(device);
        if (!i.IsEmpty()) fn(i);
    }
}

// A pixel outside the clip or in an excluded area cannot be read either: it gives CLR_INVALID.
COLORREF Canvas::GetPixel(int x, int y) const {
    const Point d = LogicalToDevice(Point{x, y});
    if (!Visible(d.x, d.y)) return CLR_INVALID;
    return ColourFromPixel(m_target->Row(d.y)[d.x]);
}

// Writes the colour as it is, without the pen's raster operation. A pixel that cannot be drawn is
// skipped silently.
void Canvas::SetPixel(int x, int y, COLORREF c) {
    const Point d = LogicalToDevice(Point{x, y});
    if (!Visible(d.x, d.y)) return;
    m_target->Row(d.y)[d.x] = PixelFromColour(c);
    MarkDirty(Rect{d.x, d.y, d.x + 1, d.y + 1});
}

// Puts one pixel in the pen's raster operation. Callers mark the area dirty themselves, once for
// the whole shape. R2_NOT ignores the colour; R2_NOT and R2_XORPEN restore the pixel when applied
// twice, so a shape must not visit a pixel more often than intended.
void Canvas::PenPixel(int dx, int dy, COLORREF colour) {
    if (!Visible(dx, dy)) return;
    uint32_t& p = m_target->Row(dy)[dx];
    switch (m_state.rop2) {
        case R2_NOT: p = 0xFF000000u | ((p ^ kRgbMask) & kRgbMask); break;
        case R2_XORPEN: p = 0xFF000000u | ((p ^ PixelFromColour(colour)) & kRgbMask); break;
        default: p = PixelFromColour(colour); break;
    }
}

// --- lines -----------------------------------------------------------------

// A 1-pixel line from a to b (device), b left out: Bresenham's steps along
// the major axis. A line longer than any image is first cut to the clip box
// (with a margin), so that its cost follows what can be seen.
void Canvas::Line1(Point a, Point b) {
    constexpr int64_t kLong = 1 << 15;
    // Compared in 64 bits, because the difference of two far apart ints may not fit in an int.
    if (std::abs(int64_t{b.x} - a.x) > kLong || std::abs(int64_t{b.y} - a.y) > kLong) {
        const Rect box = ClipBoxDevice().Inflate(2, 2);
        if (box.IsEmpty()) return;
        // Liang-Barsky on the segment's parameter t in [0, 1].
        const double x0 = a.x, y0 = a.y, ddx = double(b.x) - a.x, ddy = double(b.y) - a.y;
        double t0 = 0.0, t1 = 1.0;
        const double p[4] = {-ddx, ddx, -ddy, ddy};
        // Distances to the four sides of the box. The right and bottom edges of a rectangle are
        // exclusive, so the last pixel is one less.
        const double q[4] = {x0 - box.left, box.right - 1 - x0, y0 - box.top, box.bottom - 1 - y0};
        for (int i = 0; i < 4; ++i) {
            // The line runs parallel to this side: it is either outside it along its whole length
            // or not limited by it.
            if (p[i] == 0.0) {
                if (q[i] < 0.0) return;
                continue;
            }
            const double t = q[i] / p[i];
            // A negative p means the line enters across this side, so it can only raise the start;
            // a positive one means it leaves, so it can only lower the end.
            if (p[i] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
        // The line leaves before it has entered: it misses the box.
        if (t0 > t1) return;
        const Point ca{static_cast<int>(std::lround(x0 + t0 * ddx)), static_cast<int>(std::lround(y0 + t0 * ddy))};
        const Point cb{static_cast<int>(std::lround(x0 + t1 * ddx)), static_cast<int>(std::lround(y0 + t1 * ddy))};
        // The cut end lies outside the visible area, so drawing it or not
        // changes nothing; the true end point stays left out.
        Line1(ca, t1 < 1.0 ? Point{cb.x + (cb.x > ca.x) - (cb.x < ca.x), cb.y + (cb.y > ca.y) - (cb.y < ca.y)} : cb);
        return;
    }
    const int dx = std::abs(b.x - a.x);
    const int dy = std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    const COLORREF colour = m_state.pen.colour;
    const bool dotted = m_state.pen.style == PS_DOT;
    int x = a.x;
    int y = a.y;
    const int steps = std::max(dx, dy);
    // The error term decides when to step on the minor axis. From (0,0) to (4,2) it starts at 2,
    // and the pixels are (0,0), (1,0), (2,1) and (3,1); (4,2) is left out. When both points are
    // equal there are no steps and no pixel is drawn.
    int err = (dx > dy ? dx : -dy) / 2;
    for (int i = 0; i < steps; ++i) {
        // Even phases draw and odd ones leave what is there. The phase is not restarted here, so
        // the dots run on from one segment into the next.
        if (!dotted || (m_dot_phase & 1) == 0) PenPixel(x, y, colour);
        ++m_dot_phase;
        // Both tests must see the value from before the step; the first one changes err, and a
        // diagonal step needs both.
        const int e = err;
        if (e > -dx) {
            err -= dy;
            x += sx;
        }
        if (e < dy) {
            err += dx;
            y += sy;
        }
    }
    const Rect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
    MarkDirty(box);
}

// Calls fn once for each visible pixel that the path covers. Going through a mask keeps that true
// where a wide line crosses itself, so an XOR pen does not cancel itself out there. The path is
// given in device coordinates.
template <class Fn>
void Canvas::ForEachCovered(const std::function<void(cairo_t*)>& path, bool stroke, double width, Fn fn) {
    const Rect box = ClipBoxDevice();
    if (box.IsEmpty()) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box.Width(), box.Height());
    // cairo reports a failed creation through the status and still returns a surface to destroy.
    // Nothing is drawn then.
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_t* cr = cairo_create(mask);
    // The mask is only as big as the clip box, so the box's corner is moved to the mask's origin.
    cairo_translate(cr, -box.left, -box.top);
    // Without smoothing a pixel is either in or out, which is what the test for non-zero below
    // relies on.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    path(cr);
    if (stroke) {
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // cairo may still hold back drawing; the bytes may be read only after the flush.
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    Rect touched;
    ForEachVisible(box, [&](const Rect& r) {
        for (int y = r.top; y < r.bottom; ++y) {
            // Rows are stride bytes apart, which can be more than the width because cairo pads
            // them.
            const unsigned char* row = data + static_cast<ptrdiff_t>(y - box.top) * stride;
            for (int x = r.left; x < r.right; ++x) {
                if (row[x - box.left] != 0) fn(x, y);
            }
        }
        touched = touched.Union(r);
    });
    cairo_surface_destroy(mask);
    MarkDirty(touched);
}

// For pens wider than one pixel. The half pixel moves the line to the pixel centres. The pen's
// style is not looked at here, so a dotted pen gives a solid line at such widths.
void Canvas::StrokeWide(const Point* device_points, int count, bool closed) {
    const COLORREF colour = m_state.pen.colour;
    ForEachCovered(
        [&](cairo_t* cr) {
            cairo_move_to(cr, device_points[0].x + 0.5, device_points[0].y + 0.5);
            for (int i = 1; i < count; ++i) cairo_line_to(cr, device_points[i].x + 0.5, device_points[i].y + 0.5);
            if (closed) cairo_close_path(cr);
        },
        true, m_state.pen.width, [&](int x, int y) { PenPixel(x, y, colour); });
}

// The position is kept in logical coordinates. If the origin changes before LineTo, the start of
// the line moves with it.
Point Canvas::MoveTo(int x, int y) { return std::exchange(m_state.position, Point{x, y}); }

void Canvas::LineTo(int x, int y) {
    const Point from = m_state.position;
    // The position moves even when the pen draws nothing.
    m_state.position = Point{x, y};
    Point pts[2] = {from, Point{x, y}};
    m_dot_phase = 0;
    Polyline(pts, 2);
}

void Canvas::Polyline(const Point* points, int count) {
    if (points == nullptr || count < 2 || m_state.pen.style == PS_NULL) return;
    std::vector<Point> d(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) d[static_cast<size_t>(i)] = LogicalToDevice(points[i]);
    if (m_state.pen.width > 1) {
        StrokeWide(d.data(), count, false);
        return;
    }
    m_dot_phase = 0;
    // Each segment leaves out its end and the next one starts there, so a joint is drawn once and
    // the last point of the whole line not at all. The current position is neither used nor moved.
    for (int i = 1; i < count; ++i) Line1(d[static_cast<size_t>(i) - 1], d[static_cast<size_t>(i)]);
}

void Canvas::Polygon(const Point* points, int count) {
    if (points == nullptr || count < 2) return;
    std::vector<Point> d(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) d[static_cast<size_t>(i)] = LogicalToDevice(points[i]);
    if (m_state.brush.style != BS_NULL) {
        // Vertices on pixel corners: a pixel is inside when its centre is,
        // so the right and bottom edges stay out as in a rectangle fill.
        const Brush brush = m_state.brush;
        ForEachCovered(
            [&](cairo_t* cr) {
                cairo_move_to(cr, d[0].x, d[0].y);
                for (size_t i = 1; i < d.size(); ++i) cairo_line_to(cr, d[i].x, d[i].y);
                cairo_close_path(cr);
            },
            false, 1.0, [&](int x, int y) { PaintBrushPixel(m_target->Row(y), x, y, brush); });
    }
    // The fill is done by now and the outline goes over it, so the order of the two parts matters.
    if (m_state.pen.style == PS_NULL) return;
    if (m_state.pen.width > 1) {
        StrokeWide(d.data(), count, true);
        return;
    }
    m_dot_phase = 0;
    // The modulo joins the last point back to the first. As each line leaves out its end, a corner
    // is drawn by the line that starts there.
    for (size_t i = 0; i < d.size(); ++i) Line1(d[i], d[(i + 1) % d.size()]);
}

void Canvas::Rectangle(const Rect& given) {
    const Rect r = Sane(given);
    if (r.IsEmpty()) return;
    const bool outline = m_state.pen.style != PS_NULL;
    if (m_state.brush.style != BS_NULL) {
        // With an outline the fill stays one pixel inside, so a pen that inverts or XORs works on
        // the old pixels of the border and not on the brush's. A rectangle too small to have an
        // inside gives an empty one, which FillRect drops.
        FillRect(outline ? r.Inflate(-1, -1) : r, m_state.brush);
    }
    if (!outline) return;
    // The right and bottom edges are exclusive, so the outline runs on the last pixels inside
    // them.
    const Point corners[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    std::vector<Point> d;
    for (const Point& p : corners) d.push_back(LogicalToDevice(p));
    if (m_state.pen.width > 1) {
        StrokeWide(d.data(), 4, true);
        return;
    }
    // For {0,0,5,1} the line goes from (0,0) to (5,0), one past the last pixel because the end is
    // left out, and so draws x = 0 to 4.
    if (r.Width() == 1 || r.Height() == 1) {
        // A line one pixel thick: draw it once, not there and back.
        Line1(d[0], Point{d[2].x + (r.Height() == 1 ? 1 : 0), d[2].y + (r.Width() == 1 ? 1 : 0)});
        return;
    }
    m_dot_phase = 0;
    for (size_t i = 0; i < 4; ++i) Line1(d[i], d[(i + 1) % 4]);
}

void Canvas::Ellipse(const Rect& r) {
    if (r.IsEmpty()) return;
    const Rect d = r.Offset(m_state.origin.x, m_state.origin.y);
    const bool outline = m_state.pen.style != PS_NULL;
    // A pen of width 0 still draws one pixel wide. Without an outline the inset is 0 and the fill
    // reaches the full rectangle.
    const double pen = outline ? std::max(1, m_state.pen.width) : 0;
    auto ellipse = [&](cairo_t* cr, double inset) {
        // The path runs half a pen width inside the rectangle, so the stroke does not go beyond
        // it: 10 pixels across with a pen of 2 gives a path radius of 4, and the stroke reaches 5.
        // A pen too thick for the rectangle leaves no path.
        const double w = d.Width() - 2 * inset;
        const double h = d.Height() - 2 * inset;
        if (w <= 0 || h <= 0) return;
        cairo_save(cr);
        cairo_translate(cr, d.left + inset + w / 2, d.top + inset + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The scale is undone before the caller strokes. Otherwise the pen would be stretched
        // along with the circle and be uneven on a long ellipse.
        cairo_restore(cr);
    };
    if (m_state.brush.style != BS_NULL) {
        const Brush brush = m_state.brush;
        ForEachCovered([&](cairo_t* cr) { ellipse(cr, pen / 2); }, false, 1.0,
                       [&](int x, int y) { PaintBrushPixel(m_target->Row(y), x, y, brush); });
    }
    if (outline) {
        const COLORREF colour = m_state.pen.colour;
        ForEachCovered([&](cairo_t* cr) { ellipse(cr, pen / 2); }, true, pen,
                       [&](int x, int y) { PenPixel(x, y, colour); });
    }
}

// A smooth line with its own colour and width; the selected pen and raster operation play no part.
// The top byte of argb is the opacity. cairo does the drawing itself, so no MarkDirty is needed.
void Canvas::AaPolyline(const Point* points, int count, uint32_t argb, float width, bool round_join) {
    if (points == nullptr || count < 2) return;
    PrepareCairo();
    cairo_save(m_cr);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(m_cr, width);
    cairo_set_line_join(m_cr, round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_source_rgba(m_cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
    cairo_new_path(m_cr);
    for (int i = 0; i < count; ++i) {
        const Point d = LogicalToDevice(points[i]);
        if (i == 0) {
            cairo_move_to(m_cr, d.x + 0.5, d.y + 0.5);
        } else {
            cairo_line_to(m_cr, d.x + 0.5, d.y + 0.5);
        }
    }
    // All segments are stroked as one path, so a half transparent line does not get darker where
    // they meet.
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
}

// --- fills -----------------------------------------------------------------

void Canvas::PaintBrushPixel(uint32_t* row, int dx, int dy, const Brush& brush) {
    switch (brush.style) {
        case BS_SOLID: row[dx] = PixelFromColour(brush.colour); break;
        case BS_HATCHED:
            if (HatchBit(brush.hatch, dx, dy)) {
                // Between the hatch lines the background shows through unless the mode is OPAQUE.
                // A pattern brush, in contrast, paints its clear bits in the background colour in
                // either mode.
                row[dx] = PixelFromColour(brush.colour);
            } else if (m_state.bk_mode == OPAQUE) {
                row[dx] = PixelFromColour(m_state.bk_colour);
            }
            break;
        case BS_PATTERN: {
            // The pattern is anchored at device (0,0) and the highest bit is the leftmost pixel:
            // at dx = 9 the column is 1, so bit 6 is read.
            const bool set = ((brush.pattern[dy & 7] >> (7 - (dx & 7))) & 1) != 0;
            row[dx] = PixelFromColour(set ? brush.colour : m_state.bk_colour);
            break;
        }
        default: break;
    }
}

void Canvas::FillDevice(const Rect& device, const Brush& brush) {
    if (brush.style == BS_NULL) return;
    ForEachVisible(device, [&](const Rect& r) {
        const uint32_t solid = PixelFromColour(brush.colour);
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = m_target->Row(y);
            // A solid colour is the same in the whole row, so it is filled in one go; other
            // brushes depend on the position of each pixel.
            if (brush.style == BS_SOLID) {
                std::fill(row + r.left, row + r.right, solid);
            } else {
                for (int x = r.left; x < r.right; ++x) PaintBrushPixel(row, x, y, brush);
            }
        }
        MarkDirty(r);
    });
}

void Canvas::FillSolidRect(const Rect& r, COLORREF c) { FillRect(r, Brush::Solid(c)); }

void Canvas::FillRect(const Rect& r, const Brush& brush) {
    if (r.IsEmpty()) return;
    FillDevice(r.Offset(m_state.origin.x, m_state.origin.y), brush);
}

// Four strips that do not overlap: the sides run between the top and bottom rows. At a height of 1
// the bottom strip would repeat the top one and is left out, and the sides come out empty.
void Canvas::FrameRect(const Rect& given, const Brush& brush) {
    const Rect r = Sane(given);
    if (r.IsEmpty()) return;
    FillRect(Rect{r.left, r.top, r.right, r.top + 1}, brush);
    if (r.Height() > 1) FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, brush);
    FillRect(Rect{r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush);
    if (r.Width() > 1) FillRect(Rect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush);
}

void Canvas::Draw3dRect(const Rect& given, COLORREF top_left, COLORREF bottom_right) {
    const Rect r = Sane(given);
    if (r.IsEmpty()) return;
    // The top and left strips stop one pixel short, so the top-right and bottom-left corners
    // belong to the bottom_right colour.
    FillSolidRect(Rect{r.left, r.top, r.right - 1, r.top + 1}, top_left);
    FillSolidRect(Rect{r.left, r.top, r.left + 1, r.bottom - 1}, top_left);
    FillSolidRect(Rect{r.right - 1, r.top, r.right, r.bottom}, bottom_right);
    FillSolidRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
}

// A negative halftone inverts every visible pixel; 0 or 1 inverts only those where x + y is even
// or odd. The parity is taken from device coordinates, so a second call with the same area and
// clip restores the picture.
void Canvas::InvertDevice(const Rect& device, int halftone) {
    ForEachVisible(device, [&](const Rect& r) {
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = m_target->Row(y);
            for (int x = r.left; x < r.right; ++x) {
                if (halftone < 0 || ((x + y) & 1) == halftone) row[x] = 0xFF000000u | ((row[x] ^ kRgbMask) & kRgbMask);
            }
        }
        MarkDirty(r);
    });
}

void Canvas::InvertRect(const Rect& r) {
    if (r.IsEmpty()) return;
    InvertDevice(r.Offset(m_state.origin.x, m_state.origin.y), -1);
}

// Inverts the pixels whose pattern bit is set. Unlike a pattern brush, the 8 by 8 tile starts at
// the rectangle's own corner, so it moves along with the rectangle.
void Canvas::XorPattern(const Rect& r, const uint8_t rows[8]) {
    if (r.IsEmpty() || rows == nullptr) return;
    const Rect d = r.Offset(m_state.origin.x, m_state.origin.y);
    ForEachVisible(d, [&](const Rect& v) {
        for (int y = v.top; y < v.bottom; ++y) {
            uint32_t* row = m_target->Row(y);
            const uint8_t bits = rows[(y - d.top) & 7];
            for (int x = v.left; x < v.right; ++x) {
                if (((bits >> (7 - ((x - d.left) & 7))) & 1) != 0) {
                    row[x] = 0xFF000000u | ((row[x] ^ kRgbMask) & kRgbMask);
                }
            }
        }
        MarkDirty(v);
    });
}

// --- decorations -----------------------------------------------------------

void Canvas::DrawFocusRect(const Rect& r) {
    const Rect d = Sane(r.Offset(m_state.origin.x, m_state.origin.y));
    if (d.IsEmpty()) return;
    // Each pixel of the ring once, so that a second call restores it; only
    // the visible stretch of each side is walked.
    const Rect box = ClipBoxDevice();
    auto dot = [&](int x, int y) {
        // The sum of the device coordinates picks every other pixel, so the dots do not depend on
        // where the clip cuts the ring.
        if (((x + y) & 1) != 0 || !Visible(x, y)) return;
        uint32_t& p = m_target->Row(y)[x];
        p = 0xFF000000u | ((p ^ kRgbMask) & kRgbMask);
    };
    const int x_from = std::max(d.left, box.left);
    const int x_to = std::min(d.right, box.right);
    for (int x = x_from; x < x_to; ++x) {
        dot(x, d.top);
        if (d.bottom - 1 > d.top) dot(x, d.bottom - 1);
    }
    // The corners belong to the top and bottom rows. Touching them again here would invert them
    // back.
    const int y_from = std::max(d.top + 1, box.top);
    const int y_to = std::min(d.bottom - 1, box.bottom);
    for (int y = y_from; y < y_to; ++y) {
        dot(d.left, y);
        if (d.right - 1 > d.left) dot(d.right - 1, y);
    }
    MarkDirty(d);
}

void Canvas::DrawDragRect(const Rect& r, Size border, const Rect* last, Size last_border) {
    auto frame = [&](const Rect& lr, Size b) {
        const Rect d = Sane(lr.Offset(m_state.origin.x, m_state.origin.y));
        if (d.IsEmpty()) return;
        const int cx = std::max(0, std::min(b.cx, (d.Width() + 1) / 2));
        // At most half the height, rounded up, and never negative: a border of 9 on a height of 5
        // becomes 3.
        const int cy = std::max(0, std::min(b.cy, (d.Height() + 1) / 2));
        // Four bands that do not overlap: the top and bottom full width,
        // the sides between them.
        InvertDevice(Rect{d.left, d.top, d.right, d.top + cy}, 0);
        if (d.bottom - cy > d.top + cy) {
            InvertDevice(Rect{d.left, d.bottom - cy, d.right, d.bottom}, 0);
            InvertDevice(Rect{d.left, d.top + cy, d.left + cx, d.bottom - cy}, 0);
            if (d.right - cx > d.left + cx) InvertDevice(Rect{d.right - cx, d.top + cy, d.right, d.bottom - cy}, 0);
        } else {
            // The top and bottom bands would meet or overlap, so the rest is inverted in one
            // piece. With height 5 and cy 3, rows 0 to 2 are done already and rows 3 and 4 follow
            // here.
            InvertDevice(Rect{d.left, d.top + cy, d.right, d.bottom}, 0);
        }
    };
    // Inverting the old frame again erases it. This works only with the rectangle, border, origin
    // and clip it was drawn with; pass null when no frame is on the picture yet.
    if (last != nullptr) frame(*last, last_border);
    frame(r, border);
}

// Draws up to two one-pixel rings, the outer one first, because each ring shrinks the box for what
// comes next. If both the raised and the sunken bit of a ring are set, raised wins.
void Canvas::DrawEdge(Rect& r, unsigned edge, unsigned flags) {
    Rect box = Sane(r);
    auto ring = [&](COLORREF tl, COLORREF br) {
        if (box.IsEmpty()) return;
        if (flags & BF_TOP) FillSolidRect(Rect{box.left, box.top, box.right, box.top + 1}, tl);
        if (flags & BF_LEFT) FillSolidRect(Rect{box.left, box.top, box.left + 1, box.bottom}, tl);
        // Painted after the top and left sides, so the corners they share take the bottom-right
        // colour.
        if (flags & BF_BOTTOM) FillSolidRect(Rect{box.left, box.bottom - 1, box.right, box.bottom}, br);
        if (flags & BF_RIGHT) FillSolidRect(Rect{box.right - 1, box.top, box.right, box.bottom}, br);
        // Only the sides that were drawn move in. A side left out of the flags keeps its edge, and
        // the next ring or the middle reaches up to it.
        if (flags & BF_TOP) ++box.top;
        if (flags & BF_LEFT) ++box.left;
        if (flags & BF_BOTTOM) --box.bottom;
        if (flags & BF_RIGHT) --box.right;
    };
    const bool flat = (flags & BF_FLAT) != 0;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (flat) {
            ring(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW));
        } else if (edge & BDR_RAISEDOUTER) {
            ring(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        } else {
            ring(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
        }
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (flat) {
            ring(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE));
        } else if (edge & BDR_RAISEDINNER) {
            ring(GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
        } else {
            ring(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
        }
    }
    if (flags & BF_MIDDLE) FillSolidRect(box, GetSysColor(COLOR_3DFACE));
    // Hands the inside back to the caller. With both rings on four sides, {0,0,10,10} becomes
    // {2,2,8,8}.
    if (flags & BF_ADJUST) r = box;
}

// A filled arrow head centred in r: direction 0 up, 1 down, 2 left, 3 right.
void Canvas::Triangle(const Rect& r, int direction, COLORREF c) {
    const int side = std::min(r.Width(), r.Height());
    // A 16 by 16 box gives 4 rows. Pointing up, with the centre at y = 8, they lie at y = 6 to 9
    // and are 1, 3, 5 and 7 pixels wide. The lower limit keeps at least the tip in a tiny box.
    const int k = std::clamp(side / 4, 1, 256);  // rows of the head
    const int cx = r.left + r.Width() / 2;
    const int cy = r.top + r.Height() / 2;
    for (int i = 0; i < k; ++i) {
        // Row i of the head, from its tip: 2i + 1 pixels across.
        const int along = (direction == 0 || direction == 2) ? -k / 2 + i : k / 2 - i;
        if (direction < 2) {
            FillSolidRect(Rect{cx - i, cy + along, cx + i + 1, cy + along + 1}, c);
        } else {
            FillSolidRect(Rect{cx + along, cy - i, cx + along + 1, cy + i + 1}, c);
        }
    }
}

void Canvas::DrawFrameControl(const Rect& given, unsigned kind, unsigned state) {
    const Rect r = Sane(given);
    if (r.IsEmpty()) return;
    const bool pushed = (state & DFCS_PUSHED) != 0;
    // The low byte of state says which part is meant; the bits above it carry flags such as pushed
    // or inactive.
    if (kind == DFC_SCROLL && (state & 0xFF) == DFCS_SCROLLSIZEGRIP) {
        // Ridges parallel to the diagonal in the bottom-right square, over
        // what is there: per ridge one light line and two shadow lines.
        const int s = std::min(r.Width(), r.Height());
        const int x0 = r.right - s;
        const int y0 = r.bottom - s;
        // Only the part of the square that can be seen is walked.
        const Rect seen = Rect{x0, y0, r.right, r.bottom}.Offset(m_state.origin.x, m_state.origin.y)
                              .Intersect(ClipBoxDevice())
                              .Offset(-m_state.origin.x, -m_state.origin.y);
        for (int py = seen.top - y0; py < seen.bottom - y0; ++py) {
            for (int px = seen.left - x0; px < seen.right - x0; ++px) {
                // Counts diagonals from the bottom-right corner, so the ridges keep their place
                // there at any size. With s = 16, pixel (15,12) has distance 30 - 27 = 3 and is
                // light; distances 1 and 2 are shadow, and 0 and 4 leave the background.
                const int64_t dist = 2 * (int64_t{s} - 1) - px - py;  // 0 at the corner
                // Keeps the grip to the lower right half of the square, up to its diagonal.
                if (dist > s - 1) continue;
                const int64_t m = dist % 4;
                if (m == 3) SetPixel(x0 + px, y0 + py, GetSysColor(COLOR_3DHILIGHT));
                if (m == 1 || m == 2) SetPixel(x0 + px, y0 + py, GetSysColor(COLOR_3DSHADOW));
            }
        }
        return;
    }
    if (kind == DFC_SCROLL) {
        Rect box = r;
        FillSolidRect(box, GetSysColor(COLOR_3DFACE));
        // BF_ADJUST leaves the inside of the border in box, and the arrow is centred in that.
        DrawEdge(box, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | (pushed ? BF_FLAT : 0u) | BF_ADJUST);
        const COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
        int direction = 1;
        switch (state & 0xFF) {
            case DFCS_SCROLLUP: direction = 0; break;
            case DFCS_SCROLLLEFT: direction = 2; break;
            case DFCS_SCROLLRIGHT: direction = 3; break;
            default: direction = 1; break;
        }
        // A pushed button shows its arrow one pixel further right and down.
        Triangle(pushed ? box.Offset(1, 1) : box, direction, ink);
        return;
    }
    if (kind == DFC_BUTTON && (state & 0xFF & DFCS_BUTTONPUSH)) {
        Rect box = r;
        DrawEdge(box, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
        return;
    }
    // Reached by each button state without the push button bit, so they are all drawn as a check
    // box. A kind that is neither scroll nor button draws nothing.
    if (kind == DFC_BUTTON) {
        // A check box: a sunken white square with a tick when checked.
        Rect box = r;
        DrawEdge(box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillSolidRect(box, GetSysColor((state & DFCS_INACTIVE) || pushed ? COLOR_3DFACE : COLOR_WINDOW));
        if (state & DFCS_CHECKED) {
            const COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
            // The cap limits the work for a huge box, since the strokes are set pixel by pixel.
            const int w = std::min(box.Width(), 1024);
            const int h = std::min(box.Height(), 1024);
            // Two strokes, three pixels thick: down to the bottom third, then up.
            const int bx = box.left + w / 3;
            const int by = box.top + (2 * h) / 3;
            for (int t = 0; t < 3; ++t) {
                // In a 9 by 9 box the strokes meet at column 3, row 6. The left one runs back to
                // column 1 and the right one up to column 7, so one column stays free on each
                // side.
                for (int i = 0; i <= w / 3 - 1; ++i) SetPixel(bx - i, by - i + t - 1, ink);
                for (int i = 0; i <= (2 * w) / 3 - 2; ++i) SetPixel(bx + i, by - i + t - 1, ink);
            }
        }
    }
}

// --- pictures --------------------------------------------------------------

void Canvas::DrawPicture(const Picture& picture, int x, int y, PictureMode mode) {
    DrawPicturePart(picture, x, y, picture.Width(), picture.Height(), 0, 0, mode);
}

void Canvas::DrawPicturePart(const Picture& picture, int x, int y, int w, int h, int sx, int sy, PictureMode mode) {
    // After the cut the part lies wholly inside the picture, so cairo is not asked for pixels
    // beyond its edge.
    if (picture.IsNull() || !CutToPicture(picture, x, y, w, h, sx, sy)) return;
    const Point d = LogicalToDevice(Point{x, y});
    cairo_surface_t* source = nullptr;
    switch (mode) {
        case PictureMode::Opaque: source = picture.OpaqueSurface(); break;
        case PictureMode::Alpha: source = picture.Surface(); break;
        case PictureMode::TransparentColour: source = picture.KeyedSurface(); break;
    }
    if (source == nullptr) return;
    PrepareCairo();
    // Opaque replaces the pixels below; the other two modes blend over them by the source's alpha.
    cairo_set_operator(m_cr, mode == PictureMode::Opaque ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    // Places the whole picture so that its pixel (sx, sy) lands on the target point: with d.x = 20
    // and sx = 5 its left edge is at 15. The rectangle below then limits the copy to the part.
    cairo_set_source_surface(m_cr, source, d.x - sx, d.y - sy);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, d.x, d.y, w, h);
    cairo_fill(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
}

void Canvas::BitBlt(int x, int y, int w, int h, const Picture& source, int sx, int sy, uint32_t rop) {
    // The target alone is inverted, so the source is not looked at and may be null.
    if (rop == DSTINVERT) {
        InvertRect(Rect{x, y, x + w, y + h});
        return;
    }
    if (source.IsNull() || !CutToPicture(source, x, y, w, h, sx, sy)) return;
    // A copy within one picture reads from a snapshot, so that overlapping
    // areas copy as a whole.
    Picture snapshot;
    const Picture* src = &source;
    // Compares the surfaces and not the Picture objects, so two objects that give the same surface
    // are caught as well.
    if (source.Surface() == m_target->Surface()) {
        snapshot = source.Clone();
        src = &snapshot;
    }
    const Point d = LogicalToDevice(Point{x, y});
    ForEachVisible(Rect{d.x, d.y, d.x + w, d.y + h}, [&](const Rect& r) {
        for (int yy = r.top; yy < r.bottom; ++yy) {
            uint32_t* out = m_target->Row(yy);
            // Shifted so that the target's x can index the source row: with d.x = 20 and sx = 5,
            // in[20] is source pixel 5.
            const uint32_t* in = src->Row(sy + (yy - d.y)) + sx - d.x;
            for (int xx = r.left; xx < r.right; ++xx) {
                const uint32_t s = in[xx] & kRgbMask;
                const uint32_t t = out[xx] & kRgbMask;
                uint32_t v = s;
                // Works on the colour bytes only; the result is always opaque. A raster operation
                // not listed here is a plain copy of the source.
                switch (rop) {
                    case SRCPAINT: v = s | t; break;
                    case SRCAND: v = s & t; break;
                    case SRCINVERT: v = s ^ t; break;
                    default: break;
                }
                out[xx] = 0xFF000000u | v;
            }
        }
        MarkDirty(r);
    });
}

}  // namespace kv::platform
