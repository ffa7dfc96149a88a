#pragma once
// The document module of "Feedback Delay": besides its own (send) unit it
// makes the engine-internal "Feedback Delay Output" (return) unit, links
// the two and routes the module's outputs through the return unit, so a
// loop through the module has no cycle in the unit graph.
#include "document/modules/partnered_module.h"

namespace kv {

class ug_base;

class CFeedbackDelay : public CPartneredModule {
public:
    // "CFeedbackDelay", schema 1: stores exactly the CUG record.
    static const RuntimeClass s_class;

    explicit CFeedbackDelay(Module_Info* type = nullptr) : CPartneredModule(type) {}
    // The module-type table's document creator for "Feedback Delay"; null
    // when allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // Sound start: the send unit and its return partner (GetPartner),
    // linked; null (and no partner) when the module makes no unit
    // (disabled).
    ug_base* CreateUnitGenerator() override;
};

}  // namespace kv
