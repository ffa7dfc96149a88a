#pragma once
// Standard MIDI File reader: formats 0 and 1, quarter-note (PPQ) or SMPTE
// division.
// Every track is decoded (running status, meta events, system exclusive
// skipped), the tracks are merged in time order and the tempo map turns
// each tick into an exact time. Load-time code: it allocates freely.
//
// The reader trusts nothing in the file: every length and count is checked
// against the bytes that remain, and a damaged file gives one clear error
// text and no partial result.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv {

// A time in a MIDI file: the tick and the same moment as microseconds times
// the file's division (the sum of ticks x microseconds-per-quarter over the
// tempo map), which keeps every tempo change exact in integers.
struct SmfTime {
    uint64_t tick = 0;
    uint64_t us_x_ppq = 0;
};

// A channel message (status 0x80..0xEF) with its data bytes; size is 2 for
// program change and channel pressure, else 3 (data2 is then 0).
struct SmfMessage {
    SmfTime time;
    uint16_t track = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t size = 0;
};

struct SmfMeta {
    SmfTime time;
    uint16_t track = 0;
    uint8_t type = 0;
    std::vector<uint8_t> data;
};

struct SmfTempo {
    SmfTime time;
    uint32_t us_per_quarter = 500000;
};

// One parsed file. Messages and metas are in time order; at equal ticks the
// lower track comes first and a track keeps its own order.
class SmfFile {
public:
    int Format() const { return m_format; }
    int TrackCount() const { return m_track_count; }
    // Ticks per quarter note. A file with an SMPTE division (ticks per
    // frame at 24, 25, 29.97 or 30 frames a second) has a fixed tick length
    // whatever its tempo events say; it reads as a quarter-note file of
    // frames x ticks-per-frame ticks to a quarter (30 x for 29.97) at a
    // fixed tempo of 1,000,000 (1,001,000 for 29.97) microseconds a
    // quarter: the 0xE728 of a millisecond file is 1000 ticks at 60 bpm.
    int Division() const { return m_division; }
    bool IsSmpte() const { return m_smpte_frames != 0; }
    // 24, 25, 29 (29.97) or 30 for an SMPTE division, else 0.
    int SmpteFrames() const { return m_smpte_frames; }
    // The fixed tempo of an SMPTE division, else 0.
    uint32_t SmpteUsPerQuarter() const { return m_smpte_us_per_quarter; }
    const std::vector<SmfMessage>& Messages() const { return m_messages; }
    const std::vector<SmfMeta>& Metas() const { return m_metas; }
    // Tempo changes in effect order; the first entry is at tick 0 (120 bpm
    // when the file sets no tempo there). An SMPTE file has one entry, its
    // fixed tempo; its Set Tempo events stay among the metas.
    const std::vector<SmfTempo>& TempoMap() const { return m_tempo_map; }
    // The latest end of all tracks (their End of Track or last event).
    const SmfTime& End() const { return m_end; }
    // Number of system exclusive events that were skipped.
    size_t SkippedSysex() const { return m_skipped_sysex; }
    // Number of chunks of unknown type skipped before the last track.
    size_t SkippedChunks() const { return m_skipped_chunks; }

    // The time of any tick under this file's tempo map.
    SmfTime TimeAtTick(uint64_t tick) const;
    // Tempo (microseconds per quarter) in effect at a tick.
    uint32_t TempoAtTick(uint64_t tick) const;
    double Seconds(const SmfTime& t) const;
    // The sample index of a time at an integer sample rate, rounded to the
    // nearest sample (halves up); exact for every tempo map.
    int64_t SampleAt(const SmfTime& t, uint32_t sample_rate) const;

private:
    friend class SmfReader;
    int m_format = 0;
    int m_track_count = 0;
    int m_division = 96;
    int m_smpte_frames = 0;
    uint32_t m_smpte_us_per_quarter = 0;
    std::vector<SmfMessage> m_messages;
    std::vector<SmfMeta> m_metas;
    std::vector<SmfTempo> m_tempo_map;
    SmfTime m_end;
    size_t m_skipped_sysex = 0;
    size_t m_skipped_chunks = 0;
};

class SmfReader {
public:
    // Parses a whole file image. On failure returns false, leaves out as it
    // was and sets the error text.
    static bool Parse(std::span<const uint8_t> bytes, SmfFile& out, std::string& error);
    // Whether the bytes start with a header chunk ("MThd"): files without
    // one are not MIDI files at all, which callers answer apart from a
    // damaged MIDI file.
    static bool HasHeaderChunk(std::span<const uint8_t> bytes);
    // Reads the file and parses it; errors name the path.
    static bool ReadFile(const std::string& path, SmfFile& out, std::string& error);

    // Files larger than this are refused before anything is read.
    static constexpr size_t kMaxFileBytes = 64u << 20;
};

}  // namespace kv
