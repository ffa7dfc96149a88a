#pragma once
// What this folder answers to the document classes below the GUI: a
// container fills a view with its container view (wrapped in a scrolling
// frame unless the target view says otherwise), and modules get frames in
// views. InstallViewSeams installs both once per library copy; the panel
// GUI's start-up calls it before any view is built.
//
// Module frames here are plain visuals at the module's rect for the view
// kind (hit, drawn by nothing) until the frames with titles and widgets
// replace them.
//
// GUI thread.
#include <vector>

#include "document/containers/container.h"
#include "document/modules/module_gui.h"

namespace kv {

class ViewContainerGui : public ContainerGui {
public:
    void BuildContainerView(CVisualOb* target, CContainer& container, int view_kind,
                            const std::vector<CVisualOb*>& frames, bool has_patch_select) override;
    // Where the program selector bar joins a panel whose container holds a
    // "Patch Select" module: answers the visual to add to the target in
    // place of `content`: the container's program selector bar holding it
    // (CUG_with_patches::CreatePatchSelector).
    virtual CVisualOb* BuildProgramSelectorBar(CContainer& container, CVisualOb* content);
};

class ViewModuleGui : public ModuleGui {
public:
    CVisualOb* CreateModuleFrame(CUG& module, int view_kind) override;
    int GetViewKind(CVisualOb* visual) override;
    void AddModuleTitle(CVisualOb* frame, CUG& module, const ModuleTitle& title) override;
    CVisualOb* CreatePlugVisual(CPlug2& plug) override;
    CVisualOb* CreateWireVisual(CLine2& wire) override;
    void AddOwnedChild(CVisualOb* parent, CVisualOb* child) override;
};

// Installs the container and module seams (idempotent).
void InstallViewSeams();

}  // namespace kv
