#pragma once
// The base of the panel controls that draw their own picture (scope,
// envelope editor, wave-shape editors, analyser displays, terminal): a
// control whose pictures are repainted whenever it notifies NC_REDRAW on its
// document-object notifier. Such a control keeps its own title, range and
// values: wiring its output takes nothing from the pin at the other end,
// and removing the wire wipes nothing.
//
// GUI thread, as CControl. A unit changes what such a control shows only
// through data the control reads when it draws, followed by
// ug_base::QueueGuiUpdate (which ends in Refresh).
#include "document/containers/control.h"
#include "document/modules/has_owner_drawn.h"

namespace kv {

class Ctl_SelfDrawing : public CControl, public hasOwnerDrawn {
public:
    // "Ctl_SelfDrawing", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // No state of its own: the subclass sets the datatype. The owner-drawn
    // window observes the control's document-object notifier.
    explicit Ctl_SelfDrawing(Module_Info* type = nullptr)
        : CControl(type), hasOwnerDrawn(static_cast<CDocOb*>(this)) {}

    // Both bases name a context-menu operation: the module's menu in a view
    // and the owner-drawn window's.
    using CControl::AddContextMenuItems;
    using hasOwnerDrawn::AddContextMenuItems;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CControl record. Files of versions 46..52 hold two further int32
    // after it, which are read and dropped.
    void Serialize(Archive& ar) override;
    // The title (CUG), then the owner-drawn window the control paints into.
    void BuildVisual(CVisualOb* frame) override;
    // Nothing: the control keeps its name, hint, range and values.
    void AdoptConnectedPin(CLine2* /*wire*/) override {}
    // Keeps the values (and range) when the output loses its last wire;
    // only a spare auto-duplicated plug goes, as with every module.
    void RemoveSparePlug(CPlug2* plug) override;
    // From the refresh queue: the picture is repainted (NC_REDRAW).
    void Refresh() override { Redraw(); }
    // Subclasses call it after changing what they show: NC_REDRAW (data 0).
    void Redraw();
};

}  // namespace kv
