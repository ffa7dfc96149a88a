#include "gui/frames/frame_module_gui.h"

#include "document/modules/cug.h"
#include "gui/frames/ctl_wnd.h"
#include "gui/frames/line_wnd.h"
#include "gui/frames/plug_wnd.h"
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

CVisualOb* FrameModuleGui::CreatePlugVisual(CPlug2& plug) { return new CPlugWnd(plug); }

CVisualOb* FrameModuleGui::CreateWireVisual(CLine2& wire) { return new CLineWnd(wire); }

void FrameModuleGui::AddOwnedChild(CVisualOb* parent, CVisualOb* child) {
    if (parent != nullptr && child != nullptr) parent->AddOwnedChild(child, false);
}

CVisualOb* FrameModuleGui::CreateOwnerDrawnWindow(CVisualOb* frame, hasOwnerDrawn& owner) {
    if (frame == nullptr) return nullptr;
    auto* window = new CMyOwnerDrawn(owner);
    frame->AddOwnedChild(window, false);
    return window;
}

OwnerDrawnWindow* FrameModuleGui::OwnerDrawnWindowOf(CVisualOb* window) {
    return dynamic_cast<CMyOwnerDrawn*>(window);
}

void FrameModuleGui::AddVisualFlags(CVisualOb* visual, uint32_t flags) {
    if (visual != nullptr) visual->SetFlags(flags, true);
}

void InstallFrameSeams() {
    static FrameModuleGui module_gui;
    SetModuleGui(&module_gui);
}

}  // namespace kv
