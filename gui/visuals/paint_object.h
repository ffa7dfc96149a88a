#pragma once
// A visual without a window of its own: it draws into the canvas of the
// window that hosts it and invalidates through its ancestors. Subclasses
// override the Do... operations and Paint instead of the visual's own
// handlers.
//
// GUI thread only.
#include "gui/visuals/visual_ob.h"

namespace kv {

class CPaintObject : public CVisualOb {
public:
    // Key and mouse handlers that subclasses override.
    virtual void DoKeyDown(int key, int repeat, unsigned flags) { CVisualOb::OnKeyDown(key, repeat, flags); }
    virtual void DoKeyUp(int key, int repeat, unsigned flags) { CVisualOb::OnKeyUp(key, repeat, flags); }
    virtual void DoChar(int character, int /*repeat*/, unsigned /*flags*/) { DefOnChar(character); }
    // In edit mode, on the focus visual or a selected focusable one: the
    // focus rectangle, and the size grip when resizable.
    virtual void Paint(platform::Canvas& dc);
    virtual void DoLButtonDown(unsigned flags, int x, int y) { DefLButtonDown(flags, x, y); }
    virtual void DoLButtonUp(unsigned flags, int x, int y) { DefLButtonUp(flags, x, y); }
    virtual void DoMouseMove(unsigned flags, int x, int y) { DefMouseMove(flags, x, y); }

    // Highlight and look changes invalidate a focusable visual.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    void OnKeyDown(int key, int repeat, unsigned flags) override { DoKeyDown(key, repeat, flags); }
    void OnKeyUp(int key, int repeat, unsigned flags) override { DoKeyUp(key, repeat, flags); }
    void OnChar(int character, int repeat, unsigned flags) override { DoChar(character, repeat, flags); }
    void OnKillFocus() override;
    void OnLButtonDown(unsigned flags, int x, int y) override { DoLButtonDown(flags, x, y); }
    void OnLButtonUp(unsigned flags, int x, int y) override { DoLButtonUp(flags, x, y); }
    void OnMouseMove(unsigned flags, int x, int y) override { DoMouseMove(flags, x, y); }
    // Paint, then the children.
    void Draw(platform::Canvas& dc) override;
    void SetFocus() override;
    void SetSelected(bool selected) override;
    void Close() override;
    void Open() override;
    // Invalidates the old and the new area (nothing when unchanged).
    void SetRect(const platform::Rect& rect) override;
    platform::Rect GetClientRect() override { return platform::Rect{0, 0, m_rect.Width(), m_rect.Height()}; }
    // While open and linked: the rect moved by the top-left goes to the
    // parent.
    void InvalidateRect(const platform::Rect& rect) override;

    void Invalidate() { InvalidateRect(GetClientRect()); }

protected:
    // The host window takes the keyboard focus, the visual becomes the
    // focus visual and, when editable and focusable, repaints.
    void TakeFocusSelf();
};

}  // namespace kv
