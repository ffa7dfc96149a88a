#include "builtin/panel_gui.h"

#include <mutex>

#include "document/model/document_seam.h"
#include "gui/panel_sides/panel_document_gui.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "gui/visuals/visuals_panel_sides.h"

namespace kv {

void InstallPanelGui() {
    static std::once_flag once;
    std::call_once(once, [] {
        PanelSideRegistry& sides = GetPanelSides();

        // Every gui/ folder's panel sides, one line each.
        RegisterVisualsPanelSides(sides);

        // The seams, one line each. The document objects' calls, answered
        // from the panel sides:
        SetDocumentGui(&GetPanelDocumentGui());
        // Still uninstalled until their folders exist, which add their line
        // here: ModuleGui and ContainerGui (the view's frames and container
        // view), ProgramBoxGui, SkinProvider, TabTextMeasure and
        // SetDefaultVisualFactory.
    });
}

}  // namespace kv
