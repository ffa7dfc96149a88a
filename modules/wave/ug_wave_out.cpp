/*
 * Records the incoming audio into a WAV file of a set length. Open creates the file with a
 * placeholder header, picks the Write variant for the channel count and sample format, and queues
 * the engine stop. Write converts and stages the samples and counts them in m_frames_written, from
 * which WriteHeader later builds the real header before closing the file. Write errors end in
 * ReportFailure, which asks the engine to stop.
 */
#include "modules/wave/ug_wave_out.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "platform/clock/clock.h"
#include "platform/sound/play_wav_file.h"

namespace kv {
namespace {

// Stores the lowest byte first whatever the host's byte order: 0x1234 in two bytes becomes 0x34,
// 0x12.
void PutWavLe(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The header's sizes must be right whatever the host does: the unit stays
// listed so its writers see every span.
ug_wave_out::ug_wave_out() { m_flags |= UGF_NO_PROPAGATE; }

// Completes a recording that Close did not reach; with no file open, WriteHeader returns at once.
ug_wave_out::~ug_wave_out() { WriteHeader(); }

void ug_wave_out::ListInterface(std::vector<InterfaceObject>& pins) { ListPins(pins, false); }

void ug_wave_out::ListPins(std::vector<InterfaceObject>& pins, bool recorder) {
    pins.emplace_back(nullptr, "Left (Mono)", DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, "", &m_left);
    pins.emplace_back(nullptr, "Right", DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, "", &m_right);
    pins.emplace_back(&m_file_name, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", IOF_FILENAME,
                      "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.");
    auto format = [&] {
        pins.emplace_back(&m_format, "Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0,
                          "Sets the file format when recording to disk");
    };
    // The recorder has "Format" where the other unit has "Mode", so PN_MODE_OR_FORMAT is the right
    // index for both. Without a "Mode" pin the recorder's m_mode stays MODE_FILE.
    if (recorder)
        format();
    else
        pins.emplace_back(&m_mode, "Mode", DR_IN, DT_ENUM, "1", "File,Speaker,No Audio", 0,
                          "'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device");
    pins.emplace_back(&m_sample_time, "Sample Time", DR_PARAMETER, DT_DOUBLE, "4", "", 0,
                      "Sets length of WAV file, in seconds");
    pins.emplace_back(&m_play_wavefile, "Play Wavefile", DR_PARAMETER, DT_BOOL, "1", "", 0,
                      "Plays sound once it is written to file (only applies to 'File' mode)");
    pins.emplace_back(&m_report_stats, "Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "After writing to File, shows efficiency statistics");
    if (!recorder) format();
}

void ug_wave_out::Open() {
    ug_base::Open();
    m_frames_written = 0;
    m_size_reported = false;
    m_stats_due = false;
    // An unconnected "Right" makes a mono file. The choice holds until the next Open, as both the
    // header and the Write variant depend on it.
    m_channels = GetPlug(PN_RIGHT)->HasRealSource() ? 2 : 1;
    SET_PROCESS(&ug_base::ProcessNothing);
    if (m_mode == MODE_SPEAKER) {
        m_channels = 2;
        return;
    }
    if (m_mode != MODE_FILE && m_mode != MODE_NO_AUDIO) return;
    if (m_mode == MODE_FILE) {
        m_bits = m_format == 1 ? 32 : 16;
        if (!m_master->ResolveAndOpenFile(m_file, m_file_name, "wav")) {
            // A refused name says why; a file that merely failed to open says so.
            Message(m_file.Refusal().empty() ? "File open error : " + m_file.Path() : m_file.Refusal());
            m_master->RequestStop();
            return;
        }
        uint8_t placeholder[kHeaderBytes];
        // Takes up the first 44 bytes so that the samples land behind them; WriteHeader overwrites
        // them once the sizes are known.
        MakeHeader(0, m_channels, m_bits, 0, placeholder);
        if (!m_file.WriteNow(placeholder, sizeof placeholder)) ReportFailure();
        if (m_bits == 16)
            m_channels == 1 ? SET_PROCESS((&ug_wave_out::Write<1, false>)) : SET_PROCESS((&ug_wave_out::Write<2, false>));
        else
            m_channels == 1 ? SET_PROCESS((&ug_wave_out::Write<1, true>)) : SET_PROCESS((&ug_wave_out::Write<2, true>));
    }
    m_start_ms = platform::MillisecondClock();
    m_stats_due = true;
    // A time that is not a finite number >= 0 records nothing.
    const double seconds = std::isfinite(m_sample_time) && m_sample_time > 0.0 ? m_sample_time : 0.0;
    const double frames = std::trunc(double(SampleRate()) * seconds);
    m_length_frames = frames < 4294967295.0 ? static_cast<uint64_t>(frames) : 4294967295u;
    // At 48000 Hz and 4 seconds the length is 192000 frames and the stop is due at m_clock +
    // 191999, the last frame. A length of 0 stops at m_clock itself. "No Audio" also gets here,
    // with ProcessNothing still installed.
    const uint32_t stop_at = m_clock + static_cast<uint32_t>(m_length_frames > 0 ? m_length_frames - 1 : 0);
    QueueFunctionCall(stop_at, static_cast<ug_func>(&ug_wave_out::StopEngine));
}

void ug_wave_out::StopEngine() { m_master->RequestStop(); }

int16_t ug_wave_out::To16Bit(float x) {
    float v = x;
    if (!(v > -0.999f)) v = -0.999f;  // NaN too
    if (v > 0.999f) v = 0.999f;
    // The limits keep the product inside 16 bits: 0.5 gives 16384, and 1.0 is cut to 0.999 and
    // gives 32735.
    return static_cast<int16_t>(std::nearbyint(v * 32768.0f));
}

template <int Channels, bool Float>
void ug_wave_out::Write(int start, int count) {
    constexpr size_t kFrameBytes = Channels * (Float ? 4 : 2);
    // Bytes are written later on another thread, so an error may first show here, blocks after the
    // Write call that staged them.
    if (m_frames_written >= m_length_frames || m_file.Failed()) {
        if (m_file.Failed()) ReportFailure();
        return;
    }
    uint64_t frames = static_cast<uint64_t>(count);
    // Cuts the last block to length: with 191980 of 192000 frames written, a block of 64 adds 20.
    // The file's length therefore does not depend on how soon the engine stops.
    if (frames > m_length_frames - m_frames_written) frames = m_length_frames - m_frames_written;
    // Whole frames that still fit under kMaxDataBytes. The frames written never exceed that limit,
    // so the subtraction cannot wrap.
    const uint64_t room = (kMaxDataBytes - m_frames_written * kFrameBytes) / kFrameBytes;
    if (frames > room) {
        frames = room;
        if (!m_size_reported) {
            m_size_reported = true;
            Message("The WAV file is full (4 GiB): recording stops");
        }
    }
    uint8_t bytes[256 * kFrameBytes];
    uint64_t done = 0;
    while (done < frames) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(frames - done, 256));
        for (size_t i = 0; i < n; ++i) {
            const int at = start + static_cast<int>(done + i);
            const float samples[2] = {m_left[at], Channels == 2 ? m_right[at] : 0.0f};
            for (int c = 0; c < Channels; ++c) {
                if (Float) {
                    // Floats are stored bit for bit, with no limiting, so values beyond 1.0 and
                    // NaN reach the file.
                    std::memcpy(bytes + i * kFrameBytes + size_t(c) * 4, &samples[c], 4);
                } else {
                    const int16_t s = To16Bit(samples[c]);
                    std::memcpy(bytes + i * kFrameBytes + size_t(c) * 2, &s, 2);
                }
            }
        }
        if (!m_file.Write(bytes, n * kFrameBytes)) {
            ReportFailure();
            return;
        }
        done += n;
    }
    // Reached only when the whole span was staged; the header's sizes are derived from this count.
    m_frames_written += frames;
}

// Write comes here at each block after a failure, so TakeFailureToReport decides whether the
// message and the stop request go out.
void ug_wave_out::ReportFailure() {
    if (!m_file.TakeFailureToReport()) return;
    Message("Error writing file");
    if (m_master) m_master->RequestStop();
}

// For 192000 stereo 16-bit frames at 48000 Hz, data is 768000, the RIFF size 768036, the byte rate
// 192000 and the frame size 4. The 36 is the header without its first 8 bytes; kMaxDataBytes
// leaves room for it in 32 bits.
void ug_wave_out::MakeHeader(uint32_t rate, int channels, int bits, uint64_t frames, uint8_t (&h)[kHeaderBytes]) {
    const uint32_t data = static_cast<uint32_t>(frames * uint64_t(bits / 8) * uint64_t(channels));
    std::memcpy(h, "RIFF", 4);
    PutWavLe(h + 4, data + 36, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutWavLe(h + 16, 16, 4);
    // Format tag 3 means IEEE float, 1 integer PCM.
    PutWavLe(h + 20, bits == 32 ? 3 : 1, 2);
    PutWavLe(h + 22, uint32_t(channels), 2);
    PutWavLe(h + 24, rate, 4);
    PutWavLe(h + 28, uint32_t(bits) * uint32_t(channels) * rate / 8, 4);
    PutWavLe(h + 32, uint32_t(bits / 8 * channels), 2);
    PutWavLe(h + 34, uint32_t(bits), 2);
    std::memcpy(h + 36, "data", 4);
    PutWavLe(h + 40, data, 4);
}

void ug_wave_out::WriteHeader() {
    if (!m_file.IsOpen()) return;
    uint8_t header[kHeaderBytes];
    MakeHeader(static_cast<uint32_t>(SampleRate()), m_channels, m_bits, m_frames_written, header);
    const bool finished = m_file.FinishAt(0, header, sizeof header);
    const std::string path = m_file.Path();
    // The recording takes the file's place here, or is dropped whole.
    m_file.Close();
    // Failure is checked again after Close, since closing can fail too; the player gets the path
    // only when all of it succeeded.
    const bool ok = finished && !m_file.Failed();
    if (!ok && m_file.TakeFailureToReport()) {
        Message(m_file.Refusal().empty() ? "Error writing file header" : m_file.Refusal());
        if (m_master) m_master->RequestStop();
    }
    if (ok && m_play_wavefile) platform::PlayWavFileAsync(path);
}

// 4 seconds of sound in 0.5 real seconds read as 800.00%.
std::string ug_wave_out::StatsText(double sound_seconds, double real_seconds) {
    char text[160];
    const double efficiency = real_seconds > 0.0 ? sound_seconds / real_seconds * 100.0 : 0.0;
    std::snprintf(text, sizeof text, "%.1f seconds of sound rendered in %.2f s.  Efficiency = %.2f%%\n",
                  sound_seconds, real_seconds, efficiency);
    return text;
}

// Counts from the engine clock, not from the frames written, so it also works in "No Audio".
double ug_wave_out::GetElapsedSeconds() {
    const float rate = SampleRate();
    return rate > 0.0f ? double(m_clock) / double(rate) : 0.0;
}

void ug_wave_out::Close() {
    // The header comes before the statistics, so the real time includes finishing the file.
    WriteHeader();
    if (m_report_stats && m_stats_due) {
        // Real (monotonic) time: CPU time would not show how the host kept up.
        const double real_seconds = double(platform::MillisecondClock() - m_start_ms) * 0.001;
        Message(StatsText(GetElapsedSeconds(), real_seconds));
    }
    // Open sets this once a run has really begun. Clearing it keeps a second Close, or one after a
    // failed Open, from reporting.
    m_stats_due = false;
    ug_base::Close();
}

void ug_wave_out::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    // State changes in the first samples after the start are not edits by the user and need no
    // message.
    if (m_clock <= 5) return;
    const int index = connection->m_target ? connection->m_target->GetIndex() : -1;
    if (index == PN_FILE_NAME || index == PN_MODE_OR_FORMAT) Message("For change to take effect, Restart sound");
}

}  // namespace kv
