/*
 * Leaves the registry it is handed untouched, so calling it repeatedly or in any order changes
 * nothing.
 */
#include "gui/visuals/visuals_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterVisualsPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
