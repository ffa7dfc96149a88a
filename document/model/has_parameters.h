#pragma once
// Objects that hold named parameters, and the iterator that chains two
// parameter walks (a module's plugs, then its own parameters).
#include <memory>
#include <string_view>

#include "base/iterator.h"
#include "parameters/generic_parameter.h"

namespace kv {

class HasParameters {
public:
    virtual ~HasParameters() = default;

    // A new iterator over the object's parameters, which the caller deletes.
    virtual GenericIterator<generic_parameter>* CreateParameterIterator() = 0;

    // The first parameter, in the iterator's order, whose name is byte for
    // byte the given one and whose HasPatchValues equals per_program; null
    // when none. Since a module's iterator yields its plugs first, a plug
    // that bears the name of one of the module's own parameters hides it.
    generic_parameter* FindParameter(std::string_view name, bool per_program = false);
};

// Yields the first iterator's items, then the second's. Owns both.
class DualIterator : public GenericIterator<generic_parameter> {
public:
    DualIterator(GenericIterator<generic_parameter>* first,
                 GenericIterator<generic_parameter>* second)
        : m_first(first), m_second(second) {}

    void First() override;
    void Next() override;
    bool IsDone() override { return !m_in_first && m_second->IsDone(); }
    generic_parameter* CurrentItem() override {
        return m_in_first ? m_first->CurrentItem() : m_second->CurrentItem();
    }

private:
    std::unique_ptr<GenericIterator<generic_parameter>> m_first;
    std::unique_ptr<GenericIterator<generic_parameter>> m_second;
    bool m_in_first = true;
};

}  // namespace kv
