/*
 * Turns a MIDI file's messages into VST events with a parallel list of absolute sample positions,
 * and its tempo map into beats per minute by sample. Offsets within a block are left at zero here,
 * because RunRender fills them in when it sends each event.
 */
#include "tools/kv_host/midi_schedule.h"

#include <algorithm>

#include "modules/midi_files/smf_reader.h"

namespace kv::tools {

using namespace kv::vst2;

MidiSchedule Schedule(const SmfFile& file, uint32_t rate, int32_t block) {
    MidiSchedule s;
    s.events.reserve(file.Messages().size());
    s.samples.reserve(file.Messages().size());
    for (const SmfMessage& m : file.Messages()) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        // The size leaves out the two leading fields, type and byteSize.
        e.byteSize = sizeof(VstMidiEvent) - 2 * sizeof(int32_t);
        e.midiData[0] = char(m.status);
        e.midiData[1] = char(m.data1);
        e.midiData[2] = char(m.data2);
        s.events.push_back(e);
        s.samples.push_back(file.SampleAt(m.time, rate));
    }
    for (const SmfTempo& t : file.TempoMap()) {
        s.tempo_samples.push_back(file.SampleAt(t.time, rate));
        // For example, 500000 microseconds per quarter give 120 bpm.
        s.tempo_bpm.push_back(60e6 / double(t.us_per_quarter));
    }
    s.end_sample = file.SampleAt(file.End(), rate);
    // The largest number of events in one block sizes the event record once.
    for (size_t i = 0, j = 0; i < s.samples.size(); i = j) {
        // With 512-sample blocks an event at 1300 gives 1024, so events before 1536 are counted
        // together.
        int64_t block_start = s.samples[i] / block * block;
        j = i;
        while (j < s.samples.size() && s.samples[j] < block_start + block) ++j;
        s.max_per_block = std::max(s.max_per_block, j - i);
    }
    return s;
}

}  // namespace kv::tools
