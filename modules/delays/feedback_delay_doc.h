#pragma once
// The document module of "Feedback Delay": besides its own (send) unit it
// makes the engine-internal "Feedback Delay Output" (return) unit, links
// the two and routes the module's outputs through the return unit, so a
// loop through the module has no cycle in the unit graph.
#include "document/modules/cug.h"

namespace kv {

class ug_base;
class ug_container;

class CFeedbackDelay : public CUG {
public:
    // "CFeedbackDelay", schema 1: stores exactly the CUG record.
    static const RuntimeClass s_class;

    explicit CFeedbackDelay(Module_Info* type = nullptr) : CUG(type) {}
    // The module-type table's document creator for "Feedback Delay"; null
    // when allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // Sound start: the send unit and its return partner, linked; null (and
    // no partner) when the module makes no unit (disabled).
    ug_base* CreateUnitGenerator() override;
    // As CUG, then the partner joins the same build context and owner.
    void BuildEngineUnit(ug_container* context, ug_container* owner) override;
    void ForgetUnitGenerator() override;

    // The return unit while the engine is built; not owned.
    ug_base* GetPartner() const { return m_partner; }

private:
    ug_base* m_partner = nullptr;
};

}  // namespace kv
