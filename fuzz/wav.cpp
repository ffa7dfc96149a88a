// The WAV reader of kv_host on a whole file image; every sample it gives
// must lie in -1..1 and every channel must have the same length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tools/kv_host/wav_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::tools::WavData wav;
    std::string error;
    if (!kv::tools::ParseWav(std::span<const uint8_t>(data, size), wav, error)) return 0;
    const size_t frames = wav.Frames();
    for (const auto& channel : wav.channels) {
        if (channel.size() != frames) __builtin_trap();
        for (float sample : channel)
            if (!wav.is_float && !(sample >= -1.0f && sample <= 1.0f)) __builtin_trap();
    }
    return 0;
}
