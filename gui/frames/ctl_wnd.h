#pragma once
// The frame of one module in a view (panel or structure): a border around
// a content group into which the module builds its title and widgets, one
// row each, top to bottom. It is movable, focusable and gives a tooltip;
// moving it stores the module's rectangle for the view and re-routes the
// wires of its plug labels, and the module's selection reaches the labels
// so that their wires highlight.
//
// GUI thread only.
#include <cstdint>
#include <string>

#include "gui/visuals/border.h"

namespace kv {

class CGroup;
class CUG;

class Ctl_Wnd : public CBorder {
public:
    // The frame of the module in a view of that kind (VIEW_PANEL or
    // VIEW_STRUCTURE); it opens empty and is filled on Open.
    Ctl_Wnd(CUG& module, int view_kind);
    ~Ctl_Wnd() override;

    CUG& GetModule() const { return m_module; }
    // The group the widgets stack in; null while closed.
    CGroup* GetContent() const { return m_content; }

    // NC_NAME_CHANGED is ignored; NC_HIGHLIGHT_CHANGED goes to the plug
    // labels (NC_PLUG_HIGHLIGHT) and on, like every other code.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // A control: its hint, " : " when the hint is not empty, its value
    // text. Other modules: empty.
    std::string GetTooltipText() override;
    CDocOb* GetDocOb() override;
    // Observes the module, makes the content group, lets the module build
    // into it, then takes the module's rectangle for this view (a
    // resizable frame never smaller than its content, another one at its
    // content's size).
    void Open() override;
    void Close() override;
    // Stores the rectangle into the module for this view and tells the
    // plug labels (NC_PLUG_MOVED).
    void SetRect(const platform::Rect& rect) override;
    // Children added while the content group exists go into it, each on a
    // new row in column 0.
    void AddChild(CVisualOb* child, bool at_front) override;
    // The kind it was made for (a frame may be asked before it is linked).
    int GetViewType() override { return m_view_kind; }
    // Arrows move the selection one pixel with snap-to-grid off for the
    // move; then the default handling.
    void DoKeyDown(int key, int repeat, unsigned flags) override;
    // VOF_FILL_BACKGROUND: the button-face colour under the border.
    void Paint(platform::Canvas& dc) override;

private:
    void NotifyPlugLabels(int code, intptr_t data);

    CUG& m_module;
    int m_view_kind;
    CGroup* m_content = nullptr;  // the border's child while open
};

}  // namespace kv
