#pragma once
// The node of every view's tree of visuals: a rectangle in the parent's
// coordinates, behaviour flags, a parent and a Tab position. Children live
// in storage of the subclass, reached only through CreateChildIterator.
//
// Order: children are painted from the last to the first (the first ends on
// top) and hit-tested from the first to the last, so the visual drawn on top
// is the one hit. Layers (GetLayer) order siblings only when SortIntoParent
// runs in an editable view.
//
// Coordinates: a visual's own system has its origin at its rect's top-left.
// Rects are half-open (right and bottom edges outside).
//
// GUI thread only. Values from the audio thread arrive through the refresh
// queue, never directly.
#include <cstdint>
#include <string>

#include "base/notifier.h"
#include "document/model/doc_ob.h"
#include "gui/visuals/it_visual_ob.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/geometry.h"

namespace kv {

class CWndOb;
class InteractionState;
class VisualWindow;
class SkinInfo;
class generic_parameter;

enum visual_flags : uint32_t {
    VOF_FILL_BACKGROUND = 0x2,
    VOF_CENTRE_X = 0x4,
    VOF_OPEN = 0x8,
    VOF_STRETCH_X = 0x10,
    VOF_RESIZABLE = 0x20,
    VOF_NO_MOUSE = 0x40,
    VOF_CHILDREN_ONLY = 0x80,
    VOF_OWNED = 0x100,
    VOF_MOVABLE = 0x200,
    VOF_FOCUSABLE = 0x400,
    VOF_STRETCH_Y = 0x800,
    VOF_UNLINK_ON_DELETE = 0x1000,
    VOF_MENU_TO_PARENT = 0x2000,
    VOF_TOOLTIP = 0x4000,
    VOF_NO_AUTOSCROLL = 0x8000,
    VOF_REDRAW_NOW = 0x10000,
    VOF_CHILDREN_WHEN_LOCKED = 0x20000,
    VOF_INVALIDATE_ON_MOVE = 0x40000,
    VOF_PARENT_TOOLTIP = 0x80000,
    VOF_NO_SCROLL_FRAME = 0x100000,
};

// Commands in this range always climb to the parent (the insert commands
// the container handles).
inline constexpr int kFirstInsertCommand = 32908;
inline constexpr int kLastInsertCommand = 33908;
// Choice-menu items answer kFirstChoiceCommand + their index.
inline constexpr int kFirstChoiceCommand = 34927;
// A choice menu lists at most this many items (a range list may be huge).
inline constexpr int kMaxChoiceItems = 1024;

// The choice menu of a parameter: every item of its choice list, in list
// order, item i answering kFirstChoiceCommand + i.
platform::Menu BuildChoiceMenu(generic_parameter& parameter);

class CVisualOb : public Notifiable {
public:
    CVisualOb();
    // With VOF_UNLINK_ON_DELETE and a parent, unlinks itself; clears itself
    // from the interaction states.
    ~CVisualOb() override;
    CVisualOb(const CVisualOb&) = delete;
    CVisualOb& operator=(const CVisualOb&) = delete;

    // ---- virtual operations ----

    // Only notifications from the own document object count here:
    // NC_BRING_TO_FRONT raises the visual, NC_RECT_CHANGED with this view
    // kind takes the object's rect.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // The parent's text with VOF_PARENT_TOOLTIP, else empty.
    virtual std::string GetTooltipText();
    // The parent's answer; false without a parent.
    virtual bool IsEditable();
    // Pixels of the layout grid: 1 here (the container view answers its own).
    virtual int GetGridSize() { return 1; }
    // The window that shows this visual: the parent's; null at the root.
    virtual VisualWindow* GetWindow();
    virtual SkinInfo* GetSkin();
    // A new iterator over the children, deleted by the caller: none here.
    virtual it_visual_ob* CreateChildIterator() { return new it_visual_ob_list_empty; }
    // Keys go to the key-sink visual (never back to this one).
    virtual void OnKeyDown(int key, int repeat, unsigned flags);
    virtual void OnKeyUp(int key, int repeat, unsigned flags);
    virtual void OnChar(int /*character*/, int /*repeat*/, unsigned /*flags*/) {}
    // Clears the focus visual.
    virtual void OnKillFocus();
    // The rect's top-left added, passed to the parent; unchanged at the root.
    virtual platform::Point LocalToScreen(int x, int y);
    // As LocalToScreen, in the space of the window's SpaceOrigin (named in
    // space): cheap where the screen position needs the window server.
    virtual platform::Point LocalToSpace(int x, int y, const void*& space);
    // Asks the parent, then records this visual as the capture visual.
    virtual void SetCapture();
    // The parent's; 0 at a root that does not answer.
    virtual int GetViewType();
    // Grid-snapped move: the horizontal centre and the top edge land on the
    // grid of the parent (truncating the sum, not rounding).
    virtual void MoveBy(platform::Point delta);
    virtual void AcceptDrop(CVisualOb* /*from*/) {}
    // On the parent of a dragged selection: keeps the selection inside, then
    // offers the drop to the first unselected child under the point.
    virtual void DropAt(platform::Point point);
    virtual void ClickSelect();
    virtual void SelectChild(CVisualOb* child);
    virtual void SelectChildDone(CVisualOb* child);
    virtual void CompleteSelect();
    virtual void OnLButtonDown(unsigned flags, int x, int y) { DefLButtonDown(flags, x, y); }
    virtual void OnLButtonUp(unsigned flags, int x, int y) { DefLButtonUp(flags, x, y); }
    virtual void OnMouseMove(unsigned flags, int x, int y) { DefMouseMove(flags, x, y); }
    virtual void EraseBackground(platform::Canvas& /*dc*/) {}
    // Whether Draw paints every pixel of the client rect (0, 0 to the
    // rect's size) with a picture of its own, whatever lies beneath: the
    // paint walk then draws nothing beneath it.
    virtual bool IsOpaque() { return false; }
    // Whether the visual is painted in a window of its own rather than by
    // its parent's paint walk (a window object).
    virtual bool PaintsInOwnWindow() { return false; }
    // Draws the descendant at once (the window-hosted ancestor does it).
    virtual void RedrawChild(CVisualOb* descendant);
    virtual void Draw(platform::Canvas& dc) = 0;
    virtual void BringToFront();
    // The previous focus visual (another one) loses the focus; this one
    // gets it.
    virtual void SetFocus();
    virtual CDocOb* GetDocOb() { return nullptr; }
    virtual void SetSelected(bool selected);
    virtual bool IsSelected();
    // With VOF_CHILDREN_ONLY or VOF_MENU_TO_PARENT the parent builds the
    // menu; else the document object adds its items.
    virtual void BuildContextMenu(ContextMenu* menu, int x, int y);
    // Insert commands and visuals without a document object pass the
    // command to the parent (point converted); else the object runs it.
    virtual void OnCommand(int id, int x, int y);
    virtual void OffsetChildWindows(platform::Point delta);
    // Deletes the VOF_OWNED children, closes the others, stops observing
    // the document object. Nothing when not open.
    virtual void Close();
    // Sets VOF_OPEN and opens every child not yet open.
    virtual void Open();
    // Stores the rect as given (no normalisation, no invalidation).
    virtual void SetRect(const platform::Rect& rect) { m_rect = rect; }
    virtual platform::Rect GetRect() const { return m_rect; }
    virtual platform::Rect GetClientRect() = 0;
    virtual int GetLayer() { return 100; }
    // Outside the client rect: false. Else true, unless hit only through
    // the children (VOF_CHILDREN_ONLY, or VOF_CHILDREN_WHEN_LOCKED while
    // not editable).
    virtual bool HitTest(platform::Point point);
    virtual void InvalidateRect(const platform::Rect& /*rect*/) {}
    virtual platform::Size GetMinSize() { return {10, 10}; }
    // Inserts at the front or back and becomes the child's parent.
    virtual void AddChild(CVisualOb* child, bool at_front);
    virtual void OnChildSizeChanged(CVisualOb* /*child*/) {}
    // The per-view interaction state: the parent's; null at a root that
    // keeps none.
    virtual InteractionState* GetInteraction();
    // A command chosen in a menu that a visual of this tree tracked, handed
    // to the view as a window's menu command: the view routes it to the
    // menu target once and clears the target. Climbs to the root; a root
    // that is no view delivers it to the target itself.
    virtual void RouteMenuCommand(int id);

    // ---- tree ----

    void AddOwnedChild(CVisualOb* child, bool at_front);
    // Unlinks a child (not deleted); nothing when it is not a child.
    void RemoveChild(CVisualOb* child);
    void SetFlags(uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
    bool TestFlags(uint32_t mask) const { return (m_flags & mask) != 0; }
    uint32_t GetFlags() const { return m_flags; }
    CVisualOb* GetParent() const { return m_parent; }
    int GetTabOrder() const { return m_tab_order; }
    void SetTabOrder(int order) { m_tab_order = order; }
    bool IsOpen() const { return TestFlags(VOF_OPEN); }
    // The deepest visual under a point (own coordinates); this visual when
    // no child is hit.
    CVisualOb* FindVisualAt(platform::Point point);
    // A point of this visual's coordinates in the other's.
    void PointToLocal(CVisualOb* other, platform::Point& point);
    // The nearest ancestor (not this one) that is a window object.
    CWndOb* GetHostWndOb();
    DocumentContext* GetDocument();
    // This visual's rect in its host window's client coordinates.
    platform::Rect GetRectInHost();
    // Children from the last to the first, each whose rect is visible, with
    // the origin moved to the child. An opaque child gets back the area the
    // walk kept out for it (Canvas::RemoveExcluded) before it draws.
    void DrawChildren(platform::Canvas& dc);
    // Re-inserts a child by layer (editable views only): in front of every
    // sibling of its own or a lower layer.
    void SortIntoParent(CVisualOb* child);
    void MoveByOffset(platform::Point delta);
    void OffsetChildren(int dx, int dy);
    // The bottom-right corner of the union of the children's rects.
    platform::Point ChildrenBounds();
    bool IsChild(CVisualOb* child);

    // ---- interaction ----

    void RaiseToFront();
    void SelectAndFocus();
    void SelectDoneAndFocus();
    void MoveSelection(platform::Point delta);
    // Moves the right and bottom edges, never past the left and top ones.
    void ResizeBy(platform::Point delta);
    // Pulls a child back so that 20 px of its width and its top edge stay
    // inside, its top at least 20 px above the bottom.
    void KeepChildInside(CVisualOb* child);
    void KeepSelectionInside();
    // Tab order: the next (previous) sibling, climbing while the parent
    // takes part in the Tab order, wrapping at the top level.
    void MoveFocus(bool forward);
    // Tab (Shift: backwards) and Enter move the focus.
    void DefOnChar(int character);
    void DefLButtonDown(unsigned flags, int x, int y);
    void DefMouseMove(unsigned flags, int x, int y);
    void DefLButtonUp(unsigned flags, int x, int y);
    void ReleaseMouse();
    // On the root, with the right-click point: the visual under it becomes
    // the context-menu target, is selected and focused and fills the menu,
    // which the window tracks. Answers the chosen command (0: none); the
    // view routes it to the target.
    int ShowContextMenu(VisualWindow* window, platform::Point screen, platform::Point local);
    // The parameter's choice menu; this visual becomes the target. Answers
    // the chosen command (0: none).
    int ShowChoiceMenu(platform::Point screen, generic_parameter& parameter);
    // A menu of this visual's own (a choice list, a mapper's commands),
    // tracked just below it with this visual as the menu target. The chosen
    // command goes to the view as a window's menu command, which routes it
    // to the target once (RouteMenuCommand); a dismissed menu leaves no
    // target behind. Without a window nothing is shown.
    void TrackMenuBelow(const platform::Menu& menu);
    CVisualOb* GetMenuTarget();
    CVisualOb* GetCaptureVisual();
    CVisualOb* GetFocusVisual();

protected:
    platform::Rect m_rect{0, 0, 2, 2};
    uint32_t m_flags = VOF_UNLINK_ON_DELETE;
    CVisualOb* m_parent = nullptr;
    int m_tab_order = -1;

private:
    // Finds the nearest document object from this visual upwards.
    CDocOb* NearestDocOb();
};

// A platform rect from a stored one and back.
platform::Rect ToCanvasRect(const Rect& r);

}  // namespace kv
