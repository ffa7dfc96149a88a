#include "gui/panel_objects/panel_program_box_gui.h"

#include "gui/dialogs/dlg_patch_mgr.h"

namespace kv {

void PanelProgramBoxGui::AddProgramBox(CVisualOb* /*frame*/, CUG_with_patches& /*module*/) {}

void PanelProgramBoxGui::RunPatchCopyDialog(CUG_with_patches& module) {
    dlg_patch_mgr dialog(module);
    dialog.DoModal();
}

PanelProgramBoxGui& GetPanelProgramBoxGui() {
    static PanelProgramBoxGui gui;
    return gui;
}

}  // namespace kv
