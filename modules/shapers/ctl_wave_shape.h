#pragma once
// The document objects of "WaveShaper" (Ctl_WaveShape: a transfer curve of
// 11 points) and "WaveShaper2" (Ctl_WaveShape2: a formula in x). Each keeps
// one text per program; their unit (ug_wave_shaper) maps every input sample
// through a 514-entry curve table that the program's text defines: entry i
// is the output (1.0 = 10 V) for the input i / 512 of the way from -5 V to
// +5 V; entries 0 to 512 are filled.
//
// Hand-over to the audio thread: the GUI thread computes the complete curve
// of every program's text and publishes it per program through an atomic
// pointer (programs with equal texts share one curve). The unit only copies
// a published curve into its table: no text is read, nothing is allocated
// or freed on the audio thread. A curve that no program uses any more is
// freed on the GUI thread once no unit can still be copying it.
//
// On the panel the curve's points are dragged in a 100 x 100 pixel box (each
// step stores the points' text, so the unit follows); the formula shaper
// draws its formula's graph and takes its text from an edit box beside the
// drawing, and leaves the mouse alone.
//
// GUI thread, as CControl, apart from FillCurveForUnit.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/evaluator.h"
#include "modules/controls/ctl_self_drawing.h"

namespace kv {

class Ctl_WaveShape : public Ctl_SelfDrawing {
public:
    // "Ctl_WaveShape", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kPointCount = 11;
    // Entries of the curve that the document writes (0 .. 512).
    static constexpr int kCurveEntries = 513;
    // The identity line, one "(x,y)" group per point, in volts.
    static constexpr const char* kDefaultPointsText =
        "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)(4.0,4.0)"
        "(5.0,5.0)";

    // A point of the 100 x 100 pixel box: x to the right, y downwards;
    // volts are x x 0.1 - 5 and 5 - y x 0.1.
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const Point&) const = default;
    };
    using Points = std::array<Point, kPointCount>;
    using CurveEntries = std::array<float, kCurveEntries>;

    // Datatype DT_TEXT; the current program gets the default points.
    explicit Ctl_WaveShape(Module_Info* type = nullptr);
    ~Ctl_WaveShape() override;
    // The module-type table's document creator for "WaveShaper"; null when
    // allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The self-drawing control's record; after loading, the points are read
    // from the current program and every program's curve is published.
    void Serialize(Archive& ar) override;
    // The unit, then its curve table (ug_wave_shaper::FetchCurve) and UI
    // event 2 to it and its voice clones, so the table is filled before the
    // unit plays.
    ug_base* CreateUnitGenerator() override;
    // An empty current program gets the default text (which comes back
    // here); otherwise the points are read again, the change announced and
    // the picture redrawn.
    void OnValueChanged(bool user) override;
    // Publishes the curves, then UI event 1 to the unit and its clones.
    void SendValueToUnit() override;
    // As CControl; a program other than the current one gets its curve
    // published at once.
    void SetPatchText(int n, const std::string& text) override;

    // ---- the drawing window ----

    // The axes, then the curve through the points and a square around each;
    // while a point is dragged, its volts at the top-left corner.
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    // A press on a point's square (the last point first) starts its drag.
    void OnLButtonDown(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    // The dragged point follows the mouse within its neighbours and the box;
    // every step stores the points' text into the current program.
    void OnMouseMove(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    void OnLButtonUp(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    // The axes of the box, both from -5 V to +5 V over `scale` of the
    // half-width and half-height: the middle lines and the diagonal, ticks
    // every volt, labels on both axes.
    static void DrawAxes(OwnerDrawnWindow& window, platform::Canvas& dc, double scale);
    // The points' text: "(%3.1f,%3.1f)" of each point's volts.
    static std::string PointsText(const Points& points);
    // The point being dragged; -1 when none.
    int GetDraggedPoint() const { return m_dragged; }

    // Audio thread: copies the published curve of the program (-1: the one
    // the GUI last told the unit about) into entries 0..512, unless that
    // curve is the one copied last (an unchanged text leaves the table
    // alone). False when nothing was copied.
    bool FillCurveForUnit(float* entries, int program);

    // The points shown (GUI thread).
    const Points& GetPoints() const { return m_points; }
    // Reads up to 11 "(x,y)" groups (volts) over the given points: groups
    // missing from the text leave their points as they were. Never fails:
    // a group without "(" or "," reads what it has, numbers beyond the box
    // are kept within a few boxes' width, and reading stops at the first
    // ")" at the text's start.
    static void ParsePoints(std::string_view text, Points& points);
    // The curve of 11 points: straight pieces from point to point; the x of
    // point 0 is not used, and no segment reaches beyond entry 512.
    static void FillCurve(const Points& points, CurveEntries& entries);
    static Points DefaultPoints();

protected:
    // The text an empty program stands for.
    virtual std::string DefaultText() const { return kDefaultPointsText; }
    // The curve of a program's text.
    virtual void BuildCurve(const std::string& text, CurveEntries& entries);
    // GUI thread: every program's curve, computed where its text is new,
    // published; curves no program uses retired and freed when safe.
    void PublishCurves();

    Points m_points{};
    int m_dragged = -1;
    Point m_last_mouse{};  // while a drag runs

private:
    struct Curve {
        uint64_t serial = 0;
        CurveEntries entries{};
    };

    int CurrentProgramForUnit(int program) const;
    void FreeRetiredCurves();

    // GUI thread: the curves by the text they were built from.
    std::map<std::string, std::unique_ptr<Curve>> m_curves;
    std::vector<std::unique_ptr<Curve>> m_retired;
    // One slot per stored program, read by the unit.
    std::unique_ptr<std::atomic<const Curve*>[]> m_program_curves;
    int m_program_slots = 0;
    // Units inside FillCurveForUnit.
    std::atomic<int> m_unit_readers{0};
    // The serial of the curve copied last into this module's table (audio
    // thread).
    std::atomic<uint64_t> m_rendered_serial{0};
    uint64_t m_next_serial = 1;
};

class Ctl_WaveShape2 : public Ctl_WaveShape {
public:
    // "Ctl_WaveShape2", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr const char* kDefaultFormula = "5 * sin(x/PI)";
    // Characters of a formula that are evaluated.
    static constexpr std::size_t kMaxFormulaLength = 199;

    // Every program empty, then the current one gets the default formula.
    explicit Ctl_WaveShape2(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The self-drawing control's record; curves are published after loading.
    void Serialize(Archive& ar) override;
    // An empty current program gets the default formula; otherwise redraw
    // and announce. The points are not read.
    void OnValueChanged(bool user) override;

    // The formula's value in volts at x volts: its first 199 characters are
    // evaluated with x bound for this evaluation alone; a formula that fails
    // gives the value it had reached (0 when it failed before any).
    double EvaluateAt(std::string_view formula, double x);

    // The module frame, resizable.
    CVisualOb* CreateFrame(int kind) override;
    // Title and drawing window, then the panel side's edit box for the
    // formula.
    void BuildVisual(CVisualOb* frame) override;
    // The axes at 95 %, then the formula's graph, one point per pixel
    // column.
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    // The mouse does nothing here: the curve editor's hidden points would
    // replace the formula by their text.
    void OnLButtonDown(OwnerDrawnWindow&, unsigned, int, int) override {}
    void OnMouseMove(OwnerDrawnWindow&, unsigned, int, int) override {}
    void OnLButtonUp(OwnerDrawnWindow&, unsigned, int, int) override {}

protected:
    std::string DefaultText() const override { return kDefaultFormula; }
    // Entry i: the formula at (i / 512 - 0.5) x 10 V, times 0.1.
    void BuildCurve(const std::string& text, CurveEntries& entries) override;

private:
    Evaluator m_evaluator;
};

}  // namespace kv
