/*
 * Ties document classes to the functions that build their panel visuals. The registry gets an
 * entry per class name, and the factory stored there casts the object to the class it serves,
 * answering null for another class or for a view kind other than VIEW_PANEL.
 */
#include "gui/panel_objects/panel_objects_panel_sides.h"

#include "document/containers/panel_objects.h"
#include "gui/panel_objects/ctl_step_seq.h"
#include "gui/panel_objects/panel_box_wnd.h"
#include "gui/panel_objects/tab_box_wnd.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "modules/sequencers/patt_seq.h"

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

CVisualOb* CreateStepSeqFrame(CDocOb& object, int view_kind) {
    auto* sequencer = dynamic_cast<CPattSeq*>(&object);
    if (!sequencer || view_kind != VIEW_PANEL) return nullptr;
    // One factory serves three registered classes, so a run-time cast tells the visual whether its
    // sequencer is a CDrumSeq.
    return new ctl_step_seq(sequencer, dynamic_cast<CDrumSeq*>(sequencer) != nullptr);
}

}  // namespace

void RegisterPanelObjectPanelSides(PanelSideRegistry& sides) {
    sides.Add(CTabBox::s_class.m_name, PanelSide{&CreateTabBoxFrame, nullptr});
    sides.Add(CPanelBox2::s_class.m_name, PanelSide{&CreatePanelGroupFrame, nullptr});
    // Each class is entered under its own name, though all three share the factory.
    for (const RuntimeClass* c : {&CPattSeq::s_class, &CDrumSeq::s_class, &CStepSeq2::s_class})
        sides.Add(c->m_name, PanelSide{&CreateStepSeqFrame, nullptr});
}

}  // namespace kv
