/*
 * Registers nothing; the registry passed in is left untouched.
 */
#include "gui/widgets/widgets_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterWidgetsPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
