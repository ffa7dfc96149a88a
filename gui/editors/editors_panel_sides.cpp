#include "gui/editors/editors_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterEditorPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
