/*
 * Ties a loose group of member frames to its group object and sets its flags.
 */
#include "gui/free_controls/control_group.h"

#include "document/containers/control_ob.h"

namespace kv {

control_group::control_group(control_group_ob* group) : m_group(group) {
    SetFlags(VOF_OWNED | VOF_CHILDREN_ONLY | VOF_CHILDREN_WHEN_LOCKED, true);
}

CDocOb* control_group::GetDocOb() { return m_group; }

}  // namespace kv
