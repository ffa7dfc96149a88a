#include "gui/free_controls/default_visual_factory.h"

#include <algorithm>
#include <string>

#include "engine/core/interface_object.h"
#include "gui/free_controls/param_msg_map.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_button.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_browse_button.h"
#include "gui/window_widgets/my_combobox.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_spin_button_ctrl.h"
#include "parameters/control_mapper_bmc_param.h"
#include "parameters/generic_parameter.h"

namespace kv {

namespace {

constexpr int kMinComboChars = 2;
constexpr int kMaxComboChars = 12;
// An edit box's width in characters.
constexpr int kEditChars = 10;

// A skinned bitmap control driven by the parameter.
CMyBmpCtrl* MakeBitmapControl(generic_parameter& parameter, const std::string& picture, bool latching) {
    auto* control = new CMyBmpCtrl(picture, new control_mapper_bmc_param(&parameter));
    control->SetLatching(latching);
    control->SetFlags(VOF_OWNED, true);
    return control;
}

// A small knob over the parameter, and beside it a label that follows its
// display text (the label of a value row that lives in the group).
CVisualOb* MakeKnobWithReadout(generic_parameter& parameter) {
    auto* group = new CGroup;
    group->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    CMyBmpCtrl* knob = MakeBitmapControl(parameter, "knob_sm", false);
    knob->SetTabOrder(1);
    group->AddItem(knob, 0, 0);
    auto* row = new ParamMsgMap(&parameter, PMM_VALUE);
    if (CVisualOb* readout = row->CreateDefaultVisual()) {
        readout->SetFlags(VOF_OWNED, true);
        group->AddItem(readout, 0, 1);
    }
    group->AddItem(row, -1, -1);  // off the grid: kept alive by the group
    return group;
}

// An edit box of a datatype bound to the parameter, `chars` wide. The
// datatype given decides its layout (a DT_TEXT box stretches, the others
// centre); `stretch` makes any box stretch. Binding then records the
// parameter's own datatype in the box.
CMyEdit* MakeEdit(generic_parameter& parameter, int datatype, int chars, bool stretch) {
    auto* edit = new CMyEdit(nullptr, datatype);
    edit->SetFlags(VOF_OWNED, true);
    if (stretch) edit->SetFlags(VOF_STRETCH_X, true);
    edit->SetWidthChars(chars);
    edit->SetParameter(&parameter);
    return edit;
}

// A row of an edit box (Tab order 1) and a spin button stepping through it.
CVisualOb* MakeEditWithSpin(generic_parameter& parameter, int datatype, int chars, bool stretch) {
    auto* group = new CGroup;
    group->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    CMyEdit* edit = MakeEdit(parameter, datatype, chars, stretch);
    edit->SetTabOrder(1);
    group->AddItem(edit, 0, 0);
    auto* spin = new CMySpinButtonCtrl;
    spin->SetFlags(VOF_OWNED, true);
    spin->SetParameter(&parameter);
    spin->SetBuddy(edit);
    group->AddItem(spin, 0, 1);
    return group;
}

CVisualOb* MakeCombo(generic_parameter& parameter, int chars, bool stretch) {
    auto* combo = new CMyCombobox(platform::Rect{0, 0, 2, 2});
    combo->SetFlags(VOF_OWNED, true);
    combo->SetFlags(VOF_STRETCH_X, stretch);
    combo->SetWidthChars(chars);
    combo->SetParameter(&parameter);
    return combo;
}

// A transparent label that follows the parameter's display text.
CVisualOb* MakeReadOnlyLabel(generic_parameter& parameter) {
    auto* label = new CMyTextLabel(parameter.GetValueText(), 0, 0, 2, 2, true);
    label->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    label->SetTextColour(0);
    label->SetParameter(&parameter);
    return label;
}

// An edit box 10 characters wide; for a file name a row of the edit box
// and a browse button.
CVisualOb* MakeTextEntry(generic_parameter& parameter, int datatype) {
    CMyEdit* edit = MakeEdit(parameter, datatype, kEditChars, true);
    if (!parameter.IsFileName()) return edit;
    auto* group = new CGroup;
    group->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    edit->SetTabOrder(1);
    group->AddItem(edit, 0, 0);
    auto* browse = new CMyBrowseButton;
    browse->SetFlags(VOF_OWNED, true);
    browse->SetTabOrder(2);
    browse->SetParameter(&parameter);
    group->AddItem(browse, 0, 1);
    return group;
}

CVisualOb* MakeByDatatype(generic_parameter& parameter) {
    const int datatype = parameter.GetDatatype();
    switch (datatype) {
        case DT_ENUM: {
            const std::string list = parameter.GetEnumList();
            if (list.rfind("range", 0) == 0) return MakeEditWithSpin(parameter, DT_ENUM, kEditChars, true);
            return MakeCombo(parameter, ComboWidthChars(list), true);
        }
        case DT_MIDI: return nullptr;
        case DT_BOOL: return MakeBitmapControl(parameter, "button_sm", true);
        case DT_NORMALISED: return MakeKnobWithReadout(parameter);
        case DT_TEXT:
        case DT_DOUBLE:
        case DT_AUDIO:
        case DT_FLOAT:
            if (parameter.IsEditable()) return MakeTextEntry(parameter, datatype);
            return MakeReadOnlyLabel(parameter);
        default: return nullptr;
    }
}

CVisualOb* MakeFromSpec(generic_parameter& parameter, const default_widget_spec& spec) {
    switch (spec.kind) {
        case DW_BITMAP: {
            CMyBmpCtrl* control = MakeBitmapControl(parameter, spec.picture, spec.latching);
            if (spec.no_mouse) control->SetFlags(VOF_NO_MOUSE, true);
            return control;
        }
        case DW_TEXT_BUTTON: {
            auto* button = new CMyTextButton(spec.caption, spec.rect[0], spec.rect[1], spec.rect[2], spec.rect[3],
                                             spec.on_colour, spec.off_colour, nullptr);
            button->SetFlags(VOF_OWNED, true);
            button->SetLatching(spec.latching);
            button->SetParameter(&parameter);
            return button;
        }
        case DW_EDIT: return MakeEdit(parameter, DT_TEXT, spec.width_chars, false);
        case DW_EDIT_SPIN: return MakeEditWithSpin(parameter, DT_TEXT, spec.width_chars, false);
        case DW_COMBO: return MakeCombo(parameter, spec.width_chars, false);
        default: return MakeByDatatype(parameter);
    }
}

}  // namespace

int ComboWidthChars(std::string_view enum_list) {
    int longest = 0;
    size_t start = 0;
    while (start <= enum_list.size()) {
        size_t end = enum_list.find(',', start);
        if (end == std::string_view::npos) end = enum_list.size();
        const int length = static_cast<int>(end - start);
        longest = std::max(longest, length);
        if (length > kMaxComboChars) break;
        start = end + 1;
    }
    return std::clamp(longest, kMinComboChars, kMaxComboChars);
}

CVisualOb* CreateDefaultParameterVisual(generic_parameter& parameter) {
    const default_widget_spec spec = parameter.GetDefaultWidgetSpec();
    if (spec.kind != DW_BY_DATATYPE) return MakeFromSpec(parameter, spec);
    return MakeByDatatype(parameter);
}

}  // namespace kv
