#pragma once
// The WAV file reader of the players: the RIFF chunks ("fmt ", "data",
// "smpl") found with CRiffFile, the format checked against what the
// players can play, and the sample data read whole into memory, so that
// playback never touches a file. Files are outside input: every size is
// checked against what the file holds before it is used.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kv {

struct WavFile {
    uint16_t format_tag = 0;     // 1 PCM, 3 IEEE float
    uint16_t channels = 0;       // 1 or 2
    uint32_t sample_rate = 0;
    uint16_t bits = 0;           // 8 or 16 (PCM), 32 (float)
    std::vector<uint8_t> data;   // the sample bytes, whole frames only
    // The sustain loop in bytes from the data start; loop_end beyond the
    // data when the file has none.
    int64_t loop_start = 0;
    int64_t loop_end = 0;

    uint32_t BytesPerSample() const { return bits / 8u; }
    uint32_t FrameBytes() const { return BytesPerSample() * channels; }
};

enum class WavRead {
    kOk,
    kNotRiff,         // "Can't open: ..."
    kNotWave,         // "This is not a valid WAVE file format"
    kMultichannel,    // "Multichannel WAVE file format is not supported"
    kNot16Bit,        // "... Convert it to 16 bit uncompressed mono or stereo."
    kNotPcmOrFloat,   // "... Convert it to PCM or Float."
    kTooLarge,        // more data than the players take (kMaxDataBytes)
};

// Any thread but the audio thread: reads the stream (from its start) into
// wav. On a refusal wav holds no data.
WavRead ReadWavFile(std::istream& in, WavFile& wav);

// The most sample bytes a player loads (so a damaged size never asks for
// more memory than a real file would need).
inline constexpr uint64_t kMaxWavDataBytes = uint64_t(1) << 31;

// The refusal texts, as the players show them after the module name.
std::string WavRefusalText(WavRead result, const std::string& name);

}  // namespace kv
