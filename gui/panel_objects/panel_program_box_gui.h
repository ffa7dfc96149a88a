#pragma once
// The panel's answer to a module with programs: the program box in its
// frame and the "Patch Copy" dialog.
//
// GUI thread only.
#include "document/containers/cug_with_patches.h"

namespace kv {

class PanelProgramBoxGui : public ProgramBoxGui {
public:
    void AddProgramBox(CVisualOb* frame, CUG_with_patches& module) override;
    void RunPatchCopyDialog(CUG_with_patches& module) override;
    // A CPatchSelDecorator for the module, holding the visual (owned).
    CVisualOb* CreatePatchSelector(CUG_with_patches& module, CVisualOb* visual) override;
};

// The one the panel installs.
PanelProgramBoxGui& GetPanelProgramBoxGui();

}  // namespace kv
