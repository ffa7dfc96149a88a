#include "gui/dialogs/dialogs_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterDialogPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
