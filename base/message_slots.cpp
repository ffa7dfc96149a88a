#include "base/message_slots.h"

#include <cstring>

namespace kv {

MessageSlots::MessageSlots() : m_slots(new Slot[kSlots]) {
    for (std::size_t i = 0; i < kSlots; ++i) m_slots[i].turn.store(i, std::memory_order_relaxed);
}

bool MessageSlots::Append(std::string_view text) {
    std::size_t n = m_append_count.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;) {
        slot = &m_slots[n % kSlots];
        const std::size_t turn = slot->turn.load(std::memory_order_acquire);
        if (turn == n) {
            // The writer's turn: claim append number n (another writer may
            // have taken it first; then try the next one).
            if (m_append_count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) break;
        } else if (turn < n) {
            // The slot still holds the text of n - kSlots, not yet taken:
            // every slot is full.
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            n = m_append_count.load(std::memory_order_relaxed);
        }
    }
    std::size_t length = text.size();
    if (length > kSlotBytes) {
        static constexpr std::string_view kCut = "...";
        length = kSlotBytes - kCut.size();
        // Never in the middle of a UTF-8 sequence: back up over its
        // continuation bytes to the start of the cut character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
        std::memcpy(slot->text + length, kCut.data(), kCut.size());
        slot->length = static_cast<uint32_t>(length + kCut.size());
    } else {
        slot->length = static_cast<uint32_t>(length);
    }
    std::memcpy(slot->text, text.data(), length);
    slot->turn.store(n + 1, std::memory_order_release);
    return true;
}

bool MessageSlots::TakeOldest(std::string& text) {
    std::size_t n = m_take_count.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;) {
        slot = &m_slots[n % kSlots];
        const std::size_t turn = slot->turn.load(std::memory_order_acquire);
        if (turn == n + 1) {
            if (m_take_count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) break;
        } else if (turn < n + 1) {
            return false;  // empty, or its writer has not finished
        } else {
            n = m_take_count.load(std::memory_order_relaxed);
        }
    }
    text.assign(slot->text, slot->length);
    // The slot is free for append number n + kSlots.
    slot->turn.store(n + kSlots, std::memory_order_release);
    return true;
}

std::size_t MessageSlots::Size() const {
    const std::size_t taken = m_take_count.load();
    const std::size_t appended = m_append_count.load();
    return appended > taken ? appended - taken : 0;
}

}  // namespace kv
