/*
 * Keeps the container's current program and the program held by the audio unit in step, in both
 * directions. OnProgramChange carries a document change to the unit, and Refresh carries a
 * received one back; CreateUnitGenerator gives a new unit its starting value. Both directions
 * compare or limit the number first, so a change does not circulate.
 */
#include "modules/sequencers/ctl_patch_sel.h"

#include <new>

#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "engine/registry/module_info.h"
#include "modules/sequencers/ug_patch_sel.h"

namespace kv {

namespace {

// The control that documents before version 50 stored for the module: one
// program of DT_ENUM.
class PatchSelOldControl : public CControl {
public:
    PatchSelOldControl() {
        m_patch_count = 1;
        SetDatatype(DT_ENUM);
    }
};

}  // namespace

const RuntimeClass Ctl_PatchSel::s_class{"Ctl_PatchSel", 1, false, &CreateSerializable<Ctl_PatchSel>,
                                         &CUG::s_class};

Ctl_PatchSel::Ctl_PatchSel(Module_Info* type) : CUG(type) {}
Ctl_PatchSel::~Ctl_PatchSel() = default;

CDocOb* Ctl_PatchSel::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_PatchSel(type); }

void Ctl_PatchSel::Serialize(Archive& ar) {
    const int version = ar.GetFileVersion();
    if (ar.IsStoring() || version >= 50) {
        CUG::Serialize(ar);
        return;
    }
    auto old = std::make_unique<PatchSelOldControl>();
    old->Serialize(ar);
    if (version == 18) old->SetPatchInt(0, old->GetPatchInt(0) + 1);
    Module_Info* type = FindBuiltInType("Patch Select");
    // Plugs are built only when there are none yet, and without the built-in type the module stays
    // without plugs.
    if (type && m_plugs.empty()) {
        m_type = type;
        const std::vector<InterfaceObject>& pins = type->GetPins();
        for (std::size_t i = 0; i < pins.size() && i < 0xFFFF; ++i) CreatePlug(static_cast<int>(i), pins[i]);
    }
    m_name = old->GetName();
    m_rect = old->GetRect(256);
    // Moved last, because the name and rectangle above are still read through the local pointer.
    m_old_control = std::move(old);
}

ug_base* Ctl_PatchSel::CreateUnitGenerator() {
    ug_base* unit = CUG::CreateUnitGenerator();
    auto* patch_sel = dynamic_cast<ug_patch_sel*>(unit);
    auto* container = dynamic_cast<CContainer*>(GetContainerModule());
    if (patch_sel && container) patch_sel->SetProgram(static_cast<uint16_t>(container->GetCurrentProgram()));
    return unit;
}

void Ctl_PatchSel::OnProgramChange(int program) {
    auto* unit = dynamic_cast<ug_patch_sel*>(m_unit);
    // When Refresh sets the container's program and that change arrives here, the unit already
    // holds the number, so it is not sent out again.
    if (!unit || unit->GetProgram() == program) return;
    // The program is stored before the notification, which passes only 0 as its value.
    unit->SetProgram(static_cast<uint16_t>(program));
    unit->SendUiNotify(ug_patch_sel::UI_PROGRAM_WRITTEN, 0);
}

void Ctl_PatchSel::Refresh() {
    auto* unit = dynamic_cast<ug_patch_sel*>(m_unit);
    if (!unit) return;
    const uint16_t program = unit->GetProgram();
    // MIDI programs run from 0 to 127; a higher number leaves the container as it is.
    if (program >= 128) return;
    if (auto* container = dynamic_cast<CContainer*>(GetContainerModule())) container->SetCurrentProgram(program);
}

void Ctl_PatchSel::Delete() {
    // Done before the base class removes the module, while its container can still be found.
    if (auto* container = dynamic_cast<CContainer*>(GetContainerModule())) container->SetCurrentProgram(0);
    CUG::Delete();
}

}  // namespace kv
