#pragma once
// Texts that the GUI thread hands to the audio thread without a lock: one
// immutable string per slot, swapped in whole with an atomic pointer. The
// audio thread reads a slot inside Read, which marks it as a reader for the
// length of the call; a replaced string is freed by the GUI thread only when
// no reader is inside Read, so the audio thread never frees and never sees a
// string freed under it.
//
// Publish and the destructor: GUI (or load) thread. Read: audio thread.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class PublishedTexts {
public:
    // count slots, each the empty text.
    explicit PublishedTexts(std::size_t count);
    ~PublishedTexts();
    PublishedTexts(const PublishedTexts&) = delete;
    PublishedTexts& operator=(const PublishedTexts&) = delete;

    // A copy of text becomes slot i's (nothing outside the slots, or for
    // the text the slot holds already).
    void Publish(std::size_t i, const std::string& text);
    // Runs fn(const std::string&) with slot i's text (slot 0 for an index
    // outside the slots). Nothing is allocated or freed.
    template <class Fn>
    void Read(std::size_t i, Fn&& fn) const {
        m_readers.fetch_add(1, std::memory_order_seq_cst);
        const std::string* text = i < m_count ? m_slots[i].load(std::memory_order_seq_cst)
                                              : m_count ? m_slots[0].load(std::memory_order_seq_cst) : nullptr;
        fn(text ? *text : s_empty);
        m_readers.fetch_sub(1, std::memory_order_release);
    }
    // The length of the longest text published (GUI thread).
    std::size_t LongestLength() const;
    std::size_t Count() const { return m_count; }

private:
    // The text of an empty slot, made at start-up (no first-use guard on
    // the audio thread).
    static const std::string s_empty;
    void FreeRetired();

    std::size_t m_count;
    std::unique_ptr<std::atomic<const std::string*>[]> m_slots;
    mutable std::atomic<int> m_readers{0};
    std::vector<const std::string*> m_retired;  // GUI thread only
};

}  // namespace kv
