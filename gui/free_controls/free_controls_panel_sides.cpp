#include "gui/free_controls/free_controls_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterFreeControlPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
