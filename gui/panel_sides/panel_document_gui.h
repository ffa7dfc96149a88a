#pragma once
// What document objects ask of the panel GUI (DocumentGui), answered from a
// registry of panel sides: an object's frame and its widgets come from the
// side registered for its exact class; visual flags are set on any visual.
//
// GUI thread.
#include <cstdint>

#include "document/model/document_seam.h"

namespace kv {

class PanelSideRegistry;

class PanelDocumentGui : public DocumentGui {
public:
    // The registry must outlive this object.
    explicit PanelDocumentGui(const PanelSideRegistry& sides) : m_sides(sides) {}

    // Through the installed properties builder; nothing (an empty view)
    // while none is installed.
    void BuildPropertiesView(CVisualOb* target, CDocOb* object) override;
    CVisualOb* CreateFrame(CDocOb& object, int view_kind) override;
    void BuildVisual(CDocOb& object, CVisualOb* frame) override;
    void BuildView(CDocOb& object, CVisualOb* target) override;
    void SetVisualFlags(CVisualOb* visual, uint32_t set, uint32_t clear) override;

    // The builder of properties views (the dialogs' panel); null removes
    // it. Installed once at start-up, before any view is built.
    using properties_builder = void (*)(CVisualOb* target, CDocOb* object);
    void SetPropertiesBuilder(properties_builder builder) { m_properties_builder = builder; }

private:
    properties_builder m_properties_builder = nullptr;
    const PanelSideRegistry& m_sides;
};

// The DocumentGui of this library copy, reading GetPanelSides().
PanelDocumentGui& GetPanelDocumentGui();

}  // namespace kv
