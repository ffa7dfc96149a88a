#pragma once
// The default widget of every parameter (installed with
// SetDefaultVisualFactory): chosen by the parameter's own description
// (GetDefaultWidgetSpec) or, by default, by its datatype:
//
//   DT_ENUM, item list   a combo box, as wide as the longest item (2..12)
//   DT_ENUM, range list  an edit box and a spin button in one row
//   DT_BOOL              a latching "button_sm" bitmap control
//   DT_NORMALISED        a "knob_sm" bitmap control beside a label that
//                        follows the parameter's display text
//   other, editable      an edit box, with a browse button for file names
//   other, read-only     a transparent label following the value text
//   DT_MIDI, above 7     none
//
// Every visual made here is VOF_OWNED; the visual that receives it deletes
// it. GUI thread only.
#include <string_view>

namespace kv {

class CVisualOb;
class generic_parameter;

CVisualOb* CreateDefaultParameterVisual(generic_parameter& parameter);

// The width in characters of a combo box over a choice list: the longest
// item as written (an "=n" suffix counts), at least 2, at most 12;
// measuring stops at the first item of 13 characters or more.
int ComboWidthChars(std::string_view enum_list);

}  // namespace kv
