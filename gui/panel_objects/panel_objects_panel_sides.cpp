#include "gui/panel_objects/panel_objects_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterPanelObjectPanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
