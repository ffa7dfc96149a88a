/*
 * Out-of-line parts of the child iterators, where the list's end position means done in both
 * directions and the single slot uses an armed flag instead.
 */
#include "gui/visuals/it_visual_ob.h"

#include <algorithm>

namespace kv {

CVisualOb* it_visual_ob_list::RemoveCurrent() {
    if (m_pos == m_list.end()) return nullptr;
    CVisualOb* child = *m_pos;
    // The erase yields the next position, so a loop that removes must not also call Next.
    m_pos = m_list.erase(m_pos);
    return child;
}

bool it_visual_ob_list::Find(CVisualOb* child) {
    m_pos = std::find(m_list.begin(), m_list.end(), child);
    return m_pos != m_list.end();
}

void it_visual_ob_list::Last() {
    m_pos = m_list.empty() ? m_list.end() : std::prev(m_list.end());
}

void it_visual_ob_list::Prev() {
    if (m_pos == m_list.end()) return;
    // Stepping back from the first child gives the end position, which stops a backward walk.
    m_pos = m_pos == m_list.begin() ? m_list.end() : std::prev(m_pos);
}

CVisualOb* it_visual_ob_single::RemoveCurrent() {
    if (IsDone()) return nullptr;
    CVisualOb* child = m_slot;
    m_slot = nullptr;
    m_armed = false;
    return child;
}

bool it_visual_ob_single::Find(CVisualOb* child) {
    m_armed = child != nullptr && m_slot == child;
    return m_armed;
}

}  // namespace kv
