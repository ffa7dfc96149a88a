/*
 * Swaps immutable strings into atomic slots and puts off deleting the replaced ones until no
 * reader is counted. Publish retires the old pointer and then tries to free; whatever a reader
 * holds up waits in m_retired for a later Publish or the destructor.
 */
#include "modules/controls/published_texts.h"

#include <algorithm>

namespace kv {

PublishedTexts::PublishedTexts(std::size_t count)
    : m_count(count), m_slots(std::make_unique<std::atomic<const std::string*>[]>(count)) {
    for (std::size_t i = 0; i < count; ++i) m_slots[i].store(nullptr, std::memory_order_relaxed);
}

PublishedTexts::~PublishedTexts() {
    for (std::size_t i = 0; i < m_count; ++i) delete m_slots[i].load(std::memory_order_relaxed);
    for (const std::string* text : m_retired) delete text;
}

const std::string PublishedTexts::s_empty;

void PublishedTexts::Publish(std::size_t i, const std::string& text) {
    if (i >= m_count) return;
    // Relaxed is enough here: only the publishing thread stores to the slots, so it reads back its
    // own last write.
    const std::string* old = m_slots[i].load(std::memory_order_relaxed);
    if ((old ? *old : s_empty) == text) return;
    const std::string* fresh = text.empty() ? nullptr : new std::string(text);
    old = m_slots[i].exchange(fresh, std::memory_order_seq_cst);
    if (old) m_retired.push_back(old);
    FreeRetired();
}

// A reader counted after the exchange above loads the new pointer (both are
// sequentially consistent), so with no reader counted now, no one holds a
// retired string.
void PublishedTexts::FreeRetired() {
    // The count covers all slots together, so a reader of one slot also delays strings retired
    // from the others.
    if (m_retired.empty() || m_readers.load(std::memory_order_seq_cst) != 0) return;
    for (const std::string* text : m_retired) delete text;
    m_retired.clear();
}

std::size_t PublishedTexts::LongestLength() const {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < m_count; ++i)
        if (const std::string* text = m_slots[i].load(std::memory_order_relaxed))
            longest = std::max(longest, text->size());
    return longest;
}

}  // namespace kv
