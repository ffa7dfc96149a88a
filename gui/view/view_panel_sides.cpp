/*
 * Meets the folder's registration call and leaves the registry untouched.
 */
#include "gui/view/view_panel_sides.h"

namespace kv {

void RegisterViewPanelSides(PanelSideRegistry&) {}

}  // namespace kv
