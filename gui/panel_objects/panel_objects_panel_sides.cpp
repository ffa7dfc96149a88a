#include "gui/panel_objects/panel_objects_panel_sides.h"

#include "document/containers/panel_objects.h"
#include "gui/panel_objects/panel_box_wnd.h"
#include "gui/panel_objects/tab_box_wnd.h"
#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

namespace {

CVisualOb* CreateTabBoxFrame(CDocOb& object, int view_kind) {
    auto* box = dynamic_cast<CTabBox*>(&object);
    return box && view_kind == VIEW_PANEL ? new CTabBoxWnd(box) : nullptr;
}

CVisualOb* CreatePanelGroupFrame(CDocOb& object, int view_kind) {
    auto* box = dynamic_cast<CPanelBox2*>(&object);
    return box && view_kind == VIEW_PANEL ? new CPanelBoxWnd(box) : nullptr;
}

}  // namespace

void RegisterPanelObjectPanelSides(PanelSideRegistry& sides) {
    sides.Add(CTabBox::s_class.m_name, PanelSide{&CreateTabBoxFrame, nullptr});
    sides.Add(CPanelBox2::s_class.m_name, PanelSide{&CreatePanelGroupFrame, nullptr});
}

}  // namespace kv
