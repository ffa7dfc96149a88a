/*
 * Registers the view builder of hosted plug-ins under their class name, with the entry's first two
 * hooks null.
 */
#include "gui/dialogs/dialogs_panel_sides.h"

#include "gui/dialogs/vst_plugin_view.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "modules/hosted/ctl_vst_plugin.h"

namespace kv {

void RegisterDialogPanelSides(PanelSideRegistry& sides) {
    sides.Add(Ctl_VST_Plugin::s_class.m_name, PanelSide{nullptr, nullptr, &BuildVstPluginView});
}

}  // namespace kv
