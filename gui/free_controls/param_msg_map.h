#pragma once
// A property-panel row as a visual: an invisible visual that is also the
// row's parameter (ParamMsgMapRow), so the ordinary parameter widgets edit
// the watched parameter's name, value, MIDI controller or NRPN. The panel
// adds it as an owned child beside the widget that shows it, so it lives as
// long as that widget's group.
//
// GUI thread only.
#include "gui/visuals/visual_ob.h"
#include "parameters/param_msg_map_row.h"

namespace kv {

class ParamMsgMap : public CVisualOb, public ParamMsgMapRow {
public:
    // Watches the parameter (may be null); kind 30..33 (param_msg_map_kind).
    ParamMsgMap(generic_parameter* watched, int kind);

    // Draws nothing; the rect (-1, -1, -1, -1) is also its client rect.
    void Draw(platform::Canvas& /*dc*/) override {}
    platform::Rect GetClientRect() override { return m_rect; }
    // Never hit.
    bool HitTest(platform::Point /*point*/) override { return false; }
    platform::Size GetMinSize() override { return {0, 0}; }
};

}  // namespace kv
