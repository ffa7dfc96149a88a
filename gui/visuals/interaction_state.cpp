#include "gui/visuals/interaction_state.h"

namespace kv {
namespace {
// The live states of this library copy.
InteractionState* g_first_state = nullptr;
}  // namespace

InteractionState::InteractionState() {
    m_next = g_first_state;
    if (m_next != nullptr) m_next->m_prev = this;
    g_first_state = this;
}

InteractionState::~InteractionState() {
    if (m_prev != nullptr) m_prev->m_next = m_next;
    else g_first_state = m_next;
    if (m_next != nullptr) m_next->m_prev = m_prev;
}

void InteractionState::ForgetEverywhere(const CVisualOb* visual) {
    for (InteractionState* s = g_first_state; s != nullptr; s = s->m_next) {
        if (s->focus == visual) s->focus = nullptr;
        if (s->key_sink == visual) s->key_sink = nullptr;
        // Capture and menu target are cleared too: a command or mouse
        // event must never reach a destroyed visual.
        if (s->capture == visual) s->capture = nullptr;
        if (s->menu_target == visual) s->menu_target = nullptr;
    }
}

}  // namespace kv
