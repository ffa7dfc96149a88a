#pragma once
// The parameter list of a hosted plug-in that has no editor of its own: a
// row of titles ("Name", "Value", "Units"), then one row per parameter the
// module keeps per program, except "Program" and "Program Name": its name
// row (column 0), its default widget (column 1) and its unit label
// (column 2). A parameter without a widget is listed only when its name can
// be edited.
//
// The panel and everything it makes are VOF_OWNED. GUI thread only.
#include "gui/visuals/group.h"

namespace kv {

class Ctl_VST_Plugin;

class CControlClient_vst1 : public CGroup {
public:
    // The module must outlive the panel.
    explicit CControlClient_vst1(Ctl_VST_Plugin& module);
};

}  // namespace kv
