/*
 * Carries requests about a module's programs to the panel's widgets: the module builds its own box
 * in the frame, and the dialog runs modally.
 */
#include "gui/panel_objects/panel_program_box_gui.h"

#include "gui/visuals/visual_ob.h"

#include "gui/dialogs/dlg_patch_mgr.h"
#include "gui/panel_objects/patch_sel_decorator.h"

namespace kv {

void PanelProgramBoxGui::AddProgramBox(CVisualOb* frame, CUG_with_patches& module) { module.MakeOwnerDrawnWnd(frame); }

void PanelProgramBoxGui::RunPatchCopyDialog(CUG_with_patches& module) {
    dlg_patch_mgr dialog(module);
    dialog.DoModal();
}

CVisualOb* PanelProgramBoxGui::CreatePatchSelector(CUG_with_patches& module, CVisualOb* visual) {
    auto* bar = new CPatchSelDecorator(&module);
    visual->SetFlags(VOF_OWNED, true);
    // Kind 1 marks the visual as the decorated one, which Decorated finds and Layout leaves out of
    // the bar.
    bar->AddItem(visual, 1, 0);
    return bar;
}

PanelProgramBoxGui& GetPanelProgramBoxGui() {
    static PanelProgramBoxGui gui;
    return gui;
}

}  // namespace kv
