/*
 * Finds a parameter by name through a fresh iterator, and joins two iterators into one walk that
 * moves to the second as soon as the first is done.
 */
#include "document/model/has_parameters.h"

namespace kv {

generic_parameter* HasParameters::FindParameter(std::string_view name, bool per_program) {
    std::unique_ptr<GenericIterator<generic_parameter>> it(CreateParameterIterator());
    if (!it) return nullptr;
    for (it->First(); !it->IsDone(); it->Next()) {
        generic_parameter* parameter = it->CurrentItem();
        if (parameter && parameter->GetName() == name &&
            parameter->HasPatchValues() == per_program) {
            return parameter;
        }
    }
    return nullptr;
}

void DualIterator::First() {
    m_in_first = true;
    m_first->First();
    // An empty first walk is left at once; otherwise IsDone would answer false with no item to
    // show.
    if (m_first->IsDone()) {
        m_in_first = false;
        m_second->First();
    }
}

void DualIterator::Next() {
    if (!m_in_first) {
        m_second->Next();
        return;
    }
    m_first->Next();
    if (m_first->IsDone()) {
        m_in_first = false;
        m_second->First();
    }
}

}  // namespace kv
