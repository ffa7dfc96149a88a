#pragma once
// The inner visual of a control group's frame: holds the panel frames of
// the group's members, each where its member's rectangle (relative to the
// group) puts it, at its minimum size. Hit only through the members.
//
// GUI thread only.
#include "gui/visuals/group_loose.h"

namespace kv {

class control_group_ob;

class control_group : public GroupLoose {
public:
    explicit control_group(control_group_ob* group);

    CDocOb* GetDocOb() override;

private:
    control_group_ob* m_group;  // not owned
};

}  // namespace kv
