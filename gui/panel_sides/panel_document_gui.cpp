/*
 * Serves document objects by looking up the side of their class at each call and running the
 * matching function; a missing side or a null function builds nothing. BuildVisual, BuildView and
 * SetVisualFlags return at once on a null visual, so a null from CreateFrame can be passed on to
 * them unchecked.
 */
#include "gui/panel_sides/panel_document_gui.h"

#include "gui/panel_sides/panel_side_registry.h"
#include "gui/visuals/visual_ob.h"

namespace kv {

void PanelDocumentGui::BuildPropertiesView(CVisualOb* target, CDocOb* object) {
    if (m_properties_builder && target && object) m_properties_builder(target, object);
}

CVisualOb* PanelDocumentGui::CreateFrame(CDocOb& object, int view_kind) {
    const PanelSide* side = m_sides.FindFor(object);
    return side && side->create_frame ? side->create_frame(object, view_kind) : nullptr;
}

void PanelDocumentGui::BuildVisual(CDocOb& object, CVisualOb* frame) {
    if (!frame) return;
    const PanelSide* side = m_sides.FindFor(object);
    if (side && side->build_visual) side->build_visual(object, frame);
}

void PanelDocumentGui::BuildView(CDocOb& object, CVisualOb* target) {
    if (!target) return;
    const PanelSide* side = m_sides.FindFor(object);
    if (side && side->build_view) side->build_view(object, target);
}

void PanelDocumentGui::SetVisualFlags(CVisualOb* visual, uint32_t set, uint32_t clear) {
    if (!visual) return;
    // Clearing comes first, so a flag named in both masks ends up set.
    visual->SetFlags(clear, false);
    visual->SetFlags(set, true);
}

PanelDocumentGui& GetPanelDocumentGui() {
    static PanelDocumentGui gui(GetPanelSides());
    return gui;
}

}  // namespace kv
