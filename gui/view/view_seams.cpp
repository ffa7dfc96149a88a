/*
 * Assembles a container's view from the frames it is given and hands it to the target, bare or
 * inside a scrolling frame that starts at the container's stored scroll position.
 */
#include "gui/view/view_seams.h"

#include "document/containers/container.h"
#include "gui/view/my_view.h"
#include "gui/view/scroll_decorator.h"

namespace kv {

void ViewContainerGui::BuildContainerView(CVisualOb* target, CContainer& container, int view_kind,
                                          const std::vector<CVisualOb*>& frames, bool has_patch_select) {
    if (target == nullptr) return;
    auto* view = new CMyView;
    view->SetContainer(&container);
    for (CVisualOb* frame : frames) view->AddOwnedChild(frame, false);
    CVisualOb* content = view;
    if (view_kind == VIEW_PANEL && has_patch_select) content = BuildProgramSelectorBar(container, content);
    if (target->TestFlags(VOF_NO_SCROLL_FRAME)) {
        target->AddOwnedChild(content, false);
        return;
    }
    auto* frame = new ScrollDecorator;
    frame->SetMode(0);
    const Point scroll = container.GetScrollPosition(view_kind);
    frame->SetScrollPos(scroll.x, scroll.y);
    frame->SetChild(content);
    target->AddOwnedChild(frame, false);
}

CVisualOb* ViewContainerGui::BuildProgramSelectorBar(CContainer& container, CVisualOb* content) {
    return container.CreatePatchSelector(content);
}

void InstallViewSeams() {
    // A local static is built on the first call and lives until the program ends, so the
    // registered pointer stays valid and a repeated call passes the same one.
    static ViewContainerGui container_gui;
    SetContainerGui(&container_gui);
}

}  // namespace kv
