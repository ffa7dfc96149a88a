/*
 * Gives modules their visuals without their knowing the widget classes: callers go through the
 * installed module GUI, which creates frames, titles and owner-drawn windows and adds the latter
 * two to a frame as owned children. A null frame or parent means nothing is added.
 */
#include "gui/frames/frame_module_gui.h"

#include "document/modules/cug.h"
#include "gui/frames/ctl_wnd.h"
#include "gui/frames/ug_wnd_title.h"
#include "gui/window_widgets/my_owner_drawn.h"

namespace kv {

CVisualOb* FrameModuleGui::CreateModuleFrame(CUG& module, int view_kind) {
    auto* frame = new Ctl_Wnd(module, view_kind);
    if (view_kind == VIEW_STRUCTURE) frame->SetFlags(VOF_FILL_BACKGROUND, true);
    return frame;
}

int FrameModuleGui::GetViewKind(CVisualOb* visual) { return visual != nullptr ? visual->GetViewType() : 0; }

void FrameModuleGui::AddModuleTitle(CVisualOb* frame, CUG& module, const ModuleTitle& title) {
    if (frame == nullptr) return;
    frame->AddOwnedChild(new CUGWndTitle(module, title), false);
}

// No visual is made for a plug, nor for a wire below, so callers must accept null.
CVisualOb* FrameModuleGui::CreatePlugVisual(CPlug2&) { return nullptr; }

CVisualOb* FrameModuleGui::CreateWireVisual(CLine2&) { return nullptr; }

void FrameModuleGui::AddOwnedChild(CVisualOb* parent, CVisualOb* child) {
    if (parent != nullptr && child != nullptr) parent->AddOwnedChild(child, false);
}

CVisualOb* FrameModuleGui::CreateOwnerDrawnWindow(CVisualOb* frame, hasOwnerDrawn& owner) {
    if (frame == nullptr) return nullptr;
    auto* window = new CMyOwnerDrawn(owner);
    frame->AddOwnedChild(window, false);
    return window;
}

void InstallFrameSeams() {
    // Static because the installed pointer is used after this function returns; calling again
    // installs the same object.
    static FrameModuleGui module_gui;
    SetModuleGui(&module_gui);
}

}  // namespace kv
