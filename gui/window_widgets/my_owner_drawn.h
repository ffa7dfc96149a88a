#pragma once
// The window a self-drawing module paints into (scope, envelope editor,
// keyboard, program box, ...). It is made by the module GUI for the
// module's hasOwnerDrawn part, observes the owner's notifier and passes
// everything to the owner: painting, the left button (press, then release
// and moves while it holds the mouse capture), keys and context-menu
// items. NC_REDRAW from the owner repaints the whole window.
//
// It is a painted visual inside the panel's window rather than a window of
// its own: the owner's picture goes through the same canvas, damage and
// off-screen copy as every other visual, so it shows in headless renders
// and costs no extra window.
//
// GUI thread only.
#include <cstdint>
#include <string>

#include "document/modules/has_owner_drawn.h"
#include "document/modules/owner_drawn_window.h"
#include "gui/visuals/paint_object.h"

namespace kv {

class CMyOwnerDrawn : public CPaintObject, public OwnerDrawnWindow {
public:
    // Registers with the owner's notifier; the rect is (0, 0) to the
    // owner's GetSize.
    explicit CMyOwnerDrawn(hasOwnerDrawn& owner);
    // Closes and leaves the owner's notifier.
    ~CMyOwnerDrawn() override;

    hasOwnerDrawn* GetOwner() const { return m_owner; }

    // ---- visual ----

    // NC_REDRAW from the owner invalidates the window; the owner's
    // deletion makes the window forget it (it then draws and forwards
    // nothing). Other codes as a painted visual.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // The window's background (the dark-shadow system colour), then the
    // owner's picture clipped to the client area, then the focus mark.
    void Paint(platform::Canvas& dc) override;
    // The background covers the whole client area.
    bool IsOpaque() override { return true; }
    void DoLButtonDown(unsigned flags, int x, int y) override;
    void DoLButtonUp(unsigned flags, int x, int y) override;
    void DoMouseMove(unsigned flags, int x, int y) override;
    void DoKeyDown(int key, int repeat, unsigned flags) override;
    void DoKeyUp(int key, int repeat, unsigned flags) override;
    // The owner's items, then the default menu (the frame's, through
    // VOF_MENU_TO_PARENT).
    void BuildContextMenu(ContextMenu* menu, int x, int y) override;
    // The owner's GetSize.
    platform::Size GetMinSize() override;

    // ---- OwnerDrawnWindow (and the visual operations of the same name) ----

    platform::Size GetClientSize() override;
    void Invalidate() override { CPaintObject::Invalidate(); }
    void SetCapture() override { CPaintObject::SetCapture(); }
    void ReleaseCapture() override { ReleaseMouse(); }
    bool HasCapture() override;
    void SetFocus() override { CPaintObject::SetFocus(); }
    platform::Point ClientToScreen(platform::Point client) override;
    int TrackPopupMenu(const platform::Menu& menu, platform::Point client) override;
    OwnerDrawnFont GetSkinFont(const std::string& category) override;
    platform::COLORREF GetBackgroundColour() override;
    // The window has no document object of its own: it keeps its
    // selection itself (which its focus mark shows in edit mode).
    void SetSelected(bool selected) override;
    bool IsSelected() override { return m_selected; }
    void BecomeKeySink() override;
    // Shift and Ctrl as the view's last input event left them.
    unsigned GetKeyModifiers() override;

private:
    void ForgetOwner();

    hasOwnerDrawn* m_owner;  // not owned; null once the owner is gone
    Notifier* m_owner_notifier;
    bool m_selected = false;
};

}  // namespace kv
