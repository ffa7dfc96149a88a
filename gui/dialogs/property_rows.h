#pragma once
// Pieces shared by the property panels: which parameters are never listed,
// and the cells of a parameter's row.
//
// GUI thread only.
#include <string>

#include "platform/canvas/colour.h"

namespace kv {

class CGroup;
class CVisualOb;
class generic_parameter;

// "Program" and "Program Name" belong to the program bar, not to a list.
bool IsProgramParameter(generic_parameter& parameter);

// An owned text label in the group's cell.
void AddPropertyLabel(CGroup& group, const std::string& text, int row, int column, platform::COLORREF colour);

// A row visual of the kind (ParamMsgMap) watching the parameter, kept in
// the group off the grid, and its default widget in the cell. The widget
// gets the tab order when one is given (>= 0). Answers the widget, or null
// (the row visual is then not kept).
CVisualOb* AddPropertyRow(CGroup& group, generic_parameter& parameter, int kind, int row, int column, int tab_order = -1);

}  // namespace kv
