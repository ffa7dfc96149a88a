#include "builtin/panel_gui.h"

#include <mutex>

#include "document/model/document_seam.h"
#include "parameters/generic_parameter.h"
#include "gui/controls/controls_panel_sides.h"
#include "gui/dialogs/dialog_seams.h"
#include "gui/dialogs/dialogs_panel_sides.h"
#include "gui/editors/editors_panel_sides.h"
#include "gui/frames/frame_module_gui.h"
#include "gui/frames/frames_panel_sides.h"
#include "gui/free_controls/default_visual_factory.h"
#include "gui/free_controls/free_controls_panel_sides.h"
#include "gui/panel_objects/panel_objects_panel_sides.h"
#include "gui/panel_objects/panel_program_box_gui.h"
#include "gui/panel_sides/panel_document_gui.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "gui/skins/skin_seams.h"
#include "gui/view/view_panel_sides.h"
#include "gui/view/view_seams.h"
#include "gui/visuals/visuals_panel_sides.h"
#include "gui/widgets/widgets_panel_sides.h"
#include "gui/window_widgets/window_widgets_panel_sides.h"

namespace kv {

void InstallPanelGui() {
    static std::once_flag once;
    std::call_once(once, [] {
        PanelSideRegistry& sides = GetPanelSides();

        // Every gui/ folder's panel sides, one line each.
        RegisterVisualsPanelSides(sides);
        RegisterViewPanelSides(sides);
        RegisterWidgetsPanelSides(sides);
        RegisterWindowWidgetPanelSides(sides);
        RegisterFreeControlPanelSides(sides);
        RegisterFramePanelSides(sides);
        RegisterControlPanelSides(sides);
        RegisterEditorPanelSides(sides);
        RegisterPanelObjectPanelSides(sides);
        RegisterDialogPanelSides(sides);

        // The seams, one line each. The document objects' calls, answered
        // from the panel sides:
        SetDocumentGui(&GetPanelDocumentGui());
        // The container view (ContainerGui) and the module frames, plug
        // labels, wires and owner-drawn windows in views (ModuleGui).
        InstallViewSeams();
        InstallFrameSeams();
        // The library copy's skins, as the containers' SkinProvider and the
        // tab boxes' TabTextMeasure:
        InstallSkinSeams();
        // Every parameter's default widget:
        SetDefaultVisualFactory(&CreateDefaultParameterVisual);
        // The program box and the "Patch Copy" dialog of modules with
        // programs (ProgramBoxGui):
        SetProgramBoxGui(&GetPanelProgramBoxGui());
        // The sequencers' "Pattern Copy" dialog:
        InstallDialogSeams();
    });
}

}  // namespace kv
