#pragma once
// The panel GUI's answer to modules, plugs and wires below it (ModuleGui):
// module frames with their titles, plug labels and wires in structure
// views, and the owner-drawn windows of self-drawing modules.
// InstallFrameSeams installs it once per library copy; the panel GUI's
// start-up calls it before any view is built.
//
// GUI thread.
#include "document/modules/module_gui.h"

namespace kv {

class FrameModuleGui : public ModuleGui {
public:
    CVisualOb* CreateModuleFrame(CUG& module, int view_kind) override;
    int GetViewKind(CVisualOb* visual) override;
    void AddModuleTitle(CVisualOb* frame, CUG& module, const ModuleTitle& title) override;
    CVisualOb* CreatePlugVisual(CPlug2& plug) override;
    CVisualOb* CreateWireVisual(CLine2& wire) override;
    void AddOwnedChild(CVisualOb* parent, CVisualOb* child) override;
    CVisualOb* CreateOwnerDrawnWindow(CVisualOb* frame, hasOwnerDrawn& owner) override;
};

// Installs the module seam (idempotent).
void InstallFrameSeams();

}  // namespace kv
