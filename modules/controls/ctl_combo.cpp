/*
 * Presents the choice list of whatever input the "Choice" plug feeds as a panel control. The list
 * is fetched from that plug on each request and no copy is kept here, while the unit gets just the
 * smallest and largest item values when it is created. Notices from the fed input arrive in
 * OnSinkNotice, which announces new choices, asks the container for a rebuild or takes over a
 * value.
 */
#include "modules/controls/ctl_combo.h"

#include <new>

#include "base/conversions.h"
#include "base/enum_list.h"
#include "base/notifier.h"
#include "document/modules/plug2.h"
#include "modules/controls/ug_combobox.h"

namespace kv {

const RuntimeClass Ctl_Combo::s_class{"Ctl_Combo", 1, false, &CreateSerializable<Ctl_Combo>, &CControl::s_class};

Ctl_Combo::Ctl_Combo(Module_Info* type) : CControl(type) { SetDatatype(DT_ENUM); }

CDocOb* Ctl_Combo::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_Combo(type); }

void Ctl_Combo::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    BuildPanelVisual(frame);
}

std::string Ctl_Combo::GetEnumList() {
    CPlug2* choice = FindPlugByName("Choice");
    std::string list = choice ? choice->GetEnumList() : std::string();
    return list.empty() ? std::string("<none>") : list;
}

int Ctl_Combo::GetAppearance() {
    CPlug2* plug = FindPlugByName("Appearance");
    return plug ? StringToLong(plug->GetValueText(), 10) : CA_COMBO_BOX;
}

ug_base* Ctl_Combo::CreateUnitGenerator() {
    ug_base* unit = CControl::CreateUnitGenerator();
    // The cast yields null for a null unit as well as for one of another type, so in both cases
    // the result is returned with no range set.
    if (auto* list = dynamic_cast<ug_combobox*>(unit)) {
        int minimum = 0;
        int maximum = 0;
        GetEnumListRange(GetEnumList(), minimum, maximum);
        list->SetRange(static_cast<int16_t>(minimum), static_cast<int16_t>(maximum));
    }
    return unit;
}

void Ctl_Combo::OnSinkNotice(CPlug2* origin, int code) {
    switch (code) {
        case NC_SOURCE_CHOICES:
            // The notice carries this object as an integer. It is cast to CDocOb* first, so a
            // receiver must turn the number back into a CDocOb* and not into another base.
            if (FindPlugByName("Appearance") && GetAppearance() != CA_COMBO_BOX)
                NotifyContainer(NC_CHILD_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(this)));
            else
                NotifyChoicesChanged();
            break;
        case NC_SOURCE_VALUE:
            if (origin) SetValueText(origin->GetValueText());
            break;
        default: break;
    }
}

}  // namespace kv
