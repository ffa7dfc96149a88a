#pragma once
// The document module of both switches: it offers the names of its wired,
// nameable plugs (the outputs or inputs the user wired and may rename) as
// the choices of its "Choice" plug, and asks the module that drives
// "Choice" (a list control) to rebuild its choices when they change.
#include <string>

#include "document/modules/cug.h"

namespace kv {

class CSwitch : public CUG {
public:
    // "CSwitch", schema 1: stores exactly the CUG record.
    static const RuntimeClass s_class;

    explicit CSwitch(Module_Info* type = nullptr) : CUG(type) {}
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // For "Choice": the names of the nameable plugs that have a wire, in
    // plug order, comma-separated; "<none>" when there are none. Other
    // plugs keep their choices.
    std::string AdjustEnumList(CPlug2* plug, const std::string& choices) override;
    // As CUG, then the choices changed: "Choice" asks up its wire.
    void DeletePlug(CPlug2* plug) override;
    void OnPlugRenamed(CPlug2* plug) override;

    // The choice list of "Choice" (see AdjustEnumList).
    std::string ChoiceList() const;

private:
    CPlug2* ChoicePlug() const;
    void ChoicesChanged();
};

}  // namespace kv
