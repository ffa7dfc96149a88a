#pragma once
// The document side of "Patch Select": ties the container's current
// program to MIDI program changes. A program change in the document makes
// the unit send it on "MIDI Out"; a program change the unit received makes
// the document switch program (at the unit's refresh). It keeps no values
// of its own.
//
// GUI thread.
#include <memory>

#include "document/modules/cug.h"

namespace kv {

class CControl;

class Ctl_PatchSel : public CUG {
public:
    // "Ctl_PatchSel", schema 1.
    static const RuntimeClass s_class;

    explicit Ctl_PatchSel(Module_Info* type = nullptr);
    ~Ctl_PatchSel() override;
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // From version 50 the CUG record. Older documents hold an old control
    // (one program, DT_ENUM) in its place, which is read and kept; the
    // module then takes the "Patch Select" type with fresh plugs and the
    // old control's name. At version 18 exactly the old value is raised
    // by 1.
    void Serialize(Archive& ar) override;
    void UpgradeFrom(int /*file_version*/) override {}
    // The unit starts at the container's current program.
    ug_base* CreateUnitGenerator() override;
    // A program other than the unit's: the unit takes it (UI code 5 sends
    // it). Voice clones get nothing.
    void OnProgramChange(int program) override;
    // From the refresh queue after the unit received a program change: a
    // number below 128 becomes the container's current program.
    void Refresh() override;
    // Removing the module from its container returns the container to
    // program 0 (not on destruction: the container may be going too).
    void Delete() override;

    CControl* GetOldControl() const { return m_old_control.get(); }

private:
    std::unique_ptr<CControl> m_old_control;
};

}  // namespace kv
