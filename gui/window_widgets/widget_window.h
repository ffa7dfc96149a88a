#pragma once
// The window of a window widget: one of the platform layer's drawn controls
// (edit box, drop-down list, up-down, push button, track bar) made as a
// child of the window that hosts the widget's visual, and seen by the
// visual tree as the visual's own window (VisualWindow). The control paints
// itself; the visual tree only places, focuses and captures it.
//
// Mouse moves and presses over the control also go to the tooltip of the
// view the visual lies in, which asks the view for the text under the
// pointer (the visual's GetTooltipText when it has VOF_TOOLTIP).
//
// A view of scale N shows its tree N times larger: the control is placed at
// N times the visual's rect (it draws at its own size inside).
//
// GUI thread only.
#include <memory>

#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_info.h"
#include "gui/view/korvane_view_base.h"
#include "gui/view/view_window.h"
#include "gui/visuals/visual_ob.h"
#include "gui/visuals/visual_window.h"
#include "gui/visuals/wnd_ob.h"
#include "platform/menus/menu.h"
#include "platform/x11/menu_window.h"
#include "platform/x11/platform_window.h"
#include "platform/x11/window_system.h"

namespace kv {

// The platform window and the scale of the window that hosts a visual;
// null when the host has no platform window (a test stand-in, or a view
// not yet made).
struct WidgetHost {
    platform::PlatformWindow* window = nullptr;
    int scale = 1;
};

inline WidgetHost FindWidgetHost(CVisualOb& visual) {
    WidgetHost host;
    CWndOb* owner = visual.GetHostWndOb();
    if (owner == nullptr) return host;
    VisualWindow* window = owner->GetWindow();
    host.window = dynamic_cast<platform::PlatformWindow*>(window);
    if (auto* view = dynamic_cast<ViewWindow*>(window)) host.scale = view->Scale();
    if (host.window != nullptr && host.window->System() == nullptr) host.window = nullptr;
    return host;
}

// The skin font "control_edit" of text widgets (the default category
// without a skin).
inline std::shared_ptr<const FontCache> SkinEditFont(CVisualOb& visual) {
    SkinInfo* skin = visual.GetSkin();
    if (skin != nullptr) return skin->GetFont("control_edit");
    return std::make_shared<const FontCache>(SkinFontInfo::Default());
}

template <class Control>
class WidgetWindow : public Control, public VisualWindow {
public:
    WidgetWindow(CVisualOb& visual, int scale) : m_visual(visual), m_scale(scale < 1 ? 1 : scale) {}
    ~WidgetWindow() override { this->Destroy(); }

    // Makes the control in the host's window at a rect of the host's
    // (logical) client coordinates; false when it cannot be made.
    bool CreateAt(const WidgetHost& host, const platform::Rect& rect, int id) {
        if (host.window == nullptr) return false;
        return this->Create(*host.window->System(), host.window, ToDevice(rect), id);
    }
    int Scale() const { return m_scale; }

    // ---- VisualWindow ----
    platform::Point ScreenOrigin() override {
        platform::Point p = this->ToHost({0, 0});
        if (platform::WindowSystem* system = this->System()) {
            p.x += system->HostOrigin().x;
            p.y += system->HostOrigin().y;
        }
        return {p.x / m_scale, p.y / m_scale};
    }
    platform::Rect ClientRect() override {
        const platform::Rect r = platform::PlatformWindow::ClientRect();
        return {0, 0, r.Width() / m_scale, r.Height() / m_scale};
    }
    void Invalidate(const platform::Rect& client, bool) override {
        const platform::Rect device = ToDevice(client);
        platform::PlatformWindow::Invalidate(&device);
    }
    // The control paints itself; nothing of the tree is copied into it.
    void CopyToWindow(const platform::Picture&, int, int, int, int, int, int) override {}
    void Place(const platform::Rect& rect) override { this->SetPos(ToDevice(rect)); }
    void MoveBy(platform::Point delta) override {
        this->SetPos(this->WindowRect().Offset(delta.x * m_scale, delta.y * m_scale));
    }
    void RaiseToTop() override {}
    void TakeFocus() override { platform::PlatformWindow::SetFocus(); }
    void KillFocus() override {}
    void CaptureMouse() override { platform::PlatformWindow::SetCapture(); }
    void ReleaseMouse() override { platform::PlatformWindow::ReleaseCapture(); }
    int TrackPopupMenu(const platform::Menu& menu, platform::Point screen) override {
        platform::WindowSystem* system = this->System();
        if (system == nullptr || menu.Empty()) return 0;
        return platform::TrackPopupMenu(*system, menu, {screen.x * m_scale, screen.y * m_scale});
    }

    void OnMouseMove(platform::Point point, uint32_t modifiers) override {
        Control::OnMouseMove(point, modifiers);
        CKorvaneViewBase* view = FindView();
        ViewWindow* view_window = view != nullptr ? view->GetViewWindow() : nullptr;
        if (view_window != nullptr && view_window->IsCreated()) {
            view->GetTooltip().RelayMove(*view_window, view_window->FromHost(this->ToHost(point)));
        }
    }
    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override {
        if (CKorvaneViewBase* view = FindView()) view->GetTooltip().RelayButton();
        Control::OnButtonDown(button, point, modifiers);
    }

protected:
    CKorvaneViewBase* FindView() {
        CVisualOb* v = &m_visual;
        while (v->GetParent() != nullptr) v = v->GetParent();
        return dynamic_cast<CKorvaneViewBase*>(v);
    }
    platform::Rect ToDevice(const platform::Rect& r) const {
        return {r.left * m_scale, r.top * m_scale, r.right * m_scale, r.bottom * m_scale};
    }

    CVisualOb& m_visual;
    int m_scale;
};

}  // namespace kv
