#pragma once
// The panel visual of a free control (or a control group): a painted frame
// around the control's own widget. The frame's rectangle lives in the free
// control (its panel rectangle, 8 px larger on each side while selected);
// the widget fills the frame, inset by those 8 px while selected.
//
// In an editable view a selected frame shows a hatched border with eight
// resize handles (when the widget is resizable), moves with the mouse and
// nudges one pixel per arrow key. Elsewhere only the widget is hit, so
// presses reach the knob or button itself.
//
// GUI thread only.
#include "gui/visuals/paint_object.h"

namespace kv {

class control_ob;

class control_frame : public CPaintObject {
public:
    // The margin of a selected frame around its widget, and the size of a
    // resize handle.
    static constexpr int kBorder = 8;
    // A frame without a widget measures this much on each side.
    static constexpr int kEmptySize = 20;

    // Observes the free control (not owned) once open.
    explicit control_frame(control_ob* object);
    ~control_frame() override;

    control_ob* GetControlOb() const { return m_object; }
    CVisualOb* GetChild() const { return m_child; }
    // The handle being dragged (column + 16 x row), -1 while moving.
    int GetHandle() const { return m_handle; }
    // The handle (column + 16 x row) at a point of the frame, -1 for none;
    // the centre is never a handle.
    int HandleAt(platform::Point point) const;

    // NC_HIGHLIGHT_CHANGED: takes the free control's rectangle again (the
    // widget's inset follows the selection); the free control's deletion
    // unlinks it.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_single(m_child); }
    CDocOb* GetDocOb() override;
    // Observes the free control, lets it build the widget and its bindings,
    // fits the frame to the widget, then opens.
    void Open() override;
    void SetRect(const platform::Rect& rect) override;
    platform::Rect GetRect() const override;
    bool HitTest(platform::Point point) override;
    // The widget's minimum size (kEmptySize square without one), 16 more
    // each way while selected.
    platform::Size GetMinSize() override;
    // Keeps the top-left corner and takes the minimum size.
    void OnChildSizeChanged(CVisualOb* child) override;
    void DoKeyDown(int key, int repeat, unsigned flags) override;
    void Paint(platform::Canvas& dc) override;
    void DoLButtonDown(unsigned flags, int x, int y) override;
    void DoLButtonUp(unsigned flags, int x, int y) override;
    void DoMouseMove(unsigned flags, int x, int y) override;

private:
    // The widget's rectangle for a frame rectangle.
    platform::Rect ChildRect(const platform::Rect& frame);
    platform::Rect HandleRect(int row, int column) const;

    control_ob* m_object;
    CVisualOb* m_child = nullptr;
    int m_handle = -1;
    bool m_storing = false;  // SetRect is writing the free control's rectangle
};

}  // namespace kv
