#pragma once
// The document object of "Freq Response Test": a self-drawing control shown
// in the structure view only. Its value (an integer) is not used. It owns a
// table of up to ten response curves, hands it to its unit (UFreqResp) at
// sound start and draws the curves over a pair of axes. The table is not
// stored; it starts at zero.
//
// GUI thread, as CControl.
#include <cstdint>

#include "modules/controls/ctl_self_drawing.h"

namespace kv {

class Ctl_FreqResp : public Ctl_SelfDrawing {
public:
    // "Ctl_FreqResp", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // The curve table: row j (0..99 drawn) holds in columns 0..9 the
    // heights of ten curves at x = j, in pixels above the bottom edge.
    static constexpr int kRows = 102;
    static constexpr int kColumns = 12;
    static constexpr int kDrawnRows = 100;
    static constexpr int kCurves = 10;

    // Datatype DT_ENUM: one integer per program, 0 to start with.
    explicit Ctl_FreqResp(Module_Info* type = nullptr);
    // The module-type table's document creator for "Freq Response Test";
    // null when allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // Sound start: the control's unit, given the curve table.
    ug_base* CreateUnitGenerator() override;
    // The axes through the middle, then the ten curves over x = 0..99
    // whatever the width.
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;

    int32_t (*CurveTable())[kColumns] { return m_table; }

private:
    int32_t m_table[kRows][kColumns] = {};
};

}  // namespace kv
