#pragma once
// The root of a view's tree: the window that shows one container's picture
// (its document object) through a single child, the container view the
// container builds into it. It keeps the view's interaction state (focus,
// key sink, capture, menu target), so keys typed into one view never reach
// another, and turns its window's messages into calls on visuals:
//
//   paint            the damaged rectangles: background, then the children
//   left press       the visual under the point gets it, in its coordinates
//   move, release    only while the window holds the capture, to the capture
//                    visual (a release without the capture is ignored)
//   key down/up      the focus visual, or the view itself without one
//   character        the focus visual; dropped without one
//   right release    the context menu (ignored while a visual holds the
//                    capture); the chosen command is routed to the menu's
//                    target when it lies in a routed range
//
// A view is built closed; Create makes its window on a window system (X11
// or headless) and opens the tree.
//
// GUI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "gui/view/view_window.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/wnd_ob.h"
#include "platform/x11/tooltip.h"

namespace kv {

class CDocOb;

namespace platform {
class WindowSystem;
}

// The command ranges the view routes to the context-menu target: the items
// document objects add to their menus, and choice-menu items.
bool IsRoutedViewCommand(int id);

class CKorvaneViewBase : public CWndOb, public ViewMessages {
public:
    CKorvaneViewBase();
    // Tells the document object its view kind is no longer shown; closes.
    ~CKorvaneViewBase() override;

    void SetDocObject(CDocOb* object) { m_doc_ob = object; }
    CVisualOb* GetContent() const { return m_content; }
    void SetViewKind(int kind) { m_view_kind = kind; }

    // Makes the window at the view rect in the host's window of `system`
    // (scale: see ViewWindow), fills the view from its document object when
    // it has no content yet, sets the content's rect and opens the tree.
    // False when the window cannot be made.
    bool Create(platform::WindowSystem& system, int scale = 1);

    // ---- visual operations ----
    SkinInfo* GetSkin() override;
    it_visual_ob* CreateChildIterator() override;
    int GetViewType() override { return m_view_kind; }
    void SelectChild(CVisualOb*) override {}
    void SelectChildDone(CVisualOb*) override {}
    CDocOb* GetDocOb() override { return m_doc_ob; }
    InteractionState* GetInteraction() override { return &m_state; }
    // The window class brush: system colour 9.
    void EraseBackground(platform::Canvas& dc) override;
    void Close() override;

    // ---- messages ----
    void OnViewPaint(platform::Canvas& canvas, const platform::Rect& clip) override;
    void OnViewButtonDown(int button, platform::Point point, uint32_t modifiers) override;
    void OnViewButtonUp(int button, platform::Point point, uint32_t modifiers) override;
    void OnViewMouseMove(platform::Point point, uint32_t modifiers) override;
    bool OnViewKeyDown(const platform::KeyEvent& key) override;
    bool OnViewKeyUp(const platform::KeyEvent& key) override;
    bool OnViewChar(const platform::KeyEvent& key) override;

    // The right click at a client point: the context menu and its command.
    void ContextMenuAt(platform::Point client);
    // Runs a routed command on the context-menu target with the command
    // point converted into its coordinates; the target is cleared after.
    void OnCommandRange(int id);
    // A menu command of a visual's own menu: routed like a context-menu
    // command (the routed ranges to the target, others dropped).
    void RouteMenuCommand(int id) override;
    // The tooltip text at a client point: the visual under it with
    // VOF_TOOLTIP gives its text; empty otherwise.
    std::string TooltipTextAt(platform::Point client);

    ViewWindow* GetViewWindow() const { return m_view_window; }
    platform::Tooltip& GetTooltip() { return m_tooltip; }

protected:
    void TakeModifiers(uint32_t modifiers);

    CDocOb* m_doc_ob = nullptr;
    CVisualOb* m_content = nullptr;
    int m_view_kind = 256;
    InteractionState m_state;
    ViewWindow* m_view_window = nullptr;  // owned by the window object part
    platform::Tooltip m_tooltip;
};

}  // namespace kv
