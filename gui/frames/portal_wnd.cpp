/*
 * Shows a portal's target inside the portal's rectangle while the visual is open. Open registers
 * with the portal, looks up the target, registers with the target's parent and then has the target
 * build its view here; Close undoes this. In between, word that the target was removed or the
 * portal deleted drops the content early. Moving or sizing the visual writes the rect back to the
 * portal.
 */
#include "gui/frames/portal_wnd.h"

#include "base/notifier.h"
#include "document/containers/container.h"
#include "document/containers/panel_objects.h"
#include "platform/canvas/canvas.h"

namespace kv {

CPortalWnd::CPortalWnd(CPortal& portal) : m_portal(&portal) {
    SetFlags(VOF_RESIZABLE | VOF_OWNED | VOF_MOVABLE | VOF_FOCUSABLE, true);
    // Assigned directly, because SetRect would write the rect straight back into the portal.
    m_rect = ToCanvasRect(portal.GetRect(VIEW_PANEL));
    FitContent();
}

// Close must run here: once this destructor has finished, a virtual call reaches only the base
// version, and the registrations made in Open would remain.
CPortalWnd::~CPortalWnd() { Close(); }

CDocOb* CPortalWnd::GetDocOb() { return m_portal; }

SkinInfo* CPortalWnd::GetSkin() {
    if (auto* container = dynamic_cast<CContainer*>(m_target)) {
        if (SkinInfo* skin = container->GetSkin()) return skin;
    }
    return CPaintObject::GetSkin();
}

void CPortalWnd::FitContent() {
    if (m_content == nullptr) return;
    m_content->GetMinSize();
    // A 200 x 100 portal gives its content (4, 4, 196, 96).
    m_content->SetRect(platform::Rect{4, 4, m_rect.Width() - 4, m_rect.Height() - 4});
}

void CPortalWnd::StopObservingTargetParent() {
    if (m_target_parent != nullptr) m_target_parent->RemoveNotifiable(this);
    m_target_parent = nullptr;
}

void CPortalWnd::DropContent() {
    StopObservingTargetParent();
    m_target = nullptr;
    if (m_content == nullptr) return;
    Invalidate();
    CVisualOb* content = m_content;
    RemoveChild(content);
    m_content = nullptr;
    delete content;
}

void CPortalWnd::OnNotify(Notifier* source, int code, intptr_t data) {
    switch (code) {
        case NC_CHILD_REMOVED:
            // The data is the removed child's address and is only compared, not followed. The
            // removal of a sibling of the target goes on to the base class.
            if (m_target != nullptr && reinterpret_cast<CDocOb*>(data) == m_target) {
                DropContent();
                return;
            }
            break;
        case NC_OBJECT_DELETED:
            if (source != nullptr && source == static_cast<Notifier*>(m_portal)) {
                // m_portal is cleared last; from then on Close and SetRect skip the portal.
                DropContent();
                m_portal->RemoveNotifiable(this);
                m_portal = nullptr;
                return;
            }
            break;
        case NC_PORTAL_CHANGED: StopObservingTargetParent(); return;
        default: break;
    }
    CPaintObject::OnNotify(source, code, data);
}

void CPortalWnd::Open() {
    if (m_portal != nullptr) {
        m_portal->AddNotifiable(this);
        m_target = m_portal->FindTarget();
    }
    if (m_target != nullptr) {
        // The target's removal is announced as NC_CHILD_REMOVED, so its parent has to be observed
        // as well as the portal.
        if (CDocOb* parent = m_target->GetContainerOb()) {
            parent->AddNotifiable(this);
            m_target_parent = parent;
        }
        m_target->BuildView(this);
        FitContent();
    }
    CPaintObject::Open();
}

void CPortalWnd::Close() {
    if (m_portal != nullptr) m_portal->RemoveNotifiable(this);
    StopObservingTargetParent();
    CPaintObject::Close();
    m_target = nullptr;
    if (m_content != nullptr) {
        // A content added without VOF_OWNED was only closed above: the
        // portal's content lives no longer than its opening either way.
        CVisualOb* content = m_content;
        RemoveChild(content);
        m_content = nullptr;
        delete content;
    }
}

void CPortalWnd::SetRect(const platform::Rect& rect) {
    CPaintObject::SetRect(rect);
    // Uses m_rect, not the argument, so the portal stores the rect as the base class left it.
    if (m_portal != nullptr) m_portal->SetRect(VIEW_PANEL, Rect{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom});
    FitContent();
}

void CPortalWnd::Paint(platform::Canvas& dc) {
    if (!IsEditable()) return;
    CPaintObject::Paint(dc);
    // An inset of 3 puts the focus mark one pixel outside the content, which starts at 4.
    const platform::Rect inner = GetClientRect().Inflate(-3, -3);
    if (m_target != nullptr) {
        if (GetFocusVisual() == this || (IsSelected() && TestFlags(VOF_FOCUSABLE))) dc.DrawFocusRect(inner);
        return;
    }
    dc.FillRect(inner, platform::Brush::Hatched(platform::HS_DIAGCROSS, platform::Rgb(0x64, 0x64, 0x64)));
}

}  // namespace kv
