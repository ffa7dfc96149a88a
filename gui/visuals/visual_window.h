#pragma once
// The window a window object lives in, as the visual tree uses it. The X11
// view implements it over a child window; tests implement it over a picture
// and record what was invalidated and copied.
//
// GUI thread.
#include "platform/canvas/geometry.h"
#include "platform/canvas/picture.h"
#include "platform/menus/menu.h"

namespace kv {

class VisualWindow {
public:
    virtual ~VisualWindow() = default;
    // The window's top-left corner on the screen.
    virtual platform::Point ScreenOrigin() = 0;
    // The window's top-left corner in a space it shares with the other
    // windows of its window system, which space names; differences of two
    // origins in one space equal those of their screen origins. The X11
    // view answers without asking the server where the host's window is.
    // By default the screen itself (space null).
    virtual platform::Point SpaceOrigin(const void*& space) {
        space = nullptr;
        return ScreenOrigin();
    }
    // The client area, (0, 0, width, height).
    virtual platform::Rect ClientRect() = 0;
    // Marks client pixels for repainting on the next paint.
    virtual void Invalidate(const platform::Rect& client, bool erase) = 0;
    // Copies w x h pixels from (sx, sy) of a picture to client (x, y) at
    // once.
    virtual void CopyToWindow(const platform::Picture& source, int sx, int sy, int w, int h, int x, int y) = 0;
    // Places the window in its parent window's client coordinates.
    virtual void Place(const platform::Rect& rect) = 0;
    virtual void MoveBy(platform::Point delta) = 0;
    virtual void RaiseToTop() = 0;
    virtual void TakeFocus() = 0;
    virtual void KillFocus() = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // Shows a popup menu at a screen point, tracked with the right button;
    // answers the chosen command, 0 when none was chosen.
    virtual int TrackPopupMenu(const platform::Menu& menu, platform::Point screen) = 0;
};

}  // namespace kv
