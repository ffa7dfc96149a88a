#pragma once
// The window a module draws its own picture into, as the module sees it:
// the panel GUI makes one per view that shows the module (see
// hasOwnerDrawn) and passes it to each of the module's drawing, mouse, key
// and menu operations. Coordinates are the window's client pixels.
//
// GUI thread. Valid only during the call it is passed to; a module never
// keeps it.
#include <cstdint>
#include <string>

#include "platform/canvas/colour.h"
#include "platform/canvas/geometry.h"

namespace kv {

namespace platform {
class Menu;
}

// A skin font category as the window's skin defines it: the face and size
// the panel's font scope selects for that category, and its text colour.
struct OwnerDrawnFont {
    std::string face;
    int size = 12;
    platform::COLORREF colour = 0xFFFFFF;
};

class OwnerDrawnWindow {
public:
    // The client area's size in pixels.
    virtual platform::Size GetClientSize() = 0;
    // Marks the whole window for repainting.
    virtual void Invalidate() = 0;
    // Mouse capture: while held, releases and moves reach the owner.
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool HasCapture() = 0;
    // Gives the window the keyboard focus.
    virtual void SetFocus() = 0;
    // A client point in screen coordinates (where pop-up menus open).
    virtual platform::Point ClientToScreen(platform::Point client) = 0;
    // Shows the menu at a client point and tracks it; the chosen command,
    // 0 when none was chosen.
    virtual int TrackPopupMenu(const platform::Menu& menu, platform::Point client) = 0;
    // The font of a skin category ("tty", "control_label", ...); the
    // skin's default category when it has no such one.
    virtual OwnerDrawnFont GetSkinFont(const std::string& category) = 0;
    // Marks the window's visual selected (or not), which redraws its
    // focus mark.
    virtual void SetSelected(bool selected) = 0;
    // Makes the window the panel's key sink: key strokes that reach other
    // visuals of the panel are passed to it.
    virtual void BecomeKeySink() = 0;
    // Shift, Ctrl and Alt (platform::MK_SHIFT, MK_CONTROL, MK_ALT) as they
    // were at the input event being handled; 0 from a window that cannot
    // tell.
    virtual unsigned GetKeyModifiers() { return 0; }
    // The colour the window fills its client area with before the owner
    // draws (black from a window that fills nothing); an owner that keeps a
    // picture of its still parts starts the picture from it.
    virtual platform::COLORREF GetBackgroundColour() { return 0; }

protected:
    ~OwnerDrawnWindow() = default;
};

}  // namespace kv
