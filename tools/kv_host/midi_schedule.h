#pragma once
// A MIDI file's channel messages as VST events at absolute sample
// positions, with the tempo changes: what the render and edit commands play.
#include <cstdint>
#include <vector>

#include "platform/vst2/vst2.h"

namespace kv {
class SmfFile;
}

namespace kv::tools {

struct MidiSchedule {
    std::vector<vst2::VstMidiEvent> events;
    std::vector<int64_t> samples;  // one per event, ascending
    std::vector<int64_t> tempo_samples;
    std::vector<double> tempo_bpm;
    int64_t end_sample = 0;
    size_t max_per_block = 0;  // the most events that fall into one block
};

MidiSchedule Schedule(const SmfFile& file, uint32_t rate, int32_t block);

}  // namespace kv::tools
