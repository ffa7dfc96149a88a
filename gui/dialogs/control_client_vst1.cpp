/*
 * Lists a plug-in module's parameters in a three-column grid in one pass, giving each a row once
 * it is known to have a widget or an editable name.
 */
#include "gui/dialogs/control_client_vst1.h"

#include <memory>

#include "gui/dialogs/property_rows.h"
#include "gui/widgets/my_text_label.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "parameters/param_msg_map_row.h"

namespace kv {

CControlClient_vst1::CControlClient_vst1(Ctl_VST_Plugin& module) {
    SetFlags(VOF_OWNED, true);
    constexpr platform::COLORREF kBlack = 0;
    AddPropertyLabel(*this, "Name", 0, 0, kBlack);
    AddPropertyLabel(*this, "Value", 0, 1, kBlack);
    AddPropertyLabel(*this, "Units", 0, 2, kBlack);

    std::unique_ptr<GenericIterator<generic_parameter>> it(module.CreateParameterIterator());
    // Without an iterator the panel keeps just its titles.
    if (!it) return;
    // Row 0 holds the titles. Rows and tab orders are counted apart, as a row with only a name
    // takes no tab order here.
    int row = 1;
    int tab = 0;
    for (it->First(); !it->IsDone(); it->Next()) {
        generic_parameter* parameter = it->CurrentItem();
        if (!parameter || !parameter->HasPatchValues() || IsProgramParameter(*parameter)) continue;
        CVisualOb* widget = parameter->CreateDefaultVisual();
        if (widget) {
            widget->SetFlags(VOF_OWNED, true);
            widget->SetTabOrder(tab++);
            AddItem(widget, row, 1);
            AddPropertyLabel(*this, parameter->GetUnitLabel(), row, 2, CMyTextLabel::kSkinColour);
        } else if (!parameter->CanRename()) {
            // Leaves row unchanged, so the next listed parameter closes the gap.
            continue;
        }
        AddPropertyRow(*this, *parameter, PMM_NAME, row, 0);
        ++row;
    }
}

}  // namespace kv
