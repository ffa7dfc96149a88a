// Standard MIDI Files: the one reader that kv_host and the MIDI Player share,
// on a whole file image (quarter-note and SMPTE divisions), then every query
// the players make of a parsed file, at each event's time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "modules/midi_files/smf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::SmfFile file;
    std::string error;
    const std::span<const uint8_t> bytes(data, size);
    const bool has_header = kv::SmfReader::HasHeaderChunk(bytes);
    if (!kv::SmfReader::Parse(bytes, file, error)) return 0;
    if (!has_header) __builtin_trap();  // parsed without a header chunk
    uint64_t sum = static_cast<uint64_t>(file.Division()) + file.SmpteUsPerQuarter() + file.SkippedChunks();
    for (const kv::SmfMessage& message : file.Messages()) {
        sum += static_cast<uint64_t>(file.SampleAt(message.time, 48000));
        sum += file.TempoAtTick(message.time.tick);
        sum += file.TimeAtTick(message.time.tick).us_x_ppq;
    }
    for (const kv::SmfMeta& meta : file.Metas()) sum += meta.data.size();
    sum += static_cast<uint64_t>(file.SampleAt(file.End(), 44100));
    sum += static_cast<uint64_t>(file.Seconds(file.End()));
    volatile uint64_t keep = sum;
    (void)keep;
    return 0;
}
