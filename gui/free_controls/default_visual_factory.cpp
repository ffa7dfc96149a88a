#include "gui/free_controls/default_visual_factory.h"

#include <algorithm>
#include <string>

#include "engine/core/interface_object.h"
#include "gui/free_controls/param_msg_map.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "parameters/control_mapper_bmc_param.h"
#include "parameters/generic_parameter.h"

namespace kv {

namespace {

constexpr int kMinComboChars = 2;
constexpr int kMaxComboChars = 12;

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

CVisualOb* MakeByDatatype(generic_parameter& parameter) {
    switch (parameter.GetDatatype()) {
        case DT_BOOL: return MakeBitmapControl(parameter, "button_sm", true);
        case DT_NORMALISED: return MakeKnobWithReadout(parameter);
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
        default: return nullptr;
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
