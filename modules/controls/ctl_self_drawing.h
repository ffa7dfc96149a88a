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

namespace kv {

class Ctl_SelfDrawing : public CControl {
public:
    // "Ctl_SelfDrawing", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // No state of its own: the subclass sets the datatype.
    explicit Ctl_SelfDrawing(Module_Info* type = nullptr) : CControl(type) {}

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CControl record. Files of versions 46..52 hold two further int32
    // after it, which are read and dropped.
    void Serialize(Archive& ar) override;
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
