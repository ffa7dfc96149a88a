/*
 * Shares one table between a probe unit and a drawing routine. CreateUnitGenerator passes m_table
 * to the unit, and Draw turns its columns into polylines over a pair of axes. The curves are one
 * pixel per row and do not stretch with the window.
 */
#include "modules/controls/ctl_freq_resp.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "modules/probes/ufreq_resp.h"
#include "platform/canvas/canvas.h"

namespace kv {

// CurveTable's pointer type fixes the column count but not the row count, so a mismatch in rows
// could otherwise go unnoticed.
static_assert(Ctl_FreqResp::kRows == UFreqResp::kTableRows && Ctl_FreqResp::kColumns == UFreqResp::kTableColumns,
              "the unit and its document object share one table layout");

const RuntimeClass Ctl_FreqResp::s_class{"Ctl_FreqResp", 1, false, &CreateSerializable<Ctl_FreqResp>,
                                         &Ctl_SelfDrawing::s_class};

Ctl_FreqResp::Ctl_FreqResp(Module_Info* type) : Ctl_SelfDrawing(type) { SetDatatype(DT_ENUM); }

CDocOb* Ctl_FreqResp::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_FreqResp(type); }

ug_base* Ctl_FreqResp::CreateUnitGenerator() {
    ug_base* unit = Ctl_SelfDrawing::CreateUnitGenerator();
    if (auto* probe = dynamic_cast<UFreqResp*>(unit)) probe->SetCurveTable(m_table);
    return unit;
}

void Ctl_FreqResp::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const platform::Size client = window.GetClientSize();
    const int w = client.cx, h = client.cy;
    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, platform::Rgb(0, 100, 0)});
    dc.MoveTo(0, h / 2);
    dc.LineTo(w, h / 2);
    dc.MoveTo(w / 2, 0);
    dc.LineTo(w / 2, h);

    dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, platform::Rgb(0, 255, 0)});
    platform::Point points[kDrawnRows];
    for (int i = 0; i < kCurves; ++i) {
        for (int j = 0; j < kDrawnRows; ++j) {
            // Whatever the unit wrote: a height far off the box stays a
            // coordinate far off the box.
            const int64_t y = int64_t{h} - m_table[j][i];
            points[j] = platform::Point{j, static_cast<int>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2))};
        }
        dc.Polyline(points, kDrawnRows);
    }
    dc.SelectPen(old_pen);
}

}  // namespace kv
