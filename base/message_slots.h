#pragma once
// The texts the engine queues for the GUI thread to show: a fixed number of
// fixed-size slots made once, so queuing a text never allocates. A text
// longer than a slot is cut; a text that finds every slot taken is dropped
// and counted, and the GUI reports the count.
//
// Lock-free: any number of threads (the audio thread among them) append
// while the GUI thread takes. Each slot carries a turn number that says
// whose turn it is: the writer of the text it is to hold next, or, once that
// writer has filled it, the reader.
#include <atomic>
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

    // Any thread, never allocates, never waits: keeps a copy of the text in
    // the next free slot. A longer text keeps its start, cut at a character
    // boundary, and ends in "...". False when every slot is taken: the text
    // is dropped and counted.
    bool Append(std::string_view text);
    // GUI thread: the oldest text, off its slot; false when none waits (a
    // text still being written counts as not there yet).
    bool TakeOldest(std::string& text);
    // The texts dropped since the last call; the count starts again at 0.
    std::size_t TakeDroppedCount() { return m_dropped.exchange(0); }
    // The texts appended and not yet taken (those being written included).
    std::size_t Size() const;

private:
    struct Slot {
        // Writer's turn at append number n when n; reader's when n + 1.
        std::atomic<std::size_t> turn{0};
        uint32_t length = 0;
        char text[kSlotBytes];
    };
    std::unique_ptr<Slot[]> m_slots;
    // Appends and takes ever made: slot i % kSlots is the next one each uses.
    std::atomic<std::size_t> m_append_count{0};
    std::atomic<std::size_t> m_take_count{0};
    std::atomic<std::size_t> m_dropped{0};
};

}  // namespace kv
