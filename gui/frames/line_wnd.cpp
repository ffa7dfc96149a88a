/*
 * Keeps a wire's polyline in step with its two plugs and picks its colour. Opening routes the
 * line, and a rect change sent by the wire routes it again while open. Both read the positions
 * stored in the plugs, so a plug must store its new position before the wire is told.
 */
#include "gui/frames/line_wnd.h"

#include "base/notifier.h"
#include "document/modules/cug.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"

namespace kv {

CLineWnd::CLineWnd(CLine2& wire) : m_wire(&wire) {
    SetFlags(VOF_FOCUSABLE | VOF_OWNED, true);
    SetPenWidth(2);
    m_wire->AddNotifiable(this);
}

CLineWnd::~CLineWnd() {
    Invalidate();
    Close();
    if (m_wire != nullptr) m_wire->RemoveNotifiable(this);
}

CDocOb* CLineWnd::GetDocOb() { return m_wire; }

void CLineWnd::Route() {
    if (m_wire == nullptr || m_wire->GetFrom() == nullptr || m_wire->GetTo() == nullptr) return;
    const Point from = m_wire->GetFrom()->GetPosition();
    const Point to = m_wire->GetTo()->GetPosition();
    // Points are local to the rect's old top-left, because FitBounds adds that same corner back
    // when it sets the new rect.
    const platform::Point s{from.x - m_rect.left, from.y - m_rect.top};
    const platform::Point e{to.x - m_rect.left, to.y - m_rect.top};
    // Marks the old area for redrawing; the call after FitBounds marks the new one.
    Invalidate();
    StartAt(s.x, s.y);
    // With s.x = 100 an e.x of 121 is joined directly, while 120 goes through x = 110 twice.
    if (s.x < e.x - 20) {
        AddPoint(e.x, e.y);
    } else {
        AddPoint(s.x + 10, s.y);
        AddPoint(e.x - 10, e.y);
        AddPoint(e.x, e.y);
    }
    FitBounds();
    Invalidate();
}

void CLineWnd::OnNotify(Notifier* source, int code, intptr_t data) {
    if (source == static_cast<Notifier*>(m_wire) && code == NC_RECT_CHANGED) {
        if (IsOpen()) Route();
        return;
    }
    MultiLine::OnNotify(source, code, data);
}

void CLineWnd::Open() {
    Route();
    MultiLine::Open();
}

void CLineWnd::Paint(platform::Canvas& dc) {
    if (m_wire == nullptr) return;
    if (m_wire->IsFeedback()) {
        SetColour(platform::Rgb(0xFF, 0, 0));
    } else if (CPlug2* from = m_wire->GetFrom()) {
        CPlug2* to = m_wire->GetTo();
        const bool bright = (from->GetOwner() != nullptr && from->GetOwner()->IsSelected()) ||
                            (to != nullptr && to->GetOwner() != nullptr && to->GetOwner()->IsSelected());
        SetColour(CPlug2::GetWireColour(from->GetDatatype(), bright));
    }
    MultiLine::Paint(dc);
}

}  // namespace kv
