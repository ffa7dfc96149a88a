#pragma once
// Mix-in of document modules that draw their own picture (scope, envelope
// and wave-shape editors, terminal, SoundFont panels, the program box of
// modules with programs, ...). On the panel such a module gets a child
// window (made by the panel GUI, see MakeOwnerDrawnWnd) that passes
// painting, mouse, keys and context menus to the operations below, and
// repaints when the module notifies NC_REDRAW on its owner notifier.
//
// The module never holds a pointer to its window: the window observes the
// owner and is handed to each call (OwnerDrawnWindow).
//
// GUI thread.
#include "document/modules/owner_drawn_window.h"
#include "platform/canvas/geometry.h"

namespace kv {

class CVisualOb;
class Notifier;

namespace platform {
class Canvas;
class Menu;
}  // namespace platform

class hasOwnerDrawn {
public:
    // The owner is the notifier of the document object that holds the
    // mix-in; the window registers there.
    explicit hasOwnerDrawn(Notifier* owner) : m_owner(owner) {}
    virtual ~hasOwnerDrawn() = default;
    hasOwnerDrawn(const hasOwnerDrawn&) = delete;
    hasOwnerDrawn& operator=(const hasOwnerDrawn&) = delete;

    // ---- the operations, each doing nothing here ----

    // A press of the left button at a client point; the window then takes
    // the mouse capture.
    virtual void OnLButtonDown(OwnerDrawnWindow& /*window*/, unsigned /*flags*/, int /*x*/, int /*y*/) {}
    // Release and moves: only while the window holds the capture.
    virtual void OnLButtonUp(OwnerDrawnWindow& /*window*/, unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnMouseMove(OwnerDrawnWindow& /*window*/, unsigned /*flags*/, int /*x*/, int /*y*/) {}
    // Keys that reach the window (or, as the key sink, the panel).
    virtual void OnKeyDown(OwnerDrawnWindow& /*window*/, int /*key*/, int /*repeat*/, unsigned /*flags*/) {}
    virtual void OnKeyUp(OwnerDrawnWindow& /*window*/, int /*key*/, int /*repeat*/, unsigned /*flags*/) {}
    // Paints the picture; the canvas's origin is the client area's
    // top-left corner.
    virtual void Draw(OwnerDrawnWindow& /*window*/, platform::Canvas& /*dc*/) {}
    // Adds the module's items to the window's context menu (the default
    // menu follows).
    virtual void AddContextMenuItems(OwnerDrawnWindow& /*window*/, platform::Menu& /*menu*/, int /*x*/, int /*y*/) {}
    // The window's size in pixels: 100 x 100 here.
    virtual platform::Size GetSize() { return {100, 100}; }

    // ---- helpers ----

    // Asks the panel GUI to make the window for this owner, add it to the
    // frame as an owned child and register it with the owner's notifier;
    // the window visual, or null while no GUI is installed (or without a
    // frame).
    CVisualOb* MakeOwnerDrawnWnd(CVisualOb* frame);
    // The notifier the window observes.
    Notifier* GetOwnerNotifier() const { return m_owner; }

private:
    Notifier* m_owner;  // not owned: the document object this mix-in is part of
};

}  // namespace kv
