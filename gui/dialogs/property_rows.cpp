/*
 * Fills a property group's grid with labels and parameter widgets, marking each as owned. Behind a
 * widget stands a ParamMsgMap that watches the parameter; it joins the same group without a cell.
 */
#include "gui/dialogs/property_rows.h"

#include "gui/free_controls/param_msg_map.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_text_label.h"
#include "parameters/generic_parameter.h"

namespace kv {

bool IsProgramParameter(generic_parameter& parameter) {
    const std::string name = parameter.GetName();
    return name == "Program" || name == "Program Name";
}

void AddPropertyLabel(CGroup& group, const std::string& text, int row, int column, platform::COLORREF colour) {
    auto* label = new CMyTextLabel(text, 0, 0, 0, 0, true);
    label->SetFlags(VOF_OWNED, true);
    label->SetTextColour(colour);
    group.AddItem(label, row, column);
}

CVisualOb* AddPropertyRow(CGroup& group, generic_parameter& parameter, int kind, int row, int column, int tab_order) {
    auto* shown = new ParamMsgMap(&parameter, kind);
    CVisualOb* widget = shown->CreateDefaultVisual();
    if (!widget) {
        // The group has not received it yet, so it must be freed here.
        delete shown;
        return nullptr;
    }
    widget->SetFlags(VOF_OWNED, true);
    // The default of -1 leaves the widget's own tab order as it was.
    if (tab_order >= 0) widget->SetTabOrder(tab_order);
    group.AddItem(widget, row, column);
    // Off the grid: the group keeps the row parameter alive as long as the
    // widget that edits it.
    group.AddItem(shown, -1, -1);
    return widget;
}

}  // namespace kv
