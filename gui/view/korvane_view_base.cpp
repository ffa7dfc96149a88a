/*
 * Passes a platform window's paint, mouse, key and menu events on to the visual objects of a view.
 * Handlers record the modifier keys in m_state, turn the client point into the target's own
 * coordinates and call the object under the pointer, the one with the capture or the one with the
 * focus. Create makes the window, then the content, then opens the view; Close forgets the window
 * and the interaction state.
 */
#include "gui/view/korvane_view_base.h"

#include "document/containers/container.h"
#include "document/model/doc_ob.h"
#include "platform/canvas/system_metrics.h"
#include "platform/x11/window_system.h"

namespace kv {

// The gaps are deliberate in effect: 34913, 34914, 34925 and 34926 are not routed, and choosing
// one only drops the menu target.
bool IsRoutedViewCommand(int id) {
    return (id >= 34909 && id <= 34912) || (id >= 34915 && id <= 34924) || (id >= 34927 && id <= 35127);
}

CKorvaneViewBase::CKorvaneViewBase() {
    m_tooltip.SetMaxWidth(128);
    m_tooltip.m_need_text = [this](platform::PlatformWindow&, platform::Point device) {
        // The tooltip works in device pixels, hit testing in unscaled client units: at scale 2,
        // device x 300 is client x 150.
        const int scale = m_view_window != nullptr ? m_view_window->Scale() : 1;
        return TooltipTextAt(platform::Point{device.x / scale, device.y / scale});
    };
}

CKorvaneViewBase::~CKorvaneViewBase() {
    if (m_doc_ob != nullptr) m_doc_ob->OnViewClosed(m_view_kind);
    // Qualified because the derived part is already gone and no override can run. After an
    // explicit Close this is a second run, which Close has to tolerate.
    CKorvaneViewBase::Close();
    // Content built but never opened is still ours: Close only frees the
    // owned children of an open view.
    if (m_content != nullptr && m_content->TestFlags(VOF_OWNED)) {
        delete m_content;  // unlinks itself from this view
        m_content = nullptr;
    }
}

// Null as long as no provider is installed.
SkinInfo* CKorvaneViewBase::GetSkin() {
    SkinProvider* skins = GetSkinProvider();
    return skins != nullptr ? skins->FindSkin("default") : nullptr;
}

it_visual_ob* CKorvaneViewBase::CreateChildIterator() { return new it_visual_ob_single(m_content); }

void CKorvaneViewBase::EraseBackground(platform::Canvas& dc) {
    dc.FillSolidRect(GetClientRect(), platform::GetSysColor(platform::COLOR_CAPTIONTEXT));
}

bool CKorvaneViewBase::Create(platform::WindowSystem& system, int scale) {
    auto window = std::make_unique<ViewWindow>(*this, scale);
    const platform::Rect placed{0, 0, m_rect.Width(), m_rect.Height()};
    // On failure the local unique_ptr destroys the window, and the view's members are still
    // untouched.
    if (!window->CreateView(system, nullptr, placed, 0)) return false;
    // The plain pointer is taken before ownership moves to SetWindowObject; afterwards the local
    // one is empty.
    m_view_window = window.get();
    SetWindowObject(std::move(window));
    // Content that was set beforehand is kept; otherwise the document builds it. It gets its
    // rectangle before Open.
    if (m_content == nullptr && m_doc_ob != nullptr) m_doc_ob->BuildView(this);
    if (m_content != nullptr) m_content->SetRect(m_rect);
    Open();
    return true;
}

void CKorvaneViewBase::Close() {
    m_tooltip.Hide();
    // Done before CWndOb::Close, which frees the owned children and may take the capturing object
    // with them.
    if (m_state.capture != nullptr) ReleaseMouse();
    CWndOb::Close();
    m_view_window = nullptr;
    // Reopening rebuilds: nothing of the interaction is kept.
    m_state.focus = m_state.key_sink = m_state.capture = m_state.menu_target = nullptr;
}

void CKorvaneViewBase::TakeModifiers(uint32_t modifiers) {
    m_state.shift_held = (modifiers & platform::MK_SHIFT) != 0;
    m_state.ctrl_held = (modifiers & platform::MK_CONTROL) != 0;
}

void CKorvaneViewBase::OnViewPaint(platform::Canvas& canvas, const platform::Rect& clip) { PaintWindow(canvas, {clip}); }

void CKorvaneViewBase::OnViewButtonDown(int button, platform::Point point, uint32_t modifiers) {
    m_tooltip.RelayButton();
    TakeModifiers(modifiers);
    if (button != 1) return;
    // The result is used untested, so FindVisualAt must answer an object for any point.
    // PointToLocal then changes the point in place.
    CVisualOb* target = FindVisualAt(point);
    PointToLocal(target, point);
    target->OnLButtonDown(modifiers, point.x, point.y);
}

void CKorvaneViewBase::OnViewButtonUp(int button, platform::Point point, uint32_t modifiers) {
    TakeModifiers(modifiers);
    // The context menu belongs to the release of button 3; its press only reaches the tooltip and
    // the modifiers.
    if (button == 3) {
        ContextMenuAt(point);
        return;
    }
    // The release goes to the capturing object, not the one under the pointer, so a drag that ends
    // outside still finishes. Without a capture it is dropped.
    if (button != 1 || m_view_window == nullptr || !m_view_window->ReleaseWasCaptured()) return;
    if (CVisualOb* capture = m_state.capture) {
        PointToLocal(capture, point);
        capture->OnLButtonUp(modifiers, point.x, point.y);
    }
}

void CKorvaneViewBase::OnViewMouseMove(platform::Point point, uint32_t modifiers) {
    if (m_view_window != nullptr) {
        const int scale = m_view_window->Scale();
        // Points arrive unscaled and the tooltip wants device pixels, the reverse of the callback
        // in the constructor: 150 at scale 2 becomes 300.
        m_tooltip.RelayMove(*m_view_window, platform::Point{point.x * scale, point.y * scale});
    }
    TakeModifiers(modifiers);
    // Objects hear moves only during a drag, when both the window and an object hold the capture.
    if (m_view_window == nullptr || !m_view_window->HasCapture() || m_state.capture == nullptr) return;
    CVisualOb* capture = m_state.capture;
    PointToLocal(capture, point);
    capture->OnMouseMove(modifiers, point.x, point.y);
}

bool CKorvaneViewBase::OnViewKeyDown(const platform::KeyEvent& key) {
    TakeModifiers(key.modifiers);
    CVisualOb* focus = m_state.focus;
    if (focus == nullptr || focus == this) CVisualOb::OnKeyDown(int(key.vk), key.repeat, key.flags);
    else focus->OnKeyDown(int(key.vk), key.repeat, key.flags);
    // False even when a focused object got the key; OnViewChar, by contrast, answers true once it
    // has delivered a character.
    return false;
}

bool CKorvaneViewBase::OnViewKeyUp(const platform::KeyEvent& key) {
    TakeModifiers(key.modifiers);
    CVisualOb* focus = m_state.focus;
    if (focus == nullptr || focus == this) CVisualOb::OnKeyUp(int(key.vk), key.repeat, key.flags);
    else focus->OnKeyUp(int(key.vk), key.repeat, key.flags);
    return false;
}

bool CKorvaneViewBase::OnViewChar(const platform::KeyEvent& key) {
    TakeModifiers(key.modifiers);
    CVisualOb* focus = m_state.focus;
    if (focus == nullptr || focus == this) return false;
    focus->OnChar(int(key.character), key.repeat, key.flags);
    return true;
}

void CKorvaneViewBase::ContextMenuAt(platform::Point client) {
    if (m_state.capture != nullptr) return;
    // Kept in client coordinates because OnCommandRange later derives the command's position from
    // it.
    m_state.drag_anchor = client;
    const platform::Point screen = LocalToScreen(client.x, client.y);
    const int id = ShowContextMenu(m_view_window, screen, client);
    if (IsRoutedViewCommand(id)) OnCommandRange(id);
    else m_state.menu_target = nullptr;
}

// Ends a menu choice the way ContextMenuAt does, using the anchor and target already in m_state.
void CKorvaneViewBase::RouteMenuCommand(int id) {
    if (IsRoutedViewCommand(id)) OnCommandRange(id);
    else m_state.menu_target = nullptr;
}

void CKorvaneViewBase::OnCommandRange(int id) {
    CVisualOb* target = m_state.menu_target;
    if (target == nullptr) return;
    // A copy, so converting it to the target's coordinates leaves the anchor as it was.
    platform::Point point = m_state.drag_anchor;
    PointToLocal(target, point);
    target->OnCommand(id, point.x, point.y);
    // Cleared after delivery so that a later command cannot reach this object again. The local
    // target is not touched after OnCommand.
    m_state.menu_target = nullptr;
}

std::string CKorvaneViewBase::TooltipTextAt(platform::Point client) {
    // Takes unscaled client units; a point outside the view, or an object without VOF_TOOLTIP,
    // gives an empty text.
    if (!GetClientRect().Contains(client)) return {};
    CVisualOb* target = FindVisualAt(client);
    if (!target->TestFlags(VOF_TOOLTIP)) return {};
    return target->GetTooltipText();
}

}  // namespace kv
