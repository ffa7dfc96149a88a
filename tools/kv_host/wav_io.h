#pragma once
// Small WAV reader and writer for kv_host. The reader takes 16-, 24- and
// 32-bit integer PCM and 32-bit float (plain or WAVE_FORMAT_EXTENSIBLE);
// the writer streams 32-bit float or 16-bit PCM into a temporary file in the
// target's folder and renames it into place only when the file is complete,
// so a failed render never leaves a half-written WAV under the target name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace kv::tools {

struct WavData {
    uint32_t sample_rate = 0;
    uint16_t bits = 0;
    bool is_float = false;
    // One vector per channel, samples in -1..1.
    std::vector<std::vector<float>> channels;

    size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Parses a WAV file image; on failure returns false with the reason. A data
// chunk that claims more bytes than the file holds (a writer that streamed
// to a pipe) is read up to the last whole frame.
bool ParseWav(std::span<const uint8_t> bytes, WavData& out, std::string& error);
// Reads and parses a file; errors name the path.
bool ReadWav(const std::string& path, WavData& out, std::string& error);

enum class WavEncoding { Float32, Pcm16 };

// A target that exists and is not a regular file (a device such as
// /dev/null, a FIFO) is never renamed over: the finished file is written
// into it at Close.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, uint32_t sample_rate, uint16_t channels, WavEncoding encoding,
              std::string& error);
    // Appends frames from one buffer per channel. 16-bit output is rounded
    // and clipped; a NaN becomes 0.
    bool Write(const float* const* channels, size_t frames, std::string& error);
    // Completes the header and renames the file into place (or, for a
    // device or FIFO, writes it into the target).
    bool Close(std::string& error);
    // Removes the unfinished temporary file; a device or FIFO target gets
    // nothing.
    void Abandon();

    uint64_t FramesWritten() const { return m_frames; }

private:
    bool WriteHeader(std::string& error);
    // The finished temporary file into the device or FIFO target.
    bool CopyToTarget(std::string& error);

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_temp_path;
    bool m_streaming = false;  // the target is a device or FIFO: no rename
    int m_target_fd = -1;      // that target, open from Open to Close
    uint32_t m_sample_rate = 0;
    uint16_t m_channels = 0;
    WavEncoding m_encoding = WavEncoding::Float32;
    uint64_t m_frames = 0;
    std::vector<uint8_t> m_buffer;
};

}  // namespace kv::tools
