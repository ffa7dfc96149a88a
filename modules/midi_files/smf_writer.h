#pragma once
// A small Standard MIDI File writer: one track (format 0), quarter-note
// division, channel messages, escaped bytes and tempo events at absolute
// ticks. Events at equal ticks keep the order they were added in, except
// that a note-off made by Note sorts before a note-on made by Note at the
// same tick, so a repeated key is released before it is struck again. Not
// for the audio thread: it allocates freely and throws
// std::invalid_argument on a value out of range.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class SmfWriter {
public:
    // Ticks per quarter note: 1..0x7FFF.
    explicit SmfWriter(int division);

    // A tempo meta event (microseconds per quarter note, 1..0xFFFFFF).
    void Tempo(uint32_t tick, uint32_t us_per_quarter);
    // A track name meta event.
    void TrackName(uint32_t tick, const std::string& name);
    // Note-on at `tick` and note-off (velocity 64) at tick + length, on a
    // channel 0..15; key and velocity 0..127, velocity at least 1 (a
    // note-on of velocity 0 is a note-off).
    void Note(uint32_t tick, uint32_t length, int channel, int key, int velocity);
    // Any channel message (status 0x80..0xEF, channel in its low nibble)
    // with its one or two data bytes (0..127; data2 unused for program
    // change and channel pressure), in the order added.
    void Message(uint32_t tick, int status, int data1, int data2 = 0);
    // Bytes written as they are in an escaped (F7) event: system real-time
    // and other bytes that are not a channel message.
    void Escaped(uint32_t tick, const std::vector<uint8_t>& bytes);
    // The End of Track tick: never before the last event.
    void EndAt(uint32_t tick);

    // The whole file: header chunk, then one track chunk ending with End of
    // Track at max(EndAt, last event).
    std::vector<uint8_t> Bytes() const;

private:
    struct Event {
        uint32_t tick;
        int order;  // 0: meta and note-off, 1: note-on, at one tick
        size_t sequence;
        std::vector<uint8_t> bytes;  // status and data, or FF type length data
    };
    void Add(uint32_t tick, int order, std::vector<uint8_t> bytes);

    int m_division;
    uint32_t m_end = 0;
    std::vector<Event> m_events;
};

}  // namespace kv
