/*
 * Collects events as ready-made bytes with absolute ticks and turns them into a one-track file on
 * request. The public event methods check their arguments, encode the event and pass it to Add,
 * which also keeps m_end at the latest tick. Calls may come in any tick order, because Bytes sorts
 * a list of pointers and only then works out delta times. Bytes changes nothing in the writer, so
 * more events can be added afterwards and the file built again.
 */
#include "modules/midi_files/smf_writer.h"

#include <algorithm>
#include <stdexcept>

namespace kv {
namespace {

void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A variable-length quantity: seven bits per byte, most significant first,
// the high bit set on every byte but the last.
void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    // Five groups of seven bits hold any 32-bit value. They are filled lowest first and written in
    // reverse: 480 gives 0x60 and 3, written as 0x83 0x60.
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void Check(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("SmfWriter: ") + what);
}

}  // namespace

SmfWriter::SmfWriter(int division) : m_division(division) {
    // The division field has 16 bits, and its top bit would mark an SMPTE division.
    Check(division >= 1 && division <= 0x7FFF, "division out of range");
}

void SmfWriter::Add(uint32_t tick, int order, std::vector<uint8_t> bytes) {
    // The sequence number makes the sort order total, so events that tie on tick and order keep
    // the order they were added in.
    m_events.push_back({tick, order, m_events.size(), std::move(bytes)});
    m_end = std::max(m_end, tick);
}

void SmfWriter::Tempo(uint32_t tick, uint32_t us_per_quarter) {
    Check(us_per_quarter >= 1 && us_per_quarter <= 0xFFFFFF, "tempo out of range");
    Add(tick, 0,
        {0xFF, 0x51, 0x03, static_cast<uint8_t>(us_per_quarter >> 16), static_cast<uint8_t>(us_per_quarter >> 8),
         static_cast<uint8_t>(us_per_quarter)});
}

void SmfWriter::TrackName(uint32_t tick, const std::string& name) {
    std::vector<uint8_t> bytes{0xFF, 0x03};
    PutVarLen(bytes, static_cast<uint32_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    Add(tick, 0, std::move(bytes));
}

void SmfWriter::Note(uint32_t tick, uint32_t length, int channel, int key, int velocity) {
    Check(channel >= 0 && channel <= 15, "channel out of range");
    Check(key >= 0 && key <= 127, "key out of range");
    Check(velocity >= 1 && velocity <= 127, "velocity out of range");
    // With length 0 the note-off would share the note-on's tick, sort before it and leave the note
    // sounding.
    Check(length >= 1, "note without length");
    Add(tick, 1,
        {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    Add(tick + length, 0, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64});
}

void SmfWriter::Message(uint32_t tick, int status, int data1, int data2) {
    Check(status >= 0x80 && status <= 0xEF, "not a channel message status");
    Check(data1 >= 0 && data1 <= 127 && data2 >= 0 && data2 <= 127, "data byte out of range");
    const int kind = status & 0xF0;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(status), static_cast<uint8_t>(data1)};
    if (kind != 0xC0 && kind != 0xD0) bytes.push_back(static_cast<uint8_t>(data2));
    Add(tick, 0, std::move(bytes));
}

void SmfWriter::Escaped(uint32_t tick, const std::vector<uint8_t>& bytes) {
    Check(!bytes.empty(), "empty escaped event");
    std::vector<uint8_t> event{0xF7};
    PutVarLen(event, static_cast<uint32_t>(bytes.size()));
    event.insert(event.end(), bytes.begin(), bytes.end());
    Add(tick, 0, std::move(event));
}

void SmfWriter::EndAt(uint32_t tick) { m_end = std::max(m_end, tick); }

std::vector<uint8_t> SmfWriter::Bytes() const {
    std::vector<const Event*> order;
    order.reserve(m_events.size());
    for (const Event& e : m_events) order.push_back(&e);
    std::sort(order.begin(), order.end(), [](const Event* a, const Event* b) {
        if (a->tick != b->tick) return a->tick < b->tick;
        if (a->order != b->order) return a->order < b->order;
        return a->sequence < b->sequence;
    });

    std::vector<uint8_t> track;
    uint32_t now = 0;
    for (const Event* e : order) {
        // The sort keeps ticks from falling, so this difference is never negative. Each event
        // carries its own status byte; running status is not used.
        PutVarLen(track, e->tick - now);
        now = e->tick;
        track.insert(track.end(), e->bytes.begin(), e->bytes.end());
    }
    // m_end is at least every event's tick, so the last delta cannot wrap; it holds any silence
    // asked for through EndAt.
    PutVarLen(track, m_end - now);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file{'M', 'T', 'h', 'd'};
    PutBig(file, 6, 4);
    PutBig(file, 0, 2);  // format 0
    PutBig(file, 1, 2);  // one track
    PutBig(file, static_cast<uint32_t>(m_division), 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The chunk length comes before the data, which is why the track is built in its own buffer
    // first.
    PutBig(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace kv
