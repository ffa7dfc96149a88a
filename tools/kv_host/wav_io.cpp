/*
 * Reads WAV images into float channels and writes float channels out as WAV. Parsing walks the
 * chunks, checks the format completely, and only then sizes and fills the result. Writing runs
 * Open, any number of Write calls, then Close: a placeholder header goes in first, interleaved
 * samples follow, and the header is rewritten once the frame count is known. The bytes collect in
 * a temporary file, which Close renames over a regular target or copies into a device or FIFO.
 * Until then Abandon can drop everything, and it also runs from Open, the failure paths and the
 * destructor.
 */
#include "tools/kv_host/wav_io.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/files/byte_order.h"
#include "platform/files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kv::tools {
namespace {

// Needed for the float samples, which are copied as raw memory in both directions; Put16 and Put32
// give the same bytes on any host.
static_assert(std::endian::native == std::endian::little, "WAV samples are written in host byte order");

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Shared by reader and writer. With 4-byte samples the largest frame is 256 x 4 = 1024 bytes, so
// the block alignment fits its 16-bit field.
constexpr uint16_t kMaxChannels = 256;
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

using platform::LoadLe16;
using platform::LoadLe32;

// Lowest byte first: 436 (0x1B4) is stored as B4 01 00 00.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Header of the files we write: RIFF, fmt (18 bytes for float with its
// fact chunk, 16 for PCM), data.
constexpr size_t kFloatHeader = 12 + 8 + 18 + 12 + 8;
// 44 bytes, against 58 for float. The length depends on the encoding alone, so the header can be
// rewritten without touching the samples behind it.
constexpr size_t kPcmHeader = 12 + 8 + 16 + 8;

}  // namespace

bool ParseWav(std::span<const uint8_t> bytes, WavData& out, std::string& error) {
    const uint8_t* d = bytes.data();
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        error = "not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    bool have_fmt = false;
    uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t data_len = 0;
    size_t pos = 12;
    // pos never passes size here (it starts at 12, and the loop breaks if it overshoots), so the
    // unsigned subtraction cannot wrap.
    while (size - pos >= 8) {
        uint32_t len = LoadLe32(d + pos + 4);
        const uint8_t* body = d + pos + 8;
        size_t left = size - pos - 8;
        // Tested before the general length check, because a data chunk may claim too much and is
        // cut to what is left; any other chunk that overruns is an error.
        if (std::memcmp(d + pos, "data", 4) == 0) {
            if (!have_fmt) {
                error = "data chunk before the fmt chunk";
                return false;
            }
            data = body;
            data_len = len > left ? left : len;
            break;
        }
        if (len > left) {
            error = "chunk length exceeds the file";
            return false;
        }
        if (std::memcmp(d + pos, "fmt ", 4) == 0) {
            if (len < 16) {
                error = "fmt chunk too short";
                return false;
            }
            format = LoadLe16(body);
            channels = LoadLe16(body + 2);
            rate = LoadLe32(body + 4);
            block_align = LoadLe16(body + 12);
            bits = LoadLe16(body + 14);
            if (format == kFormatExtensible) {
                // 40 bytes are the 16 basic ones, a 2-byte extension size and the 22-byte
                // extension; the reads below end exactly there.
                if (len < 40 || LoadLe16(body + 16) < 22) {
                    error = "extensible fmt chunk too short";
                    return false;
                }
                // A standard sub-format GUID is the format tag and a fixed
                // tail; any other names a format we do not read.
                format = std::memcmp(body + 26, kSubFormatTail, sizeof kSubFormatTail) == 0 &&
                                 LoadLe16(body + 18) <= bits
                             ? LoadLe16(body + 24)
                             : 0;
            }
            have_fmt = true;
        }
        // Odd chunks are followed by a pad byte: a length of 5 advances 8 + 5 + 1 = 14. If the
        // file ends without that pad, pos lands one past size, hence the break below.
        pos += 8 + size_t(len) + (len & 1);
        if (pos > size) break;
    }
    if (!have_fmt) {
        error = "no fmt chunk";
        return false;
    }
    if (!data) {
        error = "no data chunk";
        return false;
    }
    bool is_float = format == kFormatFloat;
    bool supported = (format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) || (is_float && bits == 32);
    if (!supported) {
        error = "unsupported sample format (format tag " + std::to_string(format) + ", " + std::to_string(bits) +
                " bits); use 16/24/32-bit PCM or 32-bit float";
        return false;
    }
    if (channels == 0 || channels > kMaxChannels) {
        error = "bad channel count " + std::to_string(channels);
        return false;
    }
    if (rate == 0) {
        error = "sample rate of 0";
        return false;
    }
    size_t bytes_per_sample = bits / 8;
    // With the checks above this also makes block_align nonzero, so it can divide data_len, and
    // equal to the bytes the sample loop consumes per frame, so p stays inside the chunk.
    if (block_align != channels * bytes_per_sample) {
        error = "block alignment " + std::to_string(block_align) + " does not match " + std::to_string(channels) +
                " channels of " + std::to_string(bits) + " bits";
        return false;
    }

    // Filled locally and moved out at the end, so a rejected file leaves the caller's data as it
    // was.
    WavData w;
    w.sample_rate = rate;
    w.bits = bits;
    w.is_float = is_float;
    // Rounds down to whole frames: 1003 bytes of 16-bit stereo (4 per frame) give 250 frames, and
    // the last 3 bytes are ignored.
    size_t frames = data_len / block_align;
    w.channels.assign(channels, std::vector<float>(frames));
    const uint8_t* p = data;
    for (size_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < channels; ++c, p += bytes_per_sample) {
            float v;
            if (is_float) {
                // Float samples are taken as stored, without clipping; memcpy because p need not
                // be aligned.
                std::memcpy(&v, p, 4);
            } else if (bits == 16) {
                v = float(int16_t(LoadLe16(p))) / 32768.0f;
            } else if (bits == 24) {
                // The three bytes go into the top of the word, so the shift back down extends the
                // sign: 00 00 80 becomes 0x80000000, then -8388608, which scales to -1.0.
                int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                v = float(s) / 8388608.0f;
            } else {
                v = float(double(int32_t(LoadLe32(p))) / 2147483648.0);
            }
            w.channels[c][f] = v;
        }
    }
    out = std::move(w);
    return true;
}

// Parse errors get the path put in front here, since ParseWav sees only bytes.
bool ReadWav(const std::string& path, WavData& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileBytes(path, SIZE_MAX, "WAV file", bytes, error)) return false;
    std::string e;
    if (!ParseWav(bytes, out, e)) {
        error = path + ": " + e;
        return false;
    }
    return true;
}

// A writer destroyed without Close discards its output.
WavWriter::~WavWriter() { Abandon(); }

// Can be called repeatedly, as both handles are reset. The target is closed before the m_file test
// because Open may fail with the target open and no temporary file yet. The unlink is skipped when
// streaming: m_temp_path may then still hold a name from an earlier Open.
void WavWriter::Abandon() {
    if (m_target_fd >= 0) {
        ::close(m_target_fd);
        m_target_fd = -1;
    }
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    if (!m_streaming) ::unlink(m_temp_path.c_str());
}

bool WavWriter::Open(const std::string& path, uint32_t sample_rate, uint16_t channels, WavEncoding encoding,
                     std::string& error) {
    Abandon();
    if (channels == 0 || channels > kMaxChannels) {
        error = "cannot write a WAV file with " + std::to_string(channels) + " channels";
        return false;
    }
    m_path = path;
    struct stat target {};
    // A path that does not exist fails stat and takes the regular-file route.
    m_streaming = ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode);
    if (m_streaming) {
        // A device or a FIFO is written in place: a rename would replace it
        // with a regular file. The WAV is put together in an anonymous
        // temporary file (its header needs the length) and copied over at
        // Close. Opening a FIFO waits here for its reader.
        if (S_ISDIR(target.st_mode)) {
            error = path + ": is a folder";
            return false;
        }
        // O_NOCTTY keeps a terminal given as target from becoming the controlling terminal.
        m_target_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_target_fd < 0) {
            error = path + ": cannot open: " + std::strerror(errno);
            return false;
        }
        // tmpfile opens for reading as well as writing, which CopyToTarget relies on, and the file
        // disappears when closed.
        m_file = std::tmpfile();
        if (!m_file) {
            error = path + ": cannot create a temporary file: " + std::strerror(errno);
            Abandon();
            return false;
        }
    } else {
        const int fd = platform::CreateTempBeside(path, m_temp_path, error);
        if (fd < 0) return false;
        m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            // The message is built before close and unlink, which could change errno. The
            // descriptor is closed by hand because no FILE took it over.
            error = path + ": cannot create: " + std::strerror(errno);
            ::close(fd);
            ::unlink(m_temp_path.c_str());
            return false;
        }
    }
    m_sample_rate = sample_rate;
    m_channels = channels;
    m_encoding = encoding;
    m_frames = 0;
    // With zero frames this is a placeholder; it leaves the position where the first sample
    // belongs.
    if (!WriteHeader(error)) {
        Abandon();
        return false;
    }
    return true;
}

// Runs in Open and again in Close. Write has kept the sizes within 32 bits before the second call.
bool WavWriter::WriteHeader(std::string& error) {
    const bool is_float = m_encoding == WavEncoding::Float32;
    const uint16_t bytes_per_sample = is_float ? 4 : 2;
    const uint16_t block_align = uint16_t(m_channels * bytes_per_sample);
    const uint64_t data_bytes = m_frames * block_align;
    const size_t header = is_float ? kFloatHeader : kPcmHeader;
    uint8_t h[kFloatHeader] = {};
    uint8_t* p = h;
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 frames of 16-bit stereo are 400 data
    // bytes, so 44 - 8 + 400 = 436.
    Put32(p + 4, uint32_t(header - 8 + data_bytes + (data_bytes & 1)));
    std::memcpy(p + 8, "WAVE", 4);
    p += 12;
    std::memcpy(p, "fmt ", 4);
    Put32(p + 4, is_float ? 18 : 16);
    Put16(p + 8, is_float ? kFormatFloat : kFormatPcm);
    Put16(p + 10, m_channels);
    Put32(p + 12, m_sample_rate);
    Put32(p + 16, m_sample_rate * block_align);
    Put16(p + 20, block_align);
    Put16(p + 22, uint16_t(bytes_per_sample * 8));
    p += is_float ? 26 : 24;  // a float fmt chunk carries a zero extension size
    if (is_float) {
        std::memcpy(p, "fact", 4);
        Put32(p + 4, 4);
        Put32(p + 8, uint32_t(m_frames));
        p += 12;
    }
    std::memcpy(p, "data", 4);
    Put32(p + 4, uint32_t(data_bytes));
    if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, header, m_file) != header) {
        error = m_path + ": write error: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Encodes the whole block into m_buffer, interleaved, and writes it in one go. m_frames grows only
// after that succeeds, and zero frames succeed without writing.
bool WavWriter::Write(const float* const* channels, size_t frames, std::string& error) {
    if (!m_file) {
        error = "WAV writer is not open";
        return false;
    }
    const bool is_float = m_encoding == WavEncoding::Float32;
    const size_t bytes_per_sample = is_float ? 4 : 2;
    const size_t header = is_float ? kFloatHeader : kPcmHeader;
    const uint64_t new_bytes = (m_frames + frames) * m_channels * bytes_per_sample;
    // Checked before anything is written. The + 1 leaves room for a pad byte.
    if (header - 8 + new_bytes + 1 > 0xFFFFFFFFull) {
        error = m_path + ": output exceeds the 4 GiB limit of WAV files";
        return false;
    }
    m_buffer.resize(frames * m_channels * bytes_per_sample);
    uint8_t* p = m_buffer.data();
    for (size_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < m_channels; ++c) {
            float v = channels[c][f];
            if (is_float) {
                std::memcpy(p, &v, 4);
                p += 4;
            } else {
                // NaN is tested first because fmax would turn it into -1, a full-scale click. 0.5
                // gives 16383.5, which rounds to 16384 in the default mode; -1 gives -32767, so
                // -32768 is never written.
                float s = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, -1.0f), 1.0f);
                Put16(p, uint16_t(int16_t(std::lrint(s * 32767.0f))));
                p += 2;
            }
        }
    }
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
        error = m_path + ": write error: " + std::strerror(errno);
        return false;
    }
    m_frames += frames;
    return true;
}

bool WavWriter::Close(std::string& error) {
    if (!m_file) {
        error = "WAV writer is not open";
        return false;
    }
    const size_t bytes_per_sample = m_encoding == WavEncoding::Float32 ? 4 : 2;
    bool ok = true;
    // Has to precede WriteHeader, which moves the file position from the end of the samples to the
    // start.
    if ((m_frames * m_channels * bytes_per_sample) & 1) {  // chunks are padded to an even size
        ok = std::fputc(0, m_file) != EOF;
        if (!ok) error = m_path + ": write error: " + std::strerror(errno);
    }
    if (ok) ok = WriteHeader(error);
    // fsync sees only what has left the stdio buffer, so the flush comes first.
    if (ok && std::fflush(m_file) != 0) {
        error = m_path + ": write error: " + std::strerror(errno);
        ok = false;
    }
    // Puts the contents on disk before the rename, so a crash should not leave the target name on
    // an incomplete file.
    if (ok && !m_streaming && ::fsync(::fileno(m_file)) != 0) {
        error = m_path + ": write error: " + std::strerror(errno);
        ok = false;
    }
    // The target receives its first byte only here, after every earlier step has succeeded.
    if (ok && m_streaming) ok = CopyToTarget(error);
    if (!ok) {
        Abandon();
        return false;
    }
    if (m_streaming) {
        std::fclose(m_file);
        m_file = nullptr;
        // Checked because some write errors surface only at close; the descriptor is cleared
        // either way so that Abandon does not close it twice.
        const int rc = ::close(m_target_fd);
        m_target_fd = -1;
        if (rc != 0) {
            error = m_path + ": write error: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    int rc = std::fclose(m_file);
    // With m_file cleared Abandon no longer removes the temporary file, so a failed fclose unlinks
    // it below.
    m_file = nullptr;
    if (rc != 0) {
        error = m_path + ": write error: " + std::strerror(errno);
        ::unlink(m_temp_path.c_str());
        return false;
    }
    return platform::RenameIntoPlace(m_temp_path, m_path, error);
}

bool WavWriter::CopyToTarget(std::string& error) {
    // Besides rewinding, a seek is what C requires between writing a stream and reading it.
    if (std::fseek(m_file, 0, SEEK_SET) != 0) {
        error = m_path + ": write error: " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> chunk(size_t(1) << 16);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), m_file);
        // Zero means end of file or a read error; ferror after the loop tells them apart.
        if (got == 0) break;
        for (size_t done = 0; done < got;) {
            // A pipe or device may take only part of the chunk, so done tracks what went through.
            // An interrupted call is retried, and a return of 0, which sets no errno, is reported
            // as EIO.
            const ssize_t n = ::write(m_target_fd, chunk.data() + done, got - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = m_path + ": write error: " + std::strerror(n < 0 ? errno : EIO);
                return false;
            }
            done += size_t(n);
        }
    }
    if (std::ferror(m_file)) {
        error = m_path + ": read error in the temporary file";
        return false;
    }
    return true;
}

}  // namespace kv::tools
