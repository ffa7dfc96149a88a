#pragma once
// What a plug-in sends the host during a render, kept with the sample at
// which each event falls, and written out as a format 0 Standard MIDI File.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/vst2.h"

namespace kv {
class SmfFile;
}

namespace kv::tools {

class MidiCapture {
public:
    // One block's events, their delta frames counted from block_start.
    void Add(int64_t block_start, const std::vector<vst2::VstMidiEvent>& events);
    size_t Count() const { return m_events.size(); }

    // The file: in the division and tempo map of `timing` when given, else
    // 960 ticks per quarter at 120 bpm. Each event goes on the tick nearest
    // its sample, so an event that came in on a tick leaves on it; equal
    // ticks keep the order the plug-in sent. Channel messages are written as
    // they are; system messages (real-time and common) as escaped (F7)
    // events. End of Track falls at end_sample's tick. `skipped` counts
    // events that are no MIDI message (a data byte where the status
    // belongs, or a lone system-exclusive byte).
    std::vector<uint8_t> FileBytes(const SmfFile* timing, uint32_t sample_rate, int64_t end_sample,
                                   size_t& skipped) const;

private:
    struct Event {
        int64_t sample;
        uint8_t data[3];
    };
    std::vector<Event> m_events;
};

// Writes to a temporary file beside the target, then renames it into place.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace kv::tools
