#pragma once
// The pattern data of the pattern sequencers, kept as one plain value so
// that the document can hand a complete copy of it to the running unit:
// both sides turn a pattern into the same timed MIDI events with
// SequenceData::BuildEventList, the document on the GUI thread and the unit
// on the audio thread from its own copy (no lock, no allocation).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace kv {

inline constexpr int kPatternCount = 32;
inline constexpr int kMaxSteps = 32;
inline constexpr int kBarChainLength = 100;
inline constexpr int kDrumRowCount = 17;
inline constexpr int kTicksPerStep = 6;  // 24 ticks per quarter note

// One event of a bar: ticks after the previous event (or the bar's start),
// a zero word, and the MIDI word (status | data1 << 8 | data2 << 16); a
// message of 0 is a pause.
struct SeqEvent {
    int32_t delay = 0;
    int32_t reserved = 0;
    int32_t message = 0;
    bool operator==(const SeqEvent&) const = default;
};

// A bar's events with a fixed capacity, sized once (never on the audio
// thread); events beyond the capacity are dropped.
class MidiBar {
public:
    // Enough for 32 drum steps of 16 rows, each a note-on and a note-off,
    // and for any step pattern (at most four events a step).
    static constexpr int kCapacity = kMaxSteps * 2 * (kDrumRowCount - 1) + 8;

    MidiBar() : m_events(new SeqEvent[kCapacity]) {}
    void Clear() {
        m_count = 0;
        m_length = 0;
    }
    bool Add(int32_t delay, int32_t message) {
        if (m_count == kCapacity) return false;
        m_events[m_count++] = SeqEvent{delay, 0, message};
        return true;
    }
    int Count() const { return m_count; }
    const SeqEvent& At(int i) const { return m_events[i]; }
    int32_t m_length = 0;   // ticks
    int32_t m_pattern = -99;  // the pattern it holds; -99 never matches

private:
    std::unique_ptr<SeqEvent[]> m_events;
    int m_count = 0;
};

// Five words per step, in memory order; stored in the order note,
// velocity, modulation, fourth value, slide.
struct StepRecord {
    int32_t note = 48;  // negative: a rest
    int32_t velocity = 100;
    int32_t fourth = 1;  // stored, copied and reset; nothing else uses it
    int32_t modulation = 0;
    int32_t slide = 0;  // first byte: held into the next step
};

// One row of the drum table: code, note, name.
struct DrumRow {
    const char* code;
    int16_t note;
    const char* name;
};
extern const std::array<DrumRow, kDrumRowCount> kDrumRows;
// The row's code ("AC", "BD", ...); "" outside 0..16.
const char* GetDrumRowCode(int row);

struct SequenceData {
    enum Form : uint8_t { FORM_STEP = 0, FORM_DRUM = 1 };

    SequenceData();

    // Events and length in ticks of one pattern, by the form. A pattern
    // outside 0..31 gives no events and length 6; the length is never
    // below 1, so a bar always ends.
    void BuildEventList(int pattern, MidiBar& bar) const;
    void BuildDrumEvents(int pattern, MidiBar& bar) const;
    void BuildStepEvents(int pattern, MidiBar& bar) const;

    uint8_t form = FORM_STEP;
    bool bar_mode = false;
    int32_t pattern = 0;  // -1..31
    std::array<int32_t, kPatternCount> step_count{};
    std::array<int32_t, kBarChainLength> bar_chain{};
    std::array<std::array<uint32_t, kMaxSteps>, kPatternCount> cells{};
    std::array<int16_t, 32> row_note{};
    std::array<std::array<StepRecord, kMaxSteps>, kPatternCount> steps{};
};

// Hands complete copies of the data from the GUI thread to the audio
// thread without a lock: three slots, the writer fills its own and swaps it
// with the middle one; the reader swaps the middle one for its own when a
// fresh copy waits. Slots are made once, at construction.
class SequenceMailbox {
public:
    SequenceMailbox() : m_slots(new SequenceData[3]) {}
    // GUI thread: the slot to fill, then Publish.
    SequenceData& Back() { return m_slots[m_back]; }
    void Publish() { m_back = m_middle.exchange(m_back | kFresh, std::memory_order_acq_rel) & kIndex; }
    // Audio thread: takes the newest copy when one waits; true when it did.
    bool Take() {
        if (!(m_middle.load(std::memory_order_relaxed) & kFresh)) return false;
        m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    const SequenceData& Front() const { return m_slots[m_front]; }

private:
    static constexpr int kFresh = 4;
    static constexpr int kIndex = 3;
    std::unique_ptr<SequenceData[]> m_slots;
    std::atomic<int> m_middle{1};
    int m_front = 0;  // audio thread's
    int m_back = 2;   // GUI thread's
};

}  // namespace kv
