/*
 * Walks and edits a list of tab-tagged visuals through one position, m_pos, which stands on an
 * entry or at the end. Passes judges an entry, and the moves in both directions step over those it
 * rejects, while Find may stop on one. The list is held by reference, so edits reach the owner's
 * list.
 */
#include "gui/panel_objects/it_visual_ob_list_tagged.h"

#include "gui/visuals/visual_ob.h"

namespace kv {

bool it_visual_ob_list_tagged::Passes(const tagedVisualObject& entry) const {
    // With a tab set, m_open_only is not looked at, so closed visuals of that tab pass too.
    if (m_filter != -1) return entry.tab == m_filter;
    return !m_open_only || entry.visual->IsOpen();
}

void it_visual_ob_list_tagged::SkipForward() {
    while (m_pos != m_list.end() && !Passes(*m_pos)) ++m_pos;
}

void it_visual_ob_list_tagged::First() {
    m_pos = m_list.begin();
    SkipForward();
}

void it_visual_ob_list_tagged::Next() {
    if (m_pos == m_list.end()) return;
    ++m_pos;
    SkipForward();
}

CVisualOb* it_visual_ob_list_tagged::RemoveCurrent() {
    if (m_pos == m_list.end()) return nullptr;
    CVisualOb* visual = m_pos->visual;
    // erase answers the entry behind the removed one, so the position stays valid; the visual
    // itself is handed back undeleted.
    m_pos = m_list.erase(m_pos);
    SkipForward();
    return visual;
}

bool it_visual_ob_list_tagged::Find(CVisualOb* child) {
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if (it->visual == child) {
            m_pos = it;
            return true;
        }
    }
    m_pos = m_list.end();
    return false;
}

void it_visual_ob_list_tagged::InsertBefore(CVisualOb* child) {
    if (m_pos == m_list.end())
        m_list.push_front({child, m_filter});
    else
        m_list.insert(m_pos, {child, m_filter});
}

void it_visual_ob_list_tagged::Last() {
    m_pos = m_list.end();
    Prev();
}

void it_visual_ob_list_tagged::Prev() {
    // From the end (done, or Last) the walk starts at the tail.
    auto it = m_pos;
    while (it != m_list.begin()) {
        --it;
        if (Passes(*it)) {
            m_pos = it;
            return;
        }
    }
    m_pos = m_list.end();
}

}  // namespace kv
