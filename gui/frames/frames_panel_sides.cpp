/*
 * Enters a factory under the portal class's name in a panel-side registry, so that a portal gets a
 * visual for the panel view; another object or view kind yields null.
 */
#include "gui/frames/frames_panel_sides.h"

#include "document/containers/panel_objects.h"
#include "gui/frames/portal_wnd.h"
#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

namespace {

CVisualOb* CreatePortalFrame(CDocOb& object, int view_kind) {
    auto* portal = dynamic_cast<CPortal*>(&object);
    if (portal == nullptr || view_kind != VIEW_PANEL) return nullptr;
    return new CPortalWnd(*portal);
}

}  // namespace

void RegisterFramePanelSides(PanelSideRegistry& sides) {
    PanelSide portal;
    portal.create_frame = &CreatePortalFrame;
    sides.Add(CPortal::s_class.m_name, portal);
}

}  // namespace kv
