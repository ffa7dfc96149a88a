#pragma once
// The "List Entry" panel control: the document side of the module whose
// unit is ug_combobox. It chooses one item of the choice list of the input
// its "Choice" output feeds; its value per program is the chosen item's
// value (not its position in the list). Normalisation, value texts and the
// limits are the generic parameter's for a list.
//
// GUI thread, as CControl.
#include <string>

#include "document/containers/control.h"

namespace kv {

// The appearances of the "Appearance" choice list; any other value shows
// only the title.
enum combo_appearance : int {
    CA_COMBO_BOX = 0,
    CA_LED_STACK = 1,
    CA_LABELED_LED_STACK = 2,
    CA_SELECTOR = 3,
    CA_BUTTON_STACK = 4,
    CA_ROTARY_SWITCH = 5,
    CA_ROTARY_NO_TEXT = 6,
    CA_UP_DOWN_SELECT = 7,
};

class Ctl_Combo : public CControl {
public:
    // "Ctl_Combo", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_ENUM: one item value per program, 0 to start with.
    explicit Ctl_Combo(Module_Info* type = nullptr);
    // The module-type table's document creator for "List Entry"; null when
    // allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The title (CUG), then the panel GUI's widgets for the appearance.
    void BuildVisual(CVisualOb* frame) override;
    // CControl's creation (which sends the first value); a unit then gets
    // the list's smallest and largest item values.
    ug_base* CreateUnitGenerator() override;
    // Requests that travel up from the input "Choice" feeds.
    void OnDownstreamNotify(CPlug2* /*plug*/, CPlug2* origin, int code) override { OnSinkNotice(origin, code); }
    // NC_SOURCE_CHOICES: the fed input's list changed: a combo box refills
    // (NC_CHOICES_CHANGED on the parameter); every other appearance is
    // rebuilt by the container (NC_CHILD_CHANGED). NC_SOURCE_VALUE: the
    // fed module set a value; the control takes the input's value text as a
    // user edit. Other codes are ignored.
    void OnSinkNotice(CPlug2* origin, int code);

    bool IsAutomatable() override { return true; }
    // The "Choice" plug's choice list when not empty, else "<none>".
    std::string GetEnumList() override;

    // "Appearance" as a number; 0 without the plug.
    int GetAppearance();
};

}  // namespace kv
