#pragma once
// The iterator interface shared by every walk over a collection of the system
// (choice-list items, parameters, child objects, unit clones).
//
// Iterators are heap objects: whoever asks for one deletes it when its loop
// ends. The usual loop:
//   for (it->First(); !it->IsDone(); it->Next()) use(it->CurrentItem());

namespace kv {

class Iterator {
public:
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool IsDone() = 0;
    virtual ~Iterator() = default;
};

// An iterator that yields pointers to T. The item belongs to the collection
// (or to the iterator); it stays valid until the next call of Next or First.
template <class T>
class GenericIterator : public Iterator {
public:
    virtual T* CurrentItem() = 0;
};

// Yields nothing: done at once, its current item is null.
template <class T>
class EmptyIterator : public GenericIterator<T> {
public:
    void First() override {}
    void Next() override {}
    bool IsDone() override { return true; }
    T* CurrentItem() override { return nullptr; }
};

}  // namespace kv
