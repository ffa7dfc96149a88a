#pragma once
// The MIDI file the README's demo plays through the example synth: a short
// phrase of single notes, then chords (up to four voices at once), about
// five seconds at 120 beats per minute on channel 1.
#include <cstdint>
#include <span>
#include <vector>

namespace kv::tools {

struct DemoNote {
    uint32_t tick;    // start, in ticks of kDemoDivision
    uint32_t length;  // ticks
    int key;          // MIDI key, 69 = A 440 Hz
    int velocity;
};

inline constexpr int kDemoDivision = 480;               // ticks per quarter note
inline constexpr uint32_t kDemoUsPerQuarter = 500000;   // 120 beats per minute
inline constexpr uint32_t kDemoEndTick = 10 * 480;      // End of Track: 5 s

// The notes in start order; the first one sounds alone.
std::span<const DemoNote> DemoNotes();
// The Standard MIDI File (format 0) of the notes.
std::vector<uint8_t> DemoMidiFile();

}  // namespace kv::tools
