/*
 * Turns a Standard MIDI File image into time-ordered messages and metas with exact integer times.
 * Parse checks the header, then walks the chunks and hands each MTrk body to ParseTrack, which
 * decodes it through a bounded Cursor. The tracks are then joined and sorted by tick, the tempo
 * map is built from the sorted metas, and only then can TimeAtTick fill in each event's time.
 * Every stage works on local data, so the caller's SmfFile is replaced only once all of them have
 * succeeded.
 */
#include "modules/midi_files/smf_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files/byte_order.h"
#include "platform/files/file_bytes.h"

namespace kv {
namespace {

// Absolute ticks stay below 2^32, so ticks x tempo (below 2^24) fits in 64 bits.
constexpr uint64_t kMaxTick = 0xFFFFFFFFull;

// Text beyond 255 characters is cut off. The arguments go to a C variadic call, so each one's type
// must match its format specifier, such as %zu for a size_t.
std::string Fmt(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// A bounded cursor over the file image: every read is checked against the
// end, and a failed read leaves the reason for the caller's message.
class Cursor {
public:
    // Base is the file position of the body's first byte; it serves only to report offsets within
    // the whole file.
    Cursor(const uint8_t* data, size_t size, size_t base) : m_data(data), m_size(size), m_base(base) {}

    // m_pos never passes m_size, so this subtraction cannot wrap.
    size_t Left() const { return m_size - m_pos; }
    size_t FileOffset() const { return m_base + m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }

    bool Byte(uint8_t& b) {
        if (m_pos >= m_size) return false;
        b = m_data[m_pos++];
        return true;
    }
    bool Peek(uint8_t& b) const {
        if (m_pos >= m_size) return false;
        b = m_data[m_pos];
        return true;
    }
    // A failed skip leaves the position alone, so Left still gives the true remainder for an error
    // text.
    bool Skip(size_t n) {
        if (n > Left()) return false;
        m_pos += n;
        return true;
    }
    const uint8_t* Here() const { return m_data + m_pos; }

    // Variable-length quantity: at most four bytes (28 bits).
    // Returns 0 on success, 1 when the data ends, 2 when it is too long.
    int Vlq(uint32_t& value) {
        // Each byte adds seven low bits, and a clear high bit ends the number: 0x81 0x48 gives (1
        // << 7) | 0x48 = 200.
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(b)) return 1;
            value = (value << 7) | (b & 0x7Fu);
            if (!(b & 0x80)) return 0;
        }
        return 2;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_base;
    size_t m_pos = 0;
};

using platform::LoadBe16;
using platform::LoadBe32;

// One track's events, kept apart until every track has parsed. Only the ticks are filled in here,
// as microseconds depend on tempo events that may sit in another track.
struct TrackData {
    std::vector<SmfMessage> messages;
    std::vector<SmfMeta> metas;
    uint64_t end_tick = 0;
    size_t sysex = 0;
};

// Decodes one MTrk chunk's body. Returns an empty text on success.
std::string ParseTrack(Cursor c, uint16_t track, TrackData& out) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!c.AtEnd()) {
        size_t event_offset = c.FileOffset();
        uint32_t delta;
        int vr = c.Vlq(delta);
        if (vr == 1) return Fmt("track %u: data ends inside a delta time at byte %zu", track, event_offset);
        if (vr == 2) return Fmt("track %u: delta time longer than four bytes at byte %zu", track, event_offset);
        // Delta times count from the previous event, so they are summed. The sum cannot wrap: tick
        // was at most kMaxTick before a delta of at most 28 bits was added.
        tick += delta;
        if (tick > kMaxTick) return Fmt("track %u: event time beyond 2^32 ticks at byte %zu", track, event_offset);

        size_t status_offset = c.FileOffset();
        uint8_t status;
        // The status is only peeked at, because under running status this byte is already the
        // first data byte and must stay for the loop below.
        if (!c.Peek(status)) return Fmt("track %u: data ends after a delta time at byte %zu", track, status_offset);
        if (status & 0x80) {
            c.Skip(1);
        } else {
            if (!running)
                return Fmt("track %u: data byte 0x%02X without a status byte at byte %zu", track, status,
                              status_offset);
            status = running;
        }

        if (status < 0xF0) {
            // Only channel messages set the running status; meta and system exclusive events clear
            // it, so a data byte straight after one of those is an error.
            running = status;
            uint8_t kind = status & 0xF0;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            uint8_t d[2] = {0, 0};
            for (int i = 0; i < count; ++i) {
                size_t at = c.FileOffset();
                if (!c.Byte(d[i])) return Fmt("track %u: data ends inside a channel message at byte %zu", track, at);
                if (d[i] & 0x80)
                    return Fmt("track %u: status byte 0x%02X where a data byte belongs at byte %zu", track, d[i],
                                  at);
            }
            SmfMessage m;
            m.time.tick = tick;
            m.track = track;
            m.status = status;
            m.data1 = d[0];
            m.data2 = d[1];
            m.size = uint8_t(count + 1);
            out.messages.push_back(m);
        } else if (status == 0xFF) {
            running = 0;
            uint8_t type;
            if (!c.Byte(type)) return Fmt("track %u: data ends inside a meta event at byte %zu", track, status_offset);
            uint32_t len;
            if (c.Vlq(len) != 0)
                return Fmt("track %u: bad meta event length at byte %zu", track, status_offset);
            // Checked before the copy, so a false length can neither read past the track nor cause
            // a huge allocation.
            if (len > c.Left())
                return Fmt("track %u: meta event length %u exceeds the %zu bytes left in the track at byte %zu",
                              track, len, c.Left(), status_offset);
            SmfMeta meta;
            meta.time.tick = tick;
            meta.track = track;
            meta.type = type;
            meta.data.assign(c.Here(), c.Here() + len);
            c.Skip(len);
            if (type == 0x51) {
                // The length check here is what lets Parse read three bytes of every tempo meta
                // without checking again.
                if (len != 3) return Fmt("track %u: tempo event of %u bytes at byte %zu", track, len, status_offset);
                uint32_t us = uint32_t(meta.data[0]) << 16 | uint32_t(meta.data[1]) << 8 | meta.data[2];
                if (us == 0) return Fmt("track %u: tempo of 0 microseconds per quarter at byte %zu", track, status_offset);
            }
            // Noted before the move below, which hands the meta over to the list.
            bool end = type == 0x2F;
            out.metas.push_back(std::move(meta));
            if (end) {
                out.end_tick = tick;
                break;  // bytes after End of Track are not events
            }
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            uint32_t len;
            if (c.Vlq(len) != 0)
                return Fmt("track %u: bad system exclusive length at byte %zu", track, status_offset);
            if (!c.Skip(len))
                return Fmt("track %u: system exclusive length %u exceeds the %zu bytes left in the track at byte %zu",
                              track, len, c.Left(), status_offset);
            ++out.sysex;
        } else {
            return Fmt("track %u: status byte 0x%02X is not allowed in a MIDI file at byte %zu", track, status,
                          status_offset);
        }
        // Without an End of Track event, the last event's tick stands as the track's end.
        out.end_tick = tick;
    }
    return {};
}

}  // namespace

// Before a file is parsed the map is empty, and the default tempo of 500000 applies from tick 0.
SmfTime SmfFile::TimeAtTick(uint64_t tick) const {
    if (m_tempo_map.empty()) return SmfTime{tick, tick * 500000ull};
    // Finds the first tempo change after the tick; the entry before it is the one in effect, so a
    // change counts from its own tick on.
    auto it = std::upper_bound(m_tempo_map.begin(), m_tempo_map.end(), tick,
                               [](uint64_t t, const SmfTempo& e) { return t < e.time.tick; });
    const SmfTempo& e = it == m_tempo_map.begin() ? m_tempo_map.front() : *(it - 1);
    // With 96 ticks per quarter and a change from 500000 to 250000 at tick 192, that entry holds
    // 96,000,000; tick 288 adds 96 x 250000 to make 120,000,000, which Seconds turns into 1.25.
    return SmfTime{tick, e.time.us_x_ppq + (tick - e.time.tick) * e.us_per_quarter};
}

uint32_t SmfFile::TempoAtTick(uint64_t tick) const {
    uint32_t us = 500000;
    for (const SmfTempo& e : m_tempo_map) {
        if (e.time.tick > tick) break;
        us = e.us_per_quarter;
    }
    return us;
}

double SmfFile::Seconds(const SmfTime& t) const { return double(t.us_x_ppq) / (double(m_division) * 1e6); }

int64_t SmfFile::SampleAt(const SmfTime& t, uint32_t sample_rate) const {
    using u128 = unsigned __int128;
    // The product can exceed 64 bits, hence the wider type. Adding half the divisor rounds to
    // nearest: at 96 ticks per quarter, 120 bpm and 44100 Hz, tick 1 falls at 229.6875 and gives
    // sample 230.
    u128 den = u128(uint64_t(m_division)) * 1000000u;
    u128 num = u128(t.us_x_ppq) * sample_rate + den / 2;
    return int64_t(num / den);
}

bool SmfReader::Parse(std::span<const uint8_t> bytes, SmfFile& out, std::string& error) {
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (!HasHeaderChunk(bytes)) {
        error = "not a Standard MIDI File (no MThd header)";
        return false;
    }
    if (size < 14) {
        error = "MIDI file header cut short";
        return false;
    }
    uint32_t header_len = LoadBe32(data + 4);
    // Size is at least 14 here, so size - 8 cannot wrap. A header longer than six bytes is
    // accepted and its extra bytes are stepped over when pos is set.
    if (header_len < 6 || header_len > size - 8) {
        error = Fmt("bad MIDI file header length %u", header_len);
        return false;
    }
    SmfFile f;
    f.m_format = LoadBe16(data + 8);
    f.m_track_count = LoadBe16(data + 10);
    uint16_t division = LoadBe16(data + 12);
    if (f.m_format == 2) {
        error = "MIDI file format 2 (independent sequences) is not supported";
        return false;
    }
    if (f.m_format > 2) {
        error = Fmt("unknown MIDI file format %d", f.m_format);
        return false;
    }
    if (division & 0x8000) {
        // The high byte is minus the frames per second (-29: 29.97 drop
        // frame), the low byte the ticks per frame.
        const int frames = -int(int8_t(division >> 8));
        const int ticks_per_frame = division & 0xFF;
        if (frames != 24 && frames != 25 && frames != 29 && frames != 30) {
            error = Fmt("SMPTE division of %d frames per second", frames);
            return false;
        }
        if (ticks_per_frame == 0) {
            error = "SMPTE division of 0 ticks per frame";
            return false;
        }
        f.m_smpte_frames = frames;
        // 0xE350 means 29 and 80 ticks per frame: 30 x 80 = 2400 ticks to a quarter of 1,001,000
        // microseconds, which is 30 frames in 1.001 seconds, or 29.97 a second.
        f.m_division = (frames == 29 ? 30 : frames) * ticks_per_frame;
        f.m_smpte_us_per_quarter = frames == 29 ? 1001000u : 1000000u;
    } else {
        if (division == 0) {
            error = "division of 0 ticks per quarter note";
            return false;
        }
        f.m_division = division;
    }
    if (f.m_track_count == 0) {
        error = "MIDI file without tracks";
        return false;
    }
    if (f.m_format == 0 && f.m_track_count != 1) {
        error = Fmt("format 0 MIDI file with %d tracks", f.m_track_count);
        return false;
    }

    size_t pos = 8 + size_t(header_len);
    std::vector<TrackData> tracks(f.m_track_count);
    // t counts MTrk chunks only, so an unknown chunk does not use up a track. Each pass moves pos
    // on by at least eight bytes or fails, so the loop ends; chunks after the last declared track
    // are not looked at.
    for (int t = 0; t < f.m_track_count;) {
        if (size - pos < 8) {
            error = Fmt("file ends before track %d of %d", t, f.m_track_count);
            return false;
        }
        uint32_t len = LoadBe32(data + pos + 4);
        // The check above guarantees eight bytes for the chunk header, so this subtraction cannot
        // wrap, and pos never passes size.
        if (len > size - pos - 8) {
            error = Fmt("track %d: chunk length %u exceeds the %zu bytes left in the file", t, len,
                           size - pos - 8);
            return false;
        }
        bool is_track = std::memcmp(data + pos, "MTrk", 4) == 0;
        Cursor body(data + pos + 8, len, pos + 8);
        pos += 8 + size_t(len);
        if (!is_track) {  // unknown chunks are skipped, as the format asks
            ++f.m_skipped_chunks;
            continue;
        }
        std::string e = ParseTrack(body, uint16_t(t), tracks[t]);
        if (!e.empty()) {
            error = std::move(e);
            return false;
        }
        ++t;
    }

    uint64_t end_tick = 0;
    // Tracks are appended in index order; the stable sorts below rely on this to put the lower
    // track first at equal ticks.
    for (TrackData& td : tracks) {
        f.m_messages.insert(f.m_messages.end(), td.messages.begin(), td.messages.end());
        for (SmfMeta& m : td.metas) f.m_metas.push_back(std::move(m));
        end_tick = std::max(end_tick, td.end_tick);
        f.m_skipped_sysex += td.sysex;
    }
    auto by_tick = [](const auto& a, const auto& b) { return a.time.tick < b.time.tick; };
    std::stable_sort(f.m_messages.begin(), f.m_messages.end(), by_tick);
    std::stable_sort(f.m_metas.begin(), f.m_metas.end(), by_tick);

    // The tempo map: one entry per tick that changes tempo; of several
    // changes at one tick, the last in merged order wins.
    f.m_tempo_map.push_back(SmfTempo{});
    if (f.IsSmpte()) f.m_tempo_map.back().us_per_quarter = f.m_smpte_us_per_quarter;
    for (const SmfMeta& m : f.m_metas) {
        if (m.type != 0x51 || f.IsSmpte()) continue;
        uint32_t us = uint32_t(m.data[0]) << 16 | uint32_t(m.data[1]) << 8 | m.data[2];
        SmfTempo& last = f.m_tempo_map.back();
        // A tempo event at tick 0 lands here too and replaces the default instead of adding a
        // second entry.
        if (m.time.tick == last.time.tick) {
            last.us_per_quarter = us;
        } else {
            SmfTempo e;
            e.time.tick = m.time.tick;
            // The time up to the change is charged at the old tempo; the new one applies from this
            // entry on.
            e.time.us_x_ppq = last.time.us_x_ppq + (m.time.tick - last.time.tick) * last.us_per_quarter;
            e.us_per_quarter = us;
            f.m_tempo_map.push_back(e);
        }
    }
    // This has to wait until the map is complete, as a tempo event in any track affects the
    // messages of all tracks.
    for (SmfMessage& m : f.m_messages) m.time = f.TimeAtTick(m.time.tick);
    for (SmfMeta& m : f.m_metas) m.time = f.TimeAtTick(m.time.tick);
    f.m_end = f.TimeAtTick(end_tick);

    out = std::move(f);
    return true;
}

bool SmfReader::HasHeaderChunk(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

bool SmfReader::ReadFile(const std::string& path, SmfFile& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileBytes(path, kMaxFileBytes, "MIDI file", bytes, error)) return false;
    // Parse writes to its own string so that the path can be put in front of the reason.
    std::string e;
    if (!Parse(bytes, out, e)) {
        error = path + ": " + e;
        return false;
    }
    return true;
}

}  // namespace kv
