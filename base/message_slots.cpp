#include "base/message_slots.h"

#include <cstring>

namespace kv {

MessageSlots::MessageSlots() : m_slots(new Slot[kSlots]) {}

bool MessageSlots::Append(std::string_view text) {
    if (m_count == kSlots) {
        ++m_dropped;
        return false;
    }
    Slot& slot = m_slots[(m_first + m_count) % kSlots];
    std::size_t length = text.size();
    if (length > kSlotBytes) {
        static constexpr std::string_view kCut = "...";
        length = kSlotBytes - kCut.size();
        // Never in the middle of a UTF-8 sequence: back up over its
        // continuation bytes to the start of the cut character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
        std::memcpy(slot.text + length, kCut.data(), kCut.size());
        slot.length = static_cast<uint32_t>(length + kCut.size());
    } else {
        slot.length = static_cast<uint32_t>(length);
    }
    std::memcpy(slot.text, text.data(), length);
    ++m_count;
    return true;
}

bool MessageSlots::TakeOldest(std::string& text) {
    if (m_count == 0) return false;
    const Slot& slot = m_slots[m_first];
    text.assign(slot.text, slot.length);
    m_first = (m_first + 1) % kSlots;
    --m_count;
    return true;
}

std::size_t MessageSlots::TakeDroppedCount() {
    const std::size_t dropped = m_dropped;
    m_dropped = 0;
    return dropped;
}

}  // namespace kv
