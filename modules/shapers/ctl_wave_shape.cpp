/*
 * Keeps a transfer curve for each program as text and hands it to the unit as a table. A change of
 * text leads to PublishCurves, which has BuildCurve make a table for each distinct text and points
 * the programs' atomic slots at them; the unit copies from its slot through FillCurveForUnit
 * without a lock. The base class reads the text as points and lets the mouse drag them, while the
 * derived class evaluates it as a formula in x. Table index 0 to 512 stands for -5 V to +5 V, and
 * entries hold volts divided by 10.
 */
#include "modules/shapers/ctl_wave_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/conversions.h"
#include "base/leading_number.h"
#include "document/model/document_seam.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "modules/shapers/ug_wave_shaper.h"

namespace kv {

namespace {

// Typed texts may hold any number; points are kept within a few boxes of
// the 100 x 100 box so that pixel arithmetic cannot overflow.
constexpr double kShapeVoltLimit = 1000.0;

// Pixels are truncated toward zero, except that a value within a hair of
// a whole pixel is that pixel: texts hold volts with one decimal, which a
// double misses by a rounding step ((-3.7 + 5) x 10 is 12.999999999999998),
// and a point must read back where it was written.
int32_t ShapePixel(double pixels) {
    const double nearest = std::round(pixels);
    if (std::fabs(pixels - nearest) < 1e-6) return static_cast<int32_t>(nearest);
    return static_cast<int32_t>(std::trunc(pixels));
}

// Magnitudes below 1e-20 are stored as 0 (no denormal numbers in the
// table); a value that is not finite is stored as 0, so a formula's
// infinity or NaN never reaches the signal.
float ShapeFlushed(double value) {
    if (!std::isfinite(value)) return 0.0f;
    const float f = ClampToFloat(value);
    return std::fabs(f) < 1e-20f ? 0.0f : f;
}

// The box spans 10 volts each way, so one pixel is 0.1 V, the same step as the one decimal in the
// text.
constexpr int kShapeBox = 100;  // the points' box, pixels
constexpr platform::COLORREF kShapeAxisColour = 0x006400;
constexpr platform::COLORREF kShapeCurveColour = 0x00FF00;
// The visual flag that lets a frame be resized in edit mode.
constexpr uint32_t kShapeVisualResizable = 0x20;

// printf's "%<width>.<decimals>f" without the locale.
std::string ShapeDecimals(double value, int decimals, std::size_t width) {
    // The width is a minimum: 1 at width 2 becomes " 1", while -5.0 at width 3 keeps its four
    // characters.
    std::string text = FormatDecimals(value, decimals);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// Pixel 0 is -5 V across but +5 V down, because rows count from the top; pixel 50 is 0 V on both
// axes.
double VoltsOfX(int32_t x) { return x * 0.1 - 5.0; }
double VoltsOfY(int32_t y) { return 5.0 - y * 0.1; }

// Selects the "tty" font of the window's skin for text drawn transparently
// and puts the canvas back as it was when it goes.
class ShapeFontScope {
public:
    ShapeFontScope(OwnerDrawnWindow& window, platform::Canvas& dc, unsigned align)
        : m_skin(window.GetSkinFont("tty")), m_font(m_skin.face, m_skin.size), m_dc(dc) {
        m_old_font = dc.SelectFont(&m_font);
        m_old_colour = dc.SetTextColor(m_skin.colour);
        m_old_mode = dc.SetBkMode(platform::TRANSPARENT);
        m_old_align = dc.SetTextAlign(align);
    }
    ~ShapeFontScope() {
        // Runs before the members are destroyed, so m_font is no longer selected in the canvas
        // when it goes.
        m_dc.SetTextAlign(m_old_align);
        m_dc.SetBkMode(m_old_mode);
        m_dc.SetTextColor(m_old_colour);
        m_dc.SelectFont(m_old_font);
    }
    ShapeFontScope(const ShapeFontScope&) = delete;
    ShapeFontScope& operator=(const ShapeFontScope&) = delete;
    int CharHeight() const { return m_font.Height(); }

private:
    // Must be declared before m_font, which is constructed from its face and size.
    OwnerDrawnFont m_skin;
    platform::Font m_font;
    platform::Canvas& m_dc;
    const platform::Font* m_old_font = nullptr;
    platform::COLORREF m_old_colour = 0;
    int m_old_mode = 0;
    unsigned m_old_align = 0;
};

}  // namespace

const RuntimeClass Ctl_WaveShape::s_class{"Ctl_WaveShape", 1, false, &CreateSerializable<Ctl_WaveShape>,
                                          &Ctl_SelfDrawing::s_class};
const RuntimeClass Ctl_WaveShape2::s_class{"Ctl_WaveShape2", 1, false, &CreateSerializable<Ctl_WaveShape2>,
                                           &Ctl_WaveShape::s_class};

// ---- Ctl_WaveShape -----------------------------------------------------------

Ctl_WaveShape::Ctl_WaveShape(Module_Info* type) : Ctl_SelfDrawing(type) {
    // At least one slot, so that the fallback to program 0 in CurrentProgramForUnit stays inside
    // the array.
    m_program_slots = std::max(GetStoredPatchCount(), 1);
    m_program_curves = std::make_unique<std::atomic<const Curve*>[]>(static_cast<std::size_t>(m_program_slots));
    for (int p = 0; p < m_program_slots; ++p) m_program_curves[static_cast<std::size_t>(p)].store(nullptr);
    SetDatatype(DT_TEXT);
    OnValueChanged(false);
}

Ctl_WaveShape::~Ctl_WaveShape() = default;

CDocOb* Ctl_WaveShape::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_WaveShape(type); }

Ctl_WaveShape::Points Ctl_WaveShape::DefaultPoints() {
    Points points{};
    ParsePoints(kDefaultPointsText, points);
    return points;
}

// Reads groups such as "(-5.0,2.5)", which gives pixel 0, 25. What stands before a group's "(" is
// skipped, and a group without a comma gets 0 V for y. Reading ends at a missing ")" or after
// kPointCount groups; points not reached keep the values the caller put in, so callers start from
// DefaultPoints.
void Ctl_WaveShape::ParsePoints(std::string_view text, Points& points) {
    for (int k = 0; k < kPointCount && !text.empty(); ++k) {
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos || close < 1) break;
        std::string_view group = text.substr(0, close);
        const std::size_t open = group.find('(');
        if (open != std::string_view::npos) group.remove_prefix(open + 1);
        const std::size_t comma = group.find(',');
        const double x_volts = ReadLeadingDecimal(group.substr(0, comma));
        const double y_volts = comma == std::string_view::npos ? 0.0 : ReadLeadingDecimal(group.substr(comma + 1));
        Point& p = points[static_cast<std::size_t>(k)];
        p.x = ShapePixel((std::clamp(x_volts, -kShapeVoltLimit, kShapeVoltLimit) + 5.0) * 10.0);
        p.y = ShapePixel((5.0 - std::clamp(y_volts, -kShapeVoltLimit, kShapeVoltLimit)) * 10.0);
        text.remove_prefix(close + 1);
    }
}

// Draws straight lines between neighbouring points into the table. The first point counts by its y
// alone: the first segment starts at entry 0 whatever its x. When the last point lies left of the
// box's edge, the entries beyond it are not written here.
void Ctl_WaveShape::FillCurve(const Points& points, CurveEntries& entries) {
    // Segments run from index start to below end = x x 5.12. A segment
    // whose end lies before its start moves the next start back, but never
    // before entry 0: a point typed left of -5 V cannot write outside the
    // table.
    int start = 0;
    for (int k = 1; k < kPointCount; ++k) {
        const Point& a = points[static_cast<std::size_t>(k - 1)];
        const Point& b = points[static_cast<std::size_t>(k)];
        const double end = std::min(static_cast<double>(b.x) * 5.12, 512.0);
        const double span = end - start;
        for (int i = start; i < end; ++i) {
            const double y = a.y + static_cast<double>(i - start) / span * static_cast<double>(b.y - a.y);
            // Row 0 gives 0.5, row 50 gives 0 and row 100 gives -0.5, which is volts divided by
            // 10.
            entries[static_cast<std::size_t>(i)] = ShapeFlushed((50.0 - y) * 0.01);
        }
        // A point at pixel 30 ends its segment at 153.6, so entry 153 is written, and then written
        // again as the start of the next segment with the point's exact height.
        start = std::clamp(static_cast<int>(std::trunc(end)), 0, 512);
    }
    // The segments stop at entry 511, so the last one continues the line through its two
    // neighbours: 0.496 and 0.498 lead to 0.5.
    entries[512] = ShapeFlushed(2.0 * entries[511] - static_cast<double>(entries[510]));
}

void Ctl_WaveShape::BuildCurve(const std::string& text, CurveEntries& entries) {
    Points points = DefaultPoints();
    ParsePoints(text, points);
    // Entries to the right of a last point that falls short of the edge stay 0 instead of holding
    // old memory.
    entries.fill(0.0f);
    FillCurve(points, entries);
}

void Ctl_WaveShape::Serialize(Archive& ar) {
    Ctl_SelfDrawing::Serialize(ar);
    if (!ar.IsLoading()) return;
    m_points = DefaultPoints();
    ParsePoints(GetPatchText(-1), m_points);
    PublishCurves();
}

ug_base* Ctl_WaveShape::CreateUnitGenerator() {
    // The slots must hold curves before the new unit fetches one below.
    PublishCurves();
    ug_base* unit = CUG::CreateUnitGenerator();
    if (auto* shaper = dynamic_cast<ug_wave_shaper*>(unit)) {
        shaper->FetchCurve();
        PostToUnit(2);
    }
    return unit;
}

void Ctl_WaveShape::OnValueChanged(bool user) {
    if (GetPatchText(-1).empty()) {
        // SetPatchText publishes the default's curve itself, so this call can end here.
        SetPatchText(-1, DefaultText());
        return;
    }
    // Points a text leaves out take the default positions, so that a
    // program's curve depends on its own text alone.
    m_points = DefaultPoints();
    ParsePoints(GetPatchText(-1), m_points);
    PublishCurves();
    CControl::OnValueChanged(user);
    Redraw();
}

void Ctl_WaveShape::SendValueToUnit() {
    // The slots change before the message is posted, so a unit that acts on it finds the new
    // curve.
    PublishCurves();
    PostToUnit(1);
}

void Ctl_WaveShape::SetPatchText(int n, const std::string& text) {
    CControl::SetPatchText(n, text);
    PublishCurves();
}

// Gives each program's slot the curve of its text. Programs with the same text share one curve,
// and an empty text counts as the default, so ten programs with one text cost a single build.
// Slots are moved to their new curves first; curves that no slot uses then leave the map for
// m_retired, because a unit may still be copying from them.
void Ctl_WaveShape::PublishCurves() {
    if (!m_program_curves) return;
    std::vector<const Curve*> used;
    used.reserve(static_cast<std::size_t>(m_program_slots));
    for (int p = 0; p < m_program_slots; ++p) {
        std::string text = static_cast<std::size_t>(p) < m_text_values.size()
                               ? m_text_values[static_cast<std::size_t>(p)]
                               : std::string();
        if (text.empty()) text = DefaultText();
        auto it = m_curves.find(text);
        if (it == m_curves.end()) {
            auto curve = std::make_unique<Curve>();
            // The serial tells two curves apart even when a later one is allocated at the address
            // of a freed one.
            curve->serial = m_next_serial++;
            BuildCurve(text, curve->entries);
            it = m_curves.emplace(std::move(text), std::move(curve)).first;
        }
        const Curve* curve = it->second.get();
        std::atomic<const Curve*>& slot = m_program_curves[static_cast<std::size_t>(p)];
        if (slot.load(std::memory_order_relaxed) != curve) slot.store(curve, std::memory_order_seq_cst);
        used.push_back(curve);
    }
    std::sort(used.begin(), used.end());
    for (auto it = m_curves.begin(); it != m_curves.end();) {
        if (std::binary_search(used.begin(), used.end(), it->second.get())) {
            ++it;
            continue;
        }
        m_retired.push_back(std::move(it->second));
        it = m_curves.erase(it);
    }
    FreeRetiredCurves();
}

void Ctl_WaveShape::FreeRetiredCurves() {
    // The slots no longer point at a retired curve. A unit that read one of
    // them before the slots changed is still counted, and one that comes
    // later reads the new curves: with no unit counted, none is left that
    // can copy from a retired curve.
    if (m_retired.empty()) return;
    // While a unit is counted, the retired curves are kept and a later publish tries again.
    if (m_unit_readers.load(std::memory_order_seq_cst) == 0) m_retired.clear();
}

int Ctl_WaveShape::CurrentProgramForUnit(int program) const {
    if (program < 0) program = m_unit_patch.load(std::memory_order_acquire);
    // A number outside the slots falls back to program 0, so the result can index the array
    // directly.
    return program >= 0 && program < m_program_slots ? program : 0;
}

bool Ctl_WaveShape::FillCurveForUnit(float* entries, int program) {
    if (!entries || !m_program_curves) return false;
    bool copied = false;
    // The count goes up before the slot is read, while PublishCurves changes the slots before it
    // reads the count. With sequentially consistent order on both sides, either the writer sees
    // this reader or the reader sees the new curve; a weaker order could let both miss. The count
    // must stay up until the copy is done.
    m_unit_readers.fetch_add(1, std::memory_order_seq_cst);
    const Curve* curve = m_program_curves[static_cast<std::size_t>(CurrentProgramForUnit(program))].load(
        std::memory_order_seq_cst);
    // A curve whose serial was the last one copied is not copied again; entries stay untouched and
    // the result is false.
    if (curve && curve->serial != m_rendered_serial.load(std::memory_order_relaxed)) {
        std::memcpy(entries, curve->entries.data(), sizeof(float) * kCurveEntries);
        m_rendered_serial.store(curve->serial, std::memory_order_relaxed);
        copied = true;
    }
    m_unit_readers.fetch_sub(1, std::memory_order_seq_cst);
    return copied;
}

// ---- the curve editor's window ----------------------------------------------

std::string Ctl_WaveShape::PointsText(const Points& points) {
    // Writes what ParsePoints reads. A pixel is exactly one decimal of a volt, so pixel 13 is
    // written as -3.7 and reads back as 13.
    std::string text;
    for (const Point& p : points) {
        text += '(';
        text += ShapeDecimals(VoltsOfX(p.x), 1, 3);
        text += ',';
        text += ShapeDecimals(VoltsOfY(p.y), 1, 3);
        text += ')';
    }
    return text;
}

void Ctl_WaveShape::DrawAxes(OwnerDrawnWindow& window, platform::Canvas& dc, double scale) {
    const platform::Size client = window.GetClientSize();
    const int w = client.cx;
    const int h = client.cy;
    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kShapeAxisColour});
    dc.MoveTo(0, h / 2);
    dc.LineTo(w, h / 2);
    dc.MoveTo(w / 2, 0);
    dc.LineTo(w / 2, h);
    // The diagonal is the curve that leaves a signal unchanged.
    dc.MoveTo(0, h);
    dc.LineTo(w, 0);
    // Both axes' ticks are spaced by the height.
    const double half = h * scale * 0.5;
    for (int k = -10; k <= 10; k += 2) {
        // half stands for 5 V, so a step of 2 in k is one volt: 10 pixels at height 100 and scale
        // 1.
        const double c = k * half * 0.1;
        const int b = k == -10 || k == 0 || k == 10 ? 4 : 2;
        const int y = static_cast<int>(std::trunc(h / 2 + c));
        dc.MoveTo(w / 2 - b, y);
        dc.LineTo(w / 2 + b, y);
        const int x = static_cast<int>(std::trunc(w / 2 + c));
        dc.MoveTo(x, h / 2 + b);
        dc.LineTo(x, h / 2 - b);
    }
    dc.SelectPen(old_pen);

    ShapeFontScope font(window, dc, platform::TA_LEFT | platform::TA_TOP);
    const int ch = font.CharHeight();
    for (int v : {-5, -3, 1, 3, 5})
        dc.TextOut(w / 2 + 4, static_cast<int>(std::trunc(h / 2 - ch / 2 - v * half * 0.2)), ShapeDecimals(v, 0, 2));
    dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
    const double half_width = w * scale * 0.5;
    for (int v : {-4, -2, 0, 2, 4})
        dc.TextOut(static_cast<int>(std::trunc(w / 2 + v * half_width * 0.2)), h / 2 + 4, ShapeDecimals(v, 0, 2));
}

void Ctl_WaveShape::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    DrawAxes(window, dc, 1.0);
    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kShapeCurveColour});
    platform::Point line[kPointCount];
    for (int k = 0; k < kPointCount; ++k) {
        const Point& p = m_points[static_cast<std::size_t>(kPointCount - 1 - k)];
        line[k] = platform::Point{p.x, p.y};
    }
    dc.Polyline(line, kPointCount);
    const platform::Brush old_brush = dc.SelectBrush(platform::Brush::Null());
    // The empty brush leaves the curve visible inside the squares, whose reach of 3 pixels matches
    // the hit test in OnLButtonDown.
    for (const Point& p : m_points) dc.Rectangle(platform::Rect{p.x - 3, p.y - 3, p.x + 3, p.y + 3});
    dc.SelectBrush(old_brush);
    dc.SelectPen(old_pen);
    if (m_dragged >= 0) {
        const Point& p = m_points[static_cast<std::size_t>(m_dragged)];
        ShapeFontScope font(window, dc, platform::TA_LEFT | platform::TA_TOP);
        dc.TextOut(0, 0, ShapeDecimals(VoltsOfX(p.x), 1, 3) + "," + ShapeDecimals(VoltsOfY(p.y), 1, 3));
    }
}

void Ctl_WaveShape::OnLButtonDown(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    // Searching from the last point down means that, where squares overlap, the point with the
    // higher index is taken.
    for (int k = kPointCount - 1; k >= 0; --k) {
        const Point& p = m_points[static_cast<std::size_t>(k)];
        if (x >= p.x - 3 && x < p.x + 3 && y >= p.y - 3 && y < p.y + 3) {
            m_dragged = k;
            m_last_mouse = Point{x, y};
            break;
        }
    }
    window.SetSelected(true);
}

void Ctl_WaveShape::OnMouseMove(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    if (!window.HasCapture() || m_dragged < 0) return;
    Point& p = m_points[static_cast<std::size_t>(m_dragged)];
    int32_t nx = p.x + (x - m_last_mouse.x);
    int32_t ny = p.y + (y - m_last_mouse.y);
    if (m_dragged == 0) {
        nx = 0;
    } else if (m_dragged == kPointCount - 1) {
        nx = kShapeBox;
    } else {
        const int32_t left = m_points[static_cast<std::size_t>(m_dragged - 1)].x + 1;
        const int32_t right = m_points[static_cast<std::size_t>(m_dragged + 1)].x - 1;
        // An inner point stays a pixel away from its neighbours. With neighbours at 40 and 41,
        // left is 41 and right 40; the max keeps the range valid for std::clamp and the point goes
        // to 41.
        nx = std::clamp(nx, left, std::max(left, right));
    }
    p = Point{nx, std::clamp(ny, 0, kShapeBox)};
    // Remembers the point's place, not the mouse's, so from the second move on the point sits
    // under the pointer unless a limit holds it. Dragged down to row 120 it stops at 100, and it
    // follows at once when the pointer comes back to 95.
    m_last_mouse = p;
    window.Invalidate();
    SetPatchText(-1, PointsText(m_points));
}

void Ctl_WaveShape::OnLButtonUp(OwnerDrawnWindow& /*window*/, unsigned /*flags*/, int /*x*/, int /*y*/) {
    // A release with no point grabbed leaves the text as it was typed.
    if (m_dragged < 0) return;
    Redraw();
    m_dragged = -1;
    SetPatchText(-1, PointsText(m_points));
}

// ---- Ctl_WaveShape2 ----------------------------------------------------------

Ctl_WaveShape2::Ctl_WaveShape2(Module_Info* type) : Ctl_WaveShape(type) {
    // During the base constructor, overridden methods resolve to the base class, so its start-up
    // treats the text as points. The texts are emptied and the value set up again with this
    // class's own methods.
    for (int p = 0; p < GetStoredPatchCount(); ++p) StorePatchText(p, "");
    OnValueChanged(false);
}

CDocOb* Ctl_WaveShape2::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_WaveShape2(type); }

void Ctl_WaveShape2::Serialize(Archive& ar) {
    // Skips Ctl_WaveShape::Serialize, which would read the formula as a list of points.
    Ctl_SelfDrawing::Serialize(ar);
    if (ar.IsLoading()) PublishCurves();
}

void Ctl_WaveShape2::OnValueChanged(bool user) {
    if (GetPatchText(-1).empty()) {
        SetPatchText(-1, DefaultText());
        return;
    }
    PublishCurves();
    Redraw();
    CControl::OnValueChanged(user);
}

double Ctl_WaveShape2::EvaluateAt(std::string_view formula, double x) {
    const Evaluator::Local locals[] = {{"x", x}};
    double result = 0.0;
    int assigned = 0;
    // An overlong formula is cut to kMaxFormulaLength characters, and x is the one local name it
    // gets.
    m_evaluator.Evaluate(formula.substr(0, kMaxFormulaLength), result, assigned, locals);
    return result;
}

void Ctl_WaveShape2::BuildCurve(const std::string& text, CurveEntries& entries) {
    for (int i = 0; i < kCurveEntries; ++i) {
        // Entry 0 is -5 V, entry 256 is 0 V and entry 512 is +5 V. For the formula "x", entry 384
        // gets 2.5 V and stores 0.25, the same scale as FillCurve uses.
        const double x = (i * (1.0 / 512.0) - 0.5) * 10.0;
        entries[static_cast<std::size_t>(i)] = ShapeFlushed(EvaluateAt(text, x) * 0.1);
    }
}

CVisualOb* Ctl_WaveShape2::CreateFrame(int kind) {
    CVisualOb* frame = CUG::CreateFrame(kind);
    if (frame)
        if (DocumentGui* gui = GetDocumentGui()) gui->SetVisualFlags(frame, kShapeVisualResizable, 0);
    return frame;
}

void Ctl_WaveShape2::BuildVisual(CVisualOb* frame) {
    Ctl_SelfDrawing::BuildVisual(frame);
    if (DocumentGui* gui = GetDocumentGui(); gui && frame) gui->BuildVisual(*this, frame);
}

void Ctl_WaveShape2::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    DrawAxes(window, dc, 0.95);
    const platform::Size client = window.GetClientSize();
    const int w = client.cx;
    const int h = client.cy;
    if (w <= 0) return;
    const std::string formula = GetPatchText(-1);
    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kShapeCurveColour});
    // Rows far outside the window are drawn at a bound: the line looks the
    // same and no conversion overflows.
    const double row_limit = 4.0 * (std::abs(h) + 1);
    for (int i = 0; i < w; ++i) {
        // The range of -5 V to +5 V takes 95 percent of the width, in line with the scale given to
        // DrawAxes: at width 200, column 195 is +5 V. The outer columns show the formula slightly
        // beyond the table's range.
        const double x = (i - w / 2) * 10.0 / (w * 0.95);
        double y = EvaluateAt(formula, x);
        // Drawn as 0 like the table's entry, and replaced before the clamp, which cannot bound a
        // NaN.
        if (!std::isfinite(y)) y = 0.0;
        const double row = std::clamp(std::trunc(h / 2 - y * (h * 0.475) * 0.2 + 0.5), -row_limit, row_limit);
        if (i == 0)
            dc.MoveTo(i, static_cast<int>(row));
        else
            dc.LineTo(i, static_cast<int>(row));
    }
    dc.SelectPen(old_pen);
}

}  // namespace kv
