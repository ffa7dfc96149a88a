/*
 * Gives the row visual its rectangle of -1s and marks it as owned.
 */
#include "gui/free_controls/param_msg_map.h"

namespace kv {

ParamMsgMap::ParamMsgMap(generic_parameter* watched, int kind) : ParamMsgMapRow(watched, kind) {
    m_rect = platform::Rect{-1, -1, -1, -1};
    SetFlags(VOF_OWNED, true);
}

}  // namespace kv
