#include "modules/wave/wav_file.h"

#include <algorithm>
#include <cstring>

#include "base/riff_file.h"

namespace kv {
namespace {

uint32_t WavLe16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t WavLe32(const std::vector<uint8_t>& b, size_t at) { return WavLe16(b, at) | WavLe16(b, at + 2) << 16; }

constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID of an extensible header: the format tag in its first
// two bytes, then these 14 bytes for every standard format.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The format tag an extensible "fmt " chunk stands for: its sub-format's
// tag when the GUID is a standard one and the valid bits fit the
// container; 0 otherwise (never a tag the players take). -1 when the
// extension is too short to hold a sub-format.
int ExtensibleFormatTag(const std::vector<uint8_t>& format) {
    if (format.size() < 40 || WavLe16(format, 16) < 22) return -1;
    if (std::memcmp(format.data() + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) return 0;
    if (WavLe16(format, 18) > WavLe16(format, 14)) return 0;
    return static_cast<int>(WavLe16(format, 24));
}

}  // namespace

WavRead ReadWavFile(std::istream& in, WavFile& wav) {
    wav = WavFile{};
    CRiffFile riff;
    std::vector<uint8_t> format;
    std::vector<uint8_t> loop_info;
    int32_t format_words = 0;
    int32_t data_bytes = -1;
    int64_t data_offset = -1;
    int32_t loop_bytes = 0;
    riff.AddMatch(riff_match("Format", "WAVE", "fmt ", &format, &format_words, 2));
    riff.AddMatch(riff_match("Data", "WAVE", "data", nullptr, &data_bytes, 1, &data_offset));
    riff.AddMatch(riff_match("LoopInfo", "WAVE", "smpl", &loop_info, &loop_bytes, 1));
    uint32_t form = 0;
    if (riff.OpenStream(in, form) != 0) return WavRead::kNotRiff;
    // A damaged file keeps what was found before the damage; the sizes used
    // below are clamped to what the file holds.
    riff.ReadChunks();
    if (form != FourCC("WAVE") || format.size() < 16 || data_offset <= 0) return WavRead::kNotWave;
    wav.format_tag = static_cast<uint16_t>(WavLe16(format, 0));
    wav.channels = static_cast<uint16_t>(WavLe16(format, 2));
    wav.sample_rate = WavLe32(format, 4);
    wav.bits = static_cast<uint16_t>(WavLe16(format, 14));
    // Writers use the extensible header for wide and multichannel files:
    // it is read as the plain format it names.
    if (wav.format_tag == kFormatExtensible) {
        const int tag = ExtensibleFormatTag(format);
        if (tag < 0) return WavRead::kNotWave;
        wav.format_tag = static_cast<uint16_t>(tag);
    }
    // No channels or no rate pass the format checks but can't be played.
    if (wav.channels == 0 || wav.sample_rate == 0) return WavRead::kNotWave;
    if (wav.channels > 2) return WavRead::kMultichannel;
    if (wav.format_tag == 1 && wav.bits != 8 && wav.bits != 16) return WavRead::kNot16Bit;
    if (wav.format_tag != 1 && wav.format_tag != 3) return WavRead::kNotPcmOrFloat;
    // A float file must hold 32-bit floats: any other width reads wrongly.
    if (wav.format_tag == 3 && wav.bits != 32) return WavRead::kNot16Bit;
    if (data_bytes < 0) return WavRead::kTooLarge;

    // Whole frames of what the file holds.
    const uint64_t frame = wav.FrameBytes();
    in.clear();
    in.seekg(0, std::ios::end);
    const int64_t file_length = in.tellg();
    int64_t length = data_bytes;
    if (file_length >= 0 && data_offset + length > file_length) length = std::max<int64_t>(0, file_length - data_offset);
    length -= length % static_cast<int64_t>(frame);
    if (static_cast<uint64_t>(length) > kMaxWavDataBytes) return WavRead::kTooLarge;
    wav.data.resize(static_cast<size_t>(length));
    in.clear();
    in.seekg(data_offset);
    if (length > 0 && !in.read(reinterpret_cast<char*>(wav.data.data()), length)) {
        // Keep the whole frames that could be read.
        const int64_t got = std::max<int64_t>(0, static_cast<int64_t>(in.gcount()));
        wav.data.resize(static_cast<size_t>(got - got % static_cast<int64_t>(frame)));
    }

    // The first sustain loop: a 36-byte header and at least one 24-byte
    // record, start < end within the data; in frames, products in 64 bits.
    wav.loop_start = 0;
    wav.loop_end = static_cast<int64_t>(wav.data.size()) + 20;
    if (loop_info.size() >= 60 && WavLe32(loop_info, 28) >= 1) {
        const int64_t start = static_cast<int64_t>(WavLe32(loop_info, 44)) * static_cast<int64_t>(frame);
        const int64_t end = static_cast<int64_t>(WavLe32(loop_info, 48)) * static_cast<int64_t>(frame);
        if (start < end && end < static_cast<int64_t>(wav.data.size())) {
            wav.loop_start = start;
            wav.loop_end = end;
        }
    }
    return WavRead::kOk;
}

std::string WavRefusalText(WavRead result, const std::string& name) {
    switch (result) {
        case WavRead::kOk: return "";
        case WavRead::kNotRiff:
            return "Can't open: " + name +
                   ". Check: filename is correct, check it's a WAVE file, check your directory settings "
                   "(Audio/Preferences)";
        case WavRead::kNotWave: return "This is not a valid WAVE file format";
        case WavRead::kMultichannel: return "Multichannel WAVE file format is not supported";
        case WavRead::kNot16Bit:
            return "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
        case WavRead::kNotPcmOrFloat: return "This WAVE file format is not supported.  Convert it to PCM or Float.";
        case WavRead::kTooLarge: return name + ": the sample data is larger than 2 GiB";
    }
    return "";
}

}  // namespace kv
