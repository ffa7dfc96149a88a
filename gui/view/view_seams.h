#pragma once
// What this folder answers to the document classes below the GUI: a
// container fills a view with its container view (wrapped in a scrolling
// frame unless the target view says otherwise). InstallViewSeams installs
// it once per library copy; the panel GUI's start-up calls it before any
// view is built. Module frames come from gui/frames (FrameModuleGui).
//
// GUI thread.
#include <vector>

#include "document/containers/container.h"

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

// Installs the container seam (idempotent).
void InstallViewSeams();

}  // namespace kv
