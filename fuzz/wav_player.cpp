// The WAV reader of the players on a whole file image: a file it accepts
// has 1 or 2 channels, a playable format, whole frames of data and a loop
// inside the data (or none).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "modules/wave/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    kv::WavFile wav;
    if (kv::ReadWavFile(in, wav) != kv::WavRead::kOk) {
        if (!wav.data.empty()) __builtin_trap();
        return 0;
    }
    if (wav.channels < 1 || wav.channels > 2 || wav.sample_rate == 0) __builtin_trap();
    if (!(wav.bits == 8 || wav.bits == 16 || wav.bits == 32)) __builtin_trap();
    if (wav.data.size() % wav.FrameBytes() != 0) __builtin_trap();
    const int64_t length = static_cast<int64_t>(wav.data.size());
    const bool has_loop = wav.loop_end < length;
    if (has_loop && !(wav.loop_start >= 0 && wav.loop_start < wav.loop_end)) __builtin_trap();
    return 0;
}
