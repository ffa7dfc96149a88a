#pragma once
// What a parameter asks of its default widget when its datatype alone does
// not decide it (a sequencer's fields): the panel GUI's default-visual
// factory builds the widget from this description. Described here, below
// the GUI, so that module families can answer it.
//
// GUI thread.
#include <cstdint>
#include <string>

namespace kv {

enum default_widget_kind : int {
    DW_BY_DATATYPE = 0,  // the widget of the parameter's datatype
    DW_BITMAP,           // a skinned bitmap control on `picture`, driven by the parameter
    DW_TEXT_BUTTON,      // a text button labelled `caption`, bound, no mapper
    DW_EDIT,             // an edit box (DT_TEXT), `width_chars` wide, bound
    DW_EDIT_SPIN,        // a row: that edit box (Tab order 1) and a bound spin button
    DW_COMBO,            // a combo box, `width_chars` wide, bound
};

struct default_widget_spec {
    int kind = DW_BY_DATATYPE;
    std::string picture;     // DW_BITMAP: the skin picture
    bool latching = false;   // DW_BITMAP, DW_TEXT_BUTTON
    bool no_mouse = false;   // DW_BITMAP: display only
    int width_chars = 0;     // DW_EDIT, DW_EDIT_SPIN, DW_COMBO
    std::string caption;     // DW_TEXT_BUTTON
    int rect[4] = {0, 0, 0, 0};  // DW_TEXT_BUTTON: left, top, right, bottom
    uint32_t on_colour = 0;      // DW_TEXT_BUTTON: COLORREF
    uint32_t off_colour = 0;     // DW_TEXT_BUTTON: COLORREF
};

}  // namespace kv
