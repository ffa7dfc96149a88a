#include "gui/frames/frames_panel_sides.h"

#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

void RegisterFramePanelSides(PanelSideRegistry& /*sides*/) {}

}  // namespace kv
