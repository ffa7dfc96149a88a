/*
 * Turns the MIDI events a plug-in sends into the bytes of a Standard MIDI File, and writes byte
 * vectors to disk. Add stamps each event with its absolute sample; FileBytes later sorts them and
 * converts samples to ticks through TickMap. The same tempo list feeds TickMap and the writer, so
 * the ticks match the tempos stored in the file. WriteFileBytes shares no state with the capture.
 */
#include "tools/kv_host/midi_capture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "modules/midi_files/smf_reader.h"
#include "modules/midi_files/smf_writer.h"
#include "platform/files/file_bytes.h"

namespace kv::tools {
namespace {

using u128 = unsigned __int128;

constexpr int kDefaultDivision = 960;
constexpr uint32_t kDefaultUsPerQuarter = 500000;  // 120 bpm

// The number of bytes of a system message by its status; 0 for the bytes
// that cannot stand alone in three (system exclusive start and end).
int SystemMessageLength(uint8_t status) {
    // The length includes the status byte, so FileBytes appends length - 1 data bytes.
    switch (status) {
        case 0xF0:
        case 0xF7: return 0;
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;  // F4..F6 and the real-time bytes F8..FF
    }
}

// Maps samples to ticks under a tempo map: the segment whose start is at or
// before the sample, then the ticks into it, rounded to the nearest.
class TickMap {
public:
    // tempo must be non-empty and in time order, starting at 0, and neither rate nor a tempo may
    // be 0, since TickAt divides by their product.
    TickMap(int division, std::vector<SmfTempo> tempo, uint32_t rate)
        : m_division(division), m_tempo(std::move(tempo)), m_rate(rate) {}

    uint64_t TickAt(int64_t sample) const {
        // A negative sample would become a huge number in the unsigned cast below.
        if (sample < 0) sample = 0;
        // Microseconds x division, times the rate (so it stays an integer).
        const u128 x = u128(uint64_t(sample)) * uint64_t(m_division) * 1000000u;
        size_t i = 0;
        while (i + 1 < m_tempo.size() && u128(m_tempo[i + 1].time.us_x_ppq) * m_rate <= x) ++i;
        const SmfTempo& t = m_tempo[i];
        const u128 into = x - u128(t.time.us_x_ppq) * m_rate;
        const u128 per_tick = u128(t.us_per_quarter) * m_rate;
        // Adding half a tick before dividing rounds to the nearest. At 48000 Hz, division 960 and
        // 500000 us a tick lasts 25 samples: sample 12 gives tick 0, sample 13 tick 1.
        return t.time.tick + uint64_t((into + per_tick / 2) / per_tick);
    }

private:
    int m_division;
    std::vector<SmfTempo> m_tempo;
    uint32_t m_rate;
};

// 0x0FFFFFFF is the largest number a four-byte variable-length quantity holds in a MIDI file;
// later ticks are held at it.
uint32_t TickField(uint64_t tick) { return uint32_t(std::min<uint64_t>(tick, 0x0FFFFFFF)); }

}  // namespace

void MidiCapture::Add(int64_t block_start, const std::vector<vst2::VstMidiEvent>& events) {
    for (const vst2::VstMidiEvent& e : events) {
        // A negative delta counts as the block's first sample.
        Event kept{block_start + std::max<int32_t>(e.deltaFrames, 0), {}};
        // The cast keeps a status such as 0x90 at 144 even if the source element is signed.
        for (int i = 0; i < 3; ++i) kept.data[i] = uint8_t(e.midiData[i]);
        m_events.push_back(kept);
    }
}

std::vector<uint8_t> MidiCapture::FileBytes(const SmfFile* timing, uint32_t sample_rate, int64_t end_sample,
                                            size_t& skipped) const {
    int division = kDefaultDivision;
    std::vector<SmfTempo> tempo;
    if (timing && !timing->TempoMap().empty()) {
        division = timing->Division();
        tempo = timing->TempoMap();
    } else {
        tempo.push_back(SmfTempo{SmfTime{0, 0}, kDefaultUsPerQuarter});
    }
    const TickMap map(division, tempo, sample_rate);

    SmfWriter writer(division);
    for (const SmfTempo& t : tempo) writer.Tempo(TickField(t.time.tick), t.us_per_quarter);

    // Events of one block come in the plug-in's order; blocks in time order.
    std::vector<const Event*> order;
    // Pointers are sorted because this method is const; they stay valid as m_events does not
    // change here.
    order.reserve(m_events.size());
    for (const Event& e : m_events) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](const Event* a, const Event* b) { return a->sample < b->sample; });

    skipped = 0;
    for (const Event* e : order) {
        const uint32_t tick = TickField(map.TickAt(e->sample));
        const uint8_t status = e->data[0];
        if (status < 0x80) {
            ++skipped;
        } else if (status < 0xF0) {
            const int kind = status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, so whatever
            // the plug-in left in the third is dropped.
            const int data2 = kind == 0xC0 || kind == 0xD0 ? 0 : e->data[2] & 0x7F;
            writer.Message(tick, status, e->data[1] & 0x7F, data2);
        } else if (const int length = SystemMessageLength(status); length > 0) {
            std::vector<uint8_t> bytes{status};
            for (int i = 1; i < length; ++i) bytes.push_back(e->data[i] & 0x7F);
            writer.Escaped(tick, bytes);
        } else {
            ++skipped;
        }
    }
    writer.EndAt(TickField(map.TickAt(end_sample)));
    return writer.Bytes();
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string temp;
    const int fd = kv::platform::CreateTempBeside(path, temp, error);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop resumes at done.
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error = path + ": write error: " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(w);
    }
    // The data is synced before the rename, so the final name is not given to unwritten contents.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = path + ": write error: " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return kv::platform::RenameIntoPlace(temp, path, error);
}

}  // namespace kv::tools
