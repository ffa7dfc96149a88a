#include "gui/controls/controls_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterControlPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
