#pragma once
// Iterators over the child visuals of a visual. A visual keeps its children
// in storage of its own (a list, one slot, a grid's list) and hands out a
// new iterator from CreateChildIterator; the caller deletes it when its walk
// ends. Besides walking, an iterator edits the storage it walks.
//
// GUI thread.
#include <list>

#include "base/iterator.h"

namespace kv {

class CVisualOb;

class it_visual_ob : public GenericIterator<CVisualOb> {
public:
    // Unlinks the current child (not deleted), moves on to the next one and
    // answers the child; null when done.
    virtual CVisualOb* RemoveCurrent() = 0;
    // Positions on the child; false when it is not there.
    virtual bool Find(CVisualOb* child) = 0;
    virtual void AddHead(CVisualOb* child) = 0;
    virtual void AddTail(CVisualOb* child) = 0;
    // Inserts before the current child (at the back when done).
    virtual void InsertBefore(CVisualOb* child) = 0;
    virtual void Last() = 0;
    virtual void Prev() = 0;
};

// Over a list of child pointers that the parent owns.
class it_visual_ob_list : public it_visual_ob {
public:
    explicit it_visual_ob_list(std::list<CVisualOb*>& list) : m_list(list), m_pos(list.end()) {}
    void First() override { m_pos = m_list.begin(); }
    void Next() override {
        if (m_pos != m_list.end()) ++m_pos;
    }
    bool IsDone() override { return m_pos == m_list.end(); }
    CVisualOb* CurrentItem() override { return m_pos == m_list.end() ? nullptr : *m_pos; }
    CVisualOb* RemoveCurrent() override;
    bool Find(CVisualOb* child) override;
    void AddHead(CVisualOb* child) override { m_list.push_front(child); }
    void AddTail(CVisualOb* child) override { m_list.push_back(child); }
    void InsertBefore(CVisualOb* child) override { m_list.insert(m_pos, child); }
    void Last() override;
    // Before the first child the iterator is done.
    void Prev() override;

protected:
    std::list<CVisualOb*>& m_list;
    std::list<CVisualOb*>::iterator m_pos;
};

// Over one child slot of the parent, which may be empty. First and Last arm
// the iterator, Next and Prev disarm it.
class it_visual_ob_single : public it_visual_ob {
public:
    explicit it_visual_ob_single(CVisualOb*& slot) : m_slot(slot) {}
    void First() override { m_armed = true; }
    void Next() override { m_armed = false; }
    bool IsDone() override { return m_slot == nullptr || !m_armed; }
    CVisualOb* CurrentItem() override { return IsDone() ? nullptr : m_slot; }
    CVisualOb* RemoveCurrent() override;
    bool Find(CVisualOb* child) override;
    void AddHead(CVisualOb* child) override { m_slot = child; }
    void AddTail(CVisualOb* child) override { m_slot = child; }
    void InsertBefore(CVisualOb*) override {}
    void Last() override { m_armed = true; }
    void Prev() override { m_armed = false; }

private:
    CVisualOb*& m_slot;
    bool m_armed = false;
};

// No storage: always done, insertions do nothing.
class it_visual_ob_list_empty : public it_visual_ob {
public:
    void First() override {}
    void Next() override {}
    bool IsDone() override { return true; }
    CVisualOb* CurrentItem() override { return nullptr; }
    CVisualOb* RemoveCurrent() override { return nullptr; }
    bool Find(CVisualOb*) override { return false; }
    void AddHead(CVisualOb*) override {}
    void AddTail(CVisualOb*) override {}
    void InsertBefore(CVisualOb*) override {}
    void Last() override {}
    void Prev() override {}
};

}  // namespace kv
