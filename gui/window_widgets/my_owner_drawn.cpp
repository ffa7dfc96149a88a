/*
 * Lends a module's self-drawing part a place in the visual tree. Painting, mouse, key and menu
 * events arrive as visual calls and are handed to the owner together with this object, through
 * which the owner can ask for capture, focus, fonts or a popup menu. The owner's notifier drives
 * repaints and announces its deletion; from then on m_owner is null, and each forwarding method
 * tests it and carries on with the default behaviour alone. Moves and releases reach the owner
 * only between a press and the loss of the capture.
 */
#include "gui/window_widgets/my_owner_drawn.h"

#include "base/notifier.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_info.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/visual_window.h"
#include "platform/canvas/system_metrics.h"
#include "platform/x11/virtual_key.h"

namespace kv {

CMyOwnerDrawn::CMyOwnerDrawn(hasOwnerDrawn& owner) : m_owner(&owner), m_owner_notifier(owner.GetOwnerNotifier()) {
    SetFlags(VOF_STRETCH_X | VOF_STRETCH_Y | VOF_MENU_TO_PARENT, true);
    const platform::Size size = owner.GetSize();
    m_rect = platform::Rect{0, 0, size.cx, size.cy};
    if (m_owner_notifier != nullptr) m_owner_notifier->AddNotifiable(this);
}

CMyOwnerDrawn::~CMyOwnerDrawn() {
    Close();
    ForgetOwner();
}

// Does nothing harmful after a deletion notice: OnNotify has already left the notifier and nulled
// both pointers, so the destructor does not touch a dead owner.
void CMyOwnerDrawn::ForgetOwner() {
    if (m_owner_notifier != nullptr) m_owner_notifier->RemoveNotifiable(this);
    m_owner_notifier = nullptr;
    m_owner = nullptr;
}

void CMyOwnerDrawn::OnNotify(Notifier* source, int code, intptr_t data) {
    // Only notices from the owner's notifier are treated here. A redraw or deletion notice stops
    // at this level, while other codes and other sources go on to the base class.
    if (source != nullptr && source == m_owner_notifier) {
        if (code == NC_REDRAW) {
            Invalidate();
            return;
        }
        // The owner is going: nothing may reach it any more. (The view
        // drops the frame holding this window on the same notice.)
        if (code == NC_OBJECT_DELETED || code == NC_DELETED) {
            m_owner_notifier->RemoveNotifiable(this);
            m_owner_notifier = nullptr;
            m_owner = nullptr;
            return;
        }
    }
    CPaintObject::OnNotify(source, code, data);
}

void CMyOwnerDrawn::Paint(platform::Canvas& dc) {
    const platform::Rect client = GetClientRect();
    dc.FillSolidRect(client, GetBackgroundColour());
    if (m_owner != nullptr) {
        // The canvas state is saved around the owner's drawing, so neither the clip nor settings
        // the owner changes carry over into the base class's painting.
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(client);
        m_owner->Draw(*this, dc);
        dc.RestoreDC(saved);
    }
    CPaintObject::Paint(dc);
}

void CMyOwnerDrawn::DoLButtonDown(unsigned flags, int x, int y) {
    // The owner hears of the press before the capture is taken; taking it afterwards is what lets
    // the following moves and the release through.
    if (m_owner != nullptr) m_owner->OnLButtonDown(*this, flags, x, y);
    DefLButtonDown(flags, x, y);
    SetCapture();
}

void CMyOwnerDrawn::DoLButtonUp(unsigned flags, int x, int y) {
    if (!HasCapture()) return;
    // The owner is told while the capture is still held, so HasCapture is true when its handler
    // starts. The capture is released even if the owner has gone during the drag.
    if (m_owner != nullptr) m_owner->OnLButtonUp(*this, flags, x, y);
    ReleaseMouse();
}

void CMyOwnerDrawn::DoMouseMove(unsigned flags, int x, int y) {
    if (!HasCapture()) return;
    if (m_owner != nullptr) m_owner->OnMouseMove(*this, flags, x, y);
}

void CMyOwnerDrawn::DoKeyDown(int key, int repeat, unsigned flags) {
    if (m_owner != nullptr) m_owner->OnKeyDown(*this, key, repeat, flags);
    CPaintObject::DoKeyDown(key, repeat, flags);
}

void CMyOwnerDrawn::DoKeyUp(int key, int repeat, unsigned flags) {
    if (m_owner != nullptr) m_owner->OnKeyUp(*this, key, repeat, flags);
    CPaintObject::DoKeyUp(key, repeat, flags);
}

void CMyOwnerDrawn::BuildContextMenu(ContextMenu* menu, int x, int y) {
    if (m_owner != nullptr && menu != nullptr) m_owner->AddContextMenuItems(*this, *menu, x, y);
    CPaintObject::BuildContextMenu(menu, x, y);
}

platform::Size CMyOwnerDrawn::GetMinSize() {
    // Without an owner the present size stands in, so the layout does not collapse.
    if (m_owner == nullptr) return {m_rect.Width(), m_rect.Height()};
    return m_owner->GetSize();
}

platform::COLORREF CMyOwnerDrawn::GetBackgroundColour() { return platform::GetSysColor(platform::COLOR_3DDKSHADOW); }

platform::Size CMyOwnerDrawn::GetClientSize() { return {m_rect.Width(), m_rect.Height()}; }

bool CMyOwnerDrawn::HasCapture() { return GetCaptureVisual() == this; }

platform::Point CMyOwnerDrawn::ClientToScreen(platform::Point client) { return LocalToScreen(client.x, client.y); }

int CMyOwnerDrawn::TrackPopupMenu(const platform::Menu& menu, platform::Point client) {
    VisualWindow* window = GetWindow();
    if (window == nullptr || menu.Empty()) return 0;
    // Recorded before the menu opens, so the interaction state already names this visual as the
    // menu's target. A result of 0 also stands for no window or an empty menu.
    if (InteractionState* s = GetInteraction()) s->menu_target = this;
    return window->TrackPopupMenu(menu, ClientToScreen(client));
}

OwnerDrawnFont CMyOwnerDrawn::GetSkinFont(const std::string& category) {
    SkinInfo* skin = GetSkin();
    const SkinFontInfo& info = skin != nullptr ? skin->GetFontInfo(category) : SkinFontInfo::Default();
    OwnerDrawnFont font;
    font.face = info.m_face;
    font.size = info.m_size;
    font.colour = info.m_colour;
    return font;
}

void CMyOwnerDrawn::SetSelected(bool selected) {
    // An unchanged state returns early and costs no repaint.
    if (selected == m_selected) return;
    m_selected = selected;
    CPaintObject::Invalidate();
}

unsigned CMyOwnerDrawn::GetKeyModifiers() {
    const InteractionState* s = GetInteraction();
    if (s == nullptr) return 0;
    // The two flags combine: both keys held gives MK_SHIFT | MK_CONTROL, and neither gives 0.
    return (s->shift_held ? platform::MK_SHIFT : 0u) | (s->ctrl_held ? platform::MK_CONTROL : 0u);
}

void CMyOwnerDrawn::BecomeKeySink() {
    if (InteractionState* s = GetInteraction()) s->key_sink = this;
}

}  // namespace kv
