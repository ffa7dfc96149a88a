#pragma once
// The cable of one wire in a structure view: routed between the connection
// points its two plugs store (straight when the input lies more than 20 px
// to the right of the output, else out 10 px right, across, and in from
// 10 px left), coloured by the source's datatype (bright while either
// module is selected) or red for a feedback wire.
//
// GUI thread only.
#include <cstdint>

#include "gui/frames/multi_line.h"

namespace kv {

class CLine2;

class CLineWnd : public MultiLine {
public:
    // Observes the wire; pen width 2.
    explicit CLineWnd(CLine2& wire);
    ~CLineWnd() override;

    // Recomputes the points from the plugs' stored positions.
    void Route();

    // NC_RECT_CHANGED from the wire while open re-routes; the rest as a
    // painted visual (a highlight change redraws).
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // A wire is never dragged.
    void MoveBy(platform::Point) override {}
    CDocOb* GetDocOb() override;
    void Open() override;
    void Paint(platform::Canvas& dc) override;

private:
    CLine2* m_wire;  // not owned; observed
};

}  // namespace kv
