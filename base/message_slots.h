#pragma once
// The texts the engine queues for the GUI thread to show: a fixed number of
// fixed-size slots made once, so queuing a text never allocates. A text
// longer than a slot is cut; a text that finds every slot taken is dropped
// and counted, and the GUI reports the count.
//
// Not locked itself: its owner guards it (the application, with the refresh
// queue's lock).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

class MessageSlots {
public:
    static constexpr std::size_t kSlots = 64;
    // Bytes of text a slot keeps, the "..." of a cut text included.
    static constexpr std::size_t kSlotBytes = 1024;

    // Makes the slots (the only allocation).
    MessageSlots();

    // Any thread, never allocates: keeps a copy of the text in the next free
    // slot. A longer text keeps its start, cut at a character boundary, and
    // ends in "...". False when every slot is taken: the text is dropped and
    // counted.
    bool Append(std::string_view text);
    // GUI thread: the oldest text, off its slot; false when none waits.
    bool TakeOldest(std::string& text);
    // The texts dropped since the last call; the count starts again at 0.
    std::size_t TakeDroppedCount();
    std::size_t Size() const { return m_count; }

private:
    struct Slot {
        uint32_t length = 0;
        char text[kSlotBytes];
    };
    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_first = 0;  // the oldest text's slot
    std::size_t m_count = 0;
    std::size_t m_dropped = 0;
};

}  // namespace kv
