#pragma once
// The document module of "MIDI Automator": besides its own unit it makes
// the engine-internal "MIDI Automator Output" unit, which writes the
// controls' changes as MIDI. Wires drawn from the module's "MIDI Out" reach
// the output unit's ring; both units are registered with the container that
// owns them, which routes incoming controllers to its controls and their
// changes back out.
#include "document/modules/partnered_module.h"

namespace kv {

class ug_base;
class ug_container;

class CMidiAutomator : public CPartneredModule {
public:
    // "CMidiAutomator", schema 1: stores exactly the CUG record.
    static const RuntimeClass s_class;

    explicit CMidiAutomator(Module_Info* type = nullptr) : CPartneredModule(type) {}
    // The module-type table's document creator for "MIDI Automator"; null
    // when allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // Sound start: the unit and its output partner, linked; null (and no
    // partner) when the module makes no unit.
    ug_base* CreateUnitGenerator() override;
    // As the partnered module, and the owner takes both as its MIDI
    // automator pair.
    void BuildEngineUnit(ug_container* context, ug_container* owner) override;
};

}  // namespace kv
