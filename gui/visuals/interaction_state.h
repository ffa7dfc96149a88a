#pragma once
// What the user is doing with one view's tree: the visual that has the
// keyboard focus, the key-sink visual, the visual that captured the mouse,
// the visual whose context menu is showing, and the drag bookkeeping.
//
// Each view root owns one (visuals find it through GetInteraction), so keys
// typed in one plug-in instance never reach another instance's tree. Every
// live state is listed per library copy, so that a visual being destroyed
// can clear itself from all of them even after it was unlinked from its
// tree.
//
// GUI thread only.
#include "platform/canvas/geometry.h"

namespace kv {

class CVisualOb;

class InteractionState {
public:
    InteractionState();
    ~InteractionState();
    InteractionState(const InteractionState&) = delete;
    InteractionState& operator=(const InteractionState&) = delete;

    CVisualOb* focus = nullptr;
    CVisualOb* key_sink = nullptr;
    CVisualOb* capture = nullptr;
    CVisualOb* menu_target = nullptr;
    platform::Point drag_anchor;
    bool moved = false;
    bool deferred_select = false;
    bool resizing = false;
    // Modifier keys of the input event being handled (the view sets them).
    bool shift_held = false;
    bool ctrl_held = false;

    // Clears every reference to the visual in every live state.
    static void ForgetEverywhere(const CVisualOb* visual);

private:
    InteractionState* m_next = nullptr;
    InteractionState* m_prev = nullptr;
};

}  // namespace kv
