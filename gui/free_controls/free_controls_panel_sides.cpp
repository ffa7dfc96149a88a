/*
 * Registers how free controls and their groups look on a panel. Both classes share one frame
 * factory and differ in the function that fills the frame: one makes a bound widget, the other a
 * control_group of member frames.
 */
#include "gui/free_controls/free_controls_panel_sides.h"

#include "document/containers/control_ob.h"
#include "gui/free_controls/bitmap_control_visual.h"
#include "gui/free_controls/control_frame.h"
#include "gui/free_controls/control_group.h"
#include "gui/panel_sides/panel_side_registry.h"

namespace kv {

namespace {

// Free controls appear on the panel only.
CVisualOb* CreateControlFrame(CDocOb& object, int view_kind) {
    auto* control = dynamic_cast<control_ob*>(&object);
    if (control == nullptr || view_kind != VIEW_PANEL) return nullptr;
    // The frame comes back empty; its contents are built when it is opened.
    return new control_frame(control);
}

void BuildControlVisual(CDocOb& object, CVisualOb* frame) {
    if (auto* control = dynamic_cast<control_ob*>(&object)) BuildControlObVisual(*control, frame);
}

// A group's frame holds a control_group of its members' panel frames, in
// member order.
void BuildGroupVisual(CDocOb& object, CVisualOb* frame) {
    auto* group = dynamic_cast<control_group_ob*>(&object);
    // Checked before the allocation below, so an early return leaves no group without an owner.
    if (group == nullptr || frame == nullptr) return;
    auto* members = new control_group(group);
    for (control_ob* child : group->GetChildren()) {
        // A member that yields no frame is skipped, and the others keep their order.
        if (CVisualOb* visual = child->CreateFrame(VIEW_PANEL)) members->AddItem(visual);
    }
    frame->AddOwnedChild(members, false);
}

}  // namespace

void RegisterFreeControlPanelSides(PanelSideRegistry& sides) {
    sides.Add(control_ob::s_class.m_name, PanelSide{&CreateControlFrame, &BuildControlVisual});
    sides.Add(control_group_ob::s_class.m_name, PanelSide{&CreateControlFrame, &BuildGroupVisual});
}

}  // namespace kv
