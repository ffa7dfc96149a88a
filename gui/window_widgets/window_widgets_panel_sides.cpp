/*
 * Adds no panel sides: the function leaves the registry it is given untouched.
 */
#include "gui/window_widgets/window_widgets_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterWindowWidgetPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
