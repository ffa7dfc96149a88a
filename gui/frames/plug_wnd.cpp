/*
 * Shows a plug's name, stores the plug's connection point for its wires, and turns a drag from one
 * label to another into a connection. A press sets m_wire_drag and captures the mouse; the release
 * finds the label under the pointer through the enclosing CMyView and joins the two plugs. The
 * plug is observed, not owned: m_plug becomes null on NC_DELETED, so code that uses it after
 * construction has to check it first.
 */
#include "gui/frames/plug_wnd.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/notifier.h"
#include "document/app/korvane_app_base.h"
#include "document/file/command_mgr.h"
#include "document/model/document_seam.h"
#include "document/modules/plug2.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_font_scope.h"
#include "gui/skins/skin_info.h"
#include "gui/view/my_view.h"

namespace kv {

namespace {

constexpr const char* kPlugCategory = "plug";

// Without a skin the labels share one default font, made on first use.
std::shared_ptr<const FontCache> PlugFont(SkinInfo* skin) {
    if (skin != nullptr) return skin->GetFont(kPlugCategory);
    static const auto fallback = std::make_shared<const FontCache>(SkinFontInfo::Default());
    return fallback;
}

}  // namespace

CPlugWnd::CPlugWnd(CPlug2& plug) : m_plug(&plug) {
    SetFlags(VOF_TOOLTIP | VOF_MENU_TO_PARENT | VOF_OWNED, true);
    SetFlags(VOF_CHILDREN_ONLY, false);
    m_text = plug.GetName();
    m_plug->AddNotifiable(this);
}

CPlugWnd::~CPlugWnd() {
    if (m_plug != nullptr) m_plug->RemoveNotifiable(this);
    Close();
}

// The point lies one pixel outside the label: at 40 x 15 an output gives (41, 7) and an input (-1,
// 7).
platform::Point CPlugWnd::GetConnectionPoint() {
    const int h = m_rect.Height();
    if (m_plug != nullptr && m_plug->GetDirection() == DR_OUT) return {m_rect.Width() + 1, h / 2};
    return {-1, h / 2};
}

void CPlugWnd::UpdatePlugPosition() {
    if (m_plug == nullptr) return;
    // The nearest CMyView ancestor sets the coordinates. A label that is not inside one stores
    // nothing, and the plug keeps its last position.
    CVisualOb* view = m_parent;
    while (view != nullptr && dynamic_cast<CMyView*>(view) == nullptr) view = view->GetParent();
    if (view == nullptr) return;
    platform::Point p = GetConnectionPoint();
    PointToLocal(view, p);
    m_plug->SetPosition(p.x, p.y);
}

void CPlugWnd::OnNotify(Notifier* source, int code, intptr_t data) {
    if (code == NC_DELETED && m_plug != nullptr && source == static_cast<Notifier*>(m_plug)) {
        // Once m_plug is null the destructor can no longer unregister, so it has to happen here.
        m_plug->RemoveNotifiable(this);
        m_plug = nullptr;
        return;
    }
    switch (code) {
        case NC_LOOK_CHANGED:
            m_text_colour = static_cast<platform::COLORREF>(data);
            Invalidate();
            return;
        case NC_PLUG_MOVED: UpdatePlugPosition(); return;
        case NC_PLUG_HIGHLIGHT:
            // The label does not change itself; it passes the highlight on to the wires, which
            // choose their own brightness when painted.
            if (m_plug != nullptr) m_plug->NotifyWires(NC_HIGHLIGHT_CHANGED, 0);
            return;
        default: break;
    }
    CPaintObject::OnNotify(source, code, data);
}

std::string CPlugWnd::GetTooltipText() {
    if (m_plug == nullptr) return {};
    const std::string notes = m_plug->GetHint();
    const size_t stop = notes.find('.');
    // "Input gain. Linear." gives "Input gain", without the stop; notes that begin with a stop are
    // kept whole rather than cut to nothing.
    if (stop != std::string::npos && stop > 0) return notes.substr(0, stop);
    return notes;
}

void CPlugWnd::Open() {
    if (m_plug != nullptr) {
        // Read again from the plug, since its name may have changed after the constructor copied
        // it.
        m_right_aligned = m_plug->GetDirection() == DR_OUT;
        m_text_colour = CPlug2::GetWireColour(m_plug->GetDatatype(), false);
        m_text = m_plug->GetName();
    }
    CPaintObject::Open();
}

platform::Size CPlugWnd::GetMinSize() {
    const std::shared_ptr<const FontCache> font = PlugFont(GetSkin());
    platform::Size size = font->Font().GetTextExtent(m_text);
    // An empty name still gets the height of a line of text.
    size.cy = std::max(size.cy, font->Font().Height());
    return size;
}

void CPlugWnd::Paint(platform::Canvas& dc) {
    SkinFontScope scope(GetSkin(), dc, kPlugCategory, platform::TA_LEFT | platform::TA_TOP);
    dc.SetTextColor(m_text_colour);
    platform::Rect r = GetClientRect();
    dc.DrawText(m_text, r,
                (m_right_aligned ? platform::DT_RIGHT : platform::DT_LEFT) | platform::DT_SINGLELINE |
                    platform::DT_NOPREFIX | platform::DT_VCENTER);
    scope.Restore();
    CPaintObject::Paint(dc);
}

void CPlugWnd::DoLButtonDown(unsigned flags, int x, int y) {
    if (!IsEditable()) return;
    DefLButtonDown(flags, x, y);
    if (m_plug == nullptr) return;
    m_wire_drag = true;
    // With the mouse captured, the release arrives here even when the pointer is over another
    // label.
    SetCapture();
}

void CPlugWnd::DoMouseMove(unsigned flags, int x, int y) {
    // Moves during a wire drag are kept from the base class, so that it does not act on them as
    // well.
    if (!m_wire_drag) CPaintObject::DoMouseMove(flags, x, y);
}

void CPlugWnd::DoLButtonUp(unsigned flags, int x, int y) {
    if (!m_wire_drag) {
        CPaintObject::DoLButtonUp(flags, x, y);
        return;
    }
    // Cleared before the early returns below, so a drag that ends nowhere leaves neither the flag
    // nor the capture behind.
    m_wire_drag = false;
    ReleaseMouse();
    CVisualOb* view = m_parent;
    while (view != nullptr && dynamic_cast<CMyView*>(view) == nullptr) view = view->GetParent();
    if (view == nullptr || m_plug == nullptr) return;
    // x and y are relative to the label where the drag began, and the lookup needs them relative
    // to the view.
    platform::Point at{x, y};
    PointToLocal(view, at);
    auto* target = dynamic_cast<CPlugWnd*>(view->FindVisualAt(at));
    if (target == nullptr || target == this || target->m_plug == nullptr) return;
    // Wires run from an output to an input, whichever end the drag began at.
    CPlug2* from = m_plug;
    CPlug2* to = target->m_plug;
    // Dragging from an input to an output swaps the two. Two inputs or two outputs stay in drag
    // order, and ConnectTo decides about them.
    if (from->GetDirection() != DR_OUT && to->GetDirection() == DR_OUT) std::swap(from, to);
    DocumentContext* document = GetDocument();
    auto* app = document != nullptr ? dynamic_cast<CKorvaneAppBase*>(document->GetApp()) : nullptr;
    // The lambda copies both pointers, so it does not depend on this label's members. Without an
    // application the wire is made directly, with no undo step.
    if (app != nullptr)
        app->GetCommandMgr().DoWithCheckpoint([from, to] { from->ConnectTo(to); }, "Make Connection");
    else
        from->ConnectTo(to);
}

}  // namespace kv
