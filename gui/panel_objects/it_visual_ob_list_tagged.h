#pragma once
// The children of a tab box: each visual with the tab it lies on. The
// iterator walks them with a filter tab, yielding only the entries of that
// tab, or every entry when the filter is -1; insertions take the filter's
// tab. Find searches every entry whatever the filter.
//
// GUI thread.
#include <cstdint>
#include <list>

#include "gui/visuals/it_visual_ob.h"

namespace kv {

struct tagedVisualObject {
    CVisualOb* visual = nullptr;
    int32_t tab = 0;
};

class it_visual_ob_list_tagged : public it_visual_ob {
public:
    // open_only: with the filter -1, closed visuals are skipped as well (a
    // box without a current tab shows only what is open).
    it_visual_ob_list_tagged(std::list<tagedVisualObject>& list, int32_t filter, bool open_only = false)
        : m_list(list), m_pos(list.end()), m_filter(filter), m_open_only(open_only) {}

    void First() override;
    void Next() override;
    bool IsDone() override { return m_pos == m_list.end(); }
    CVisualOb* CurrentItem() override { return IsDone() ? nullptr : m_pos->visual; }
    CVisualOb* RemoveCurrent() override;
    bool Find(CVisualOb* child) override;
    void AddHead(CVisualOb* child) override { m_list.push_front({child, m_filter}); }
    void AddTail(CVisualOb* child) override { m_list.push_back({child, m_filter}); }
    // Before the current entry, or at the head without one.
    void InsertBefore(CVisualOb* child) override;
    void Last() override;
    // Before the first passing entry the iterator is done.
    void Prev() override;

private:
    bool Passes(const tagedVisualObject& entry) const;
    void SkipForward();

    std::list<tagedVisualObject>& m_list;
    std::list<tagedVisualObject>::iterator m_pos;
    int32_t m_filter;
    bool m_open_only;
};

}  // namespace kv
