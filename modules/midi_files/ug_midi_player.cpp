#include "modules/midi_files/ug_midi_player.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <numeric>
#include <memory>
#include <span>

#include "engine/jobs/engine_files.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/registry/module_info_list.h"
#include "modules/midi_files/smf_reader.h"

namespace kv {
namespace {

constexpr int32_t kMidiClock = 0xF8;
constexpr int32_t kMidiStart = 0xFA;
constexpr int32_t kMidiStop = 0xFC;

// A tick's position in 24ths of a tick; exact in a double for every tick.
double Units(uint64_t tick) { return double(tick) * 24.0; }

// Reads the whole stream, refusing more than limit bytes.
bool ReadWholeStream(std::istream& in, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        if (bytes.size() + static_cast<size_t>(n) > limit) return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return !in.bad();
}

}  // namespace

// Nothing to do between its own deferred calls.
ug_midi_player::ug_midi_player() { SET_PROCESS(&ug_base::ProcessSleepWhenIdle); }

void ug_midi_player::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_file_name, "File Name", DR_IN, DT_TEXT, "popcorn", "mid", IOF_FILENAME,
                      "A MIDI filename(*.mid)");
    pins.emplace_back(nullptr, "Tempo", DR_IN, DT_AUDIO, "12", "16,5,16,5", IOF_NO_POLY, "10V = 100 bpm");
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
    pins.emplace_back(&m_ignore_tempo, "Ignore MIDI tempo Changes", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Tempo is usually set by the MIDI file, this setting overrides it.");
    pins.emplace_back(&m_loop, "Loop Mode", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Entire sequence loops from end, back to beginning");
}

double ug_midi_player::ClampBpm(double bpm) {
    if (!(bpm > 10.0)) return 10.0;  // NaN too
    return bpm >= 300.0 ? 300.0 : bpm;
}

double ug_midi_player::InputBpm(float value) {
    // The float 1.2 is 1.20000005: its shortest decimal "1.2e+00" is what
    // was meant; reading it with the exponent raised by 2 gives the bpm
    // correctly rounded.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text - 4, value, std::chars_format::scientific);
    char* e = std::find(text, written.ptr, 'e');
    int exponent = 0;
    // "nan" and "inf" have no exponent: clamped as they are.
    if (written.ec != std::errc{} || e == written.ptr ||
        std::from_chars(e + 1 + (e[1] == '+'), written.ptr, exponent).ec != std::errc{})
        return ClampBpm(double(value) * 100.0);
    const auto end = std::to_chars(e + 1, text + sizeof text, exponent + 2);
    double bpm = 0.0;
    if (std::from_chars(text, end.ptr, bpm).ec != std::errc{}) return ClampBpm(double(value) * 100.0);
    return ClampBpm(bpm);
}

int32_t ug_midi_player::FileTempoBpm(std::span<const uint8_t> data) {
    if (data.size() != 3) return 0;
    const uint32_t us = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
    return us == 0 ? 0 : static_cast<int32_t>(60000000u / us);
}

void ug_midi_player::Open() {
    ug_base::Open();
    if (!LoadFile()) return;
    m_anchor_clock = m_clock;
    SetTempo(InputBpm(GetPlug(PN_TEMPO)->GetCurrentValue()));
    EmitDueEvents();
    m_midi_out.Add(m_clock, kMidiStart);
    GetPlug(PN_MIDI_OUT)->WakeReceivers();
}

bool ug_midi_player::LoadFile() {
    m_events.clear();
    m_division = 0;
    // Names come from documents: none may climb out of the MIDI folder.
    const Module_Info_List* database = GetModuleDatabase();
    std::unique_ptr<std::istream> in;
    if (database && AcceptableFileName(m_file_name, true)) in = database->OpenFileOrEmbedded(m_file_name, "mid");
    if (!in) {
        Message("Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: " + m_file_name);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeStream(*in, SmfReader::kMaxFileBytes, bytes)) {
        Message(m_file_name + ": cannot be read whole (larger than 64 MiB, or a read error)");
        return false;
    }
    in.reset();
    if (!SmfReader::HasHeaderChunk(bytes)) {
        Message("This is NOT a Standard MIDI File");
        m_master->RequestStop();
        return false;
    }
    SmfFile file;
    std::string error;
    if (!SmfReader::Parse(bytes, file, error)) {
        Message(m_file_name + ": " + error);
        return false;
    }
    for (size_t i = 0; i < file.SkippedChunks(); ++i) Message("We've hit (and skipped over) an UNKNOWN CHUNK\n");

    // Messages and tempo changes in tick order; at one tick the messages in
    // track order, then the tempo changes (the last one rules, and a tempo
    // counts from the next step on, so their place among the messages of
    // that tick changes nothing).
    std::vector<Event> events;
    events.reserve(file.Messages().size() + file.Metas().size());
    const auto& messages = file.Messages();
    const auto& metas = file.Metas();
    size_t m = 0;
    size_t t = 0;
    while (m < messages.size() || t < metas.size()) {
        if (t < metas.size() && metas[t].type != 0x51) {
            ++t;
            continue;
        }
        if (m < messages.size() && (t == metas.size() || messages[m].time.tick <= metas[t].time.tick)) {
            const SmfMessage& msg = messages[m++];
            events.push_back({static_cast<uint32_t>(msg.time.tick), msg.status | msg.data1 << 8 | msg.data2 << 16, 0});
        } else {
            // The reader refuses tempo events it cannot read; one that got
            // past it anyway is dropped rather than divided by.
            const SmfMeta& meta = metas[t++];
            const int32_t bpm = FileTempoBpm(meta.data);
            if (bpm > 0) events.push_back({static_cast<uint32_t>(meta.time.tick), 0, bpm});
        }
    }
    m_events = std::move(events);
    m_end_tick = file.End().tick;
    m_smpte = file.IsSmpte();
    m_division = file.Division();
    m_smpte_ticks_per_second = m_smpte ? double(file.Division()) * 1e6 / double(file.SmpteUsPerQuarter()) : 0.0;
    m_smpte_us_per_quarter = m_smpte ? file.SmpteUsPerQuarter() : 0;
    m_clock_interval = double(m_division);
    Restart();
    m_anchor_pos = 0.0;
    m_anchor_fraction = 0.0;
    return true;
}

void ug_midi_player::Restart() {
    m_next_index = 0;
    m_ended = false;
    m_current_pos = 0.0;
    m_next_event_pos = 0.0;
    m_next_clock_pos = 0.0;
}

void ug_midi_player::Reanchor() {
    const double t = (m_current_pos - m_anchor_pos) * m_samples_num / m_samples_den + m_anchor_fraction;
    const double whole = std::floor(t);
    m_anchor_clock += static_cast<uint32_t>(whole);
    m_anchor_fraction = t - whole;
    m_anchor_pos = m_current_pos;
}

void ug_midi_player::SetTempo(double bpm) {
    Reanchor();
    m_bpm = ClampBpm(bpm);
    const double rate = double(SampleRate());
    if (m_smpte) {
        // A tick keeps its length: a unit lasts rate / (ticks a second x 24)
        // samples, with ticks a second = division x 10^6 / us a quarter.
        // Reduced by the common factor of the microseconds, so products
        // stay exact integers in a double for longer.
        const uint64_t common = std::gcd(uint64_t(m_smpte_us_per_quarter), uint64_t(1000000));
        m_samples_num = rate * double(m_smpte_us_per_quarter / common);
        m_samples_den = double(m_division) * double(1000000 / common) * 24.0;
        // The clock follows the tempo: the part of the clock interval still
        // to go keeps its share of a beat at the new tempo.
        const double interval = m_smpte_ticks_per_second * 60.0 / m_bpm;
        if (m_next_clock_pos > m_current_pos)
            m_next_clock_pos = m_current_pos + (m_next_clock_pos - m_current_pos) * interval / m_clock_interval;
        m_clock_interval = interval;
    } else {
        // A unit lasts rate x 60 / (division x bpm x 24) samples.
        m_samples_num = rate * 60.0;
        m_samples_den = double(m_division) * m_bpm * 24.0;
    }
}

void ug_midi_player::EmitDueEvents() {
    bool wrote = false;
    if (m_next_clock_pos <= m_current_pos) {
        m_midi_out.Add(m_clock, kMidiClock);
        m_next_clock_pos += m_clock_interval;
        wrote = true;
    }
    if (!m_ended && m_next_event_pos <= m_current_pos) {
        while (m_next_index < m_events.size() && Units(m_events[m_next_index].tick) <= m_current_pos) {
            const Event& e = m_events[m_next_index++];
            if (e.word != 0) {
                m_midi_out.Add(m_clock, e.word);
                wrote = true;
            } else if (!m_ignore_tempo) {
                SetTempo(e.bpm);
            }
        }
        if (m_next_index < m_events.size()) {
            m_next_event_pos = Units(m_events[m_next_index].tick);
        } else if (m_current_pos < Units(m_end_tick)) {
            m_next_event_pos = Units(m_end_tick);  // the tracks end after their last event
        } else if (m_loop && m_end_tick > 0) {
            // From tick 0 again at once: the next step runs at this clock.
            // The clock keeps its pace: its next one counts on from here,
            // so a loop point sends no extra clock and the time reference
            // moves back with the position.
            Reanchor();
            const double end_pos = m_current_pos;
            const double next_clock = m_next_clock_pos - end_pos;
            Restart();
            m_next_clock_pos = next_clock;
            m_anchor_pos -= end_pos;
            if (wrote) GetPlug(PN_MIDI_OUT)->WakeReceivers();
            QueueFunctionCall(m_clock, static_cast<ug_func>(&ug_midi_player::EmitDueEvents));
            return;
        } else {
            m_midi_out.Add(m_clock, kMidiStop);
            wrote = true;
            m_ended = true;
            m_next_event_pos = std::numeric_limits<double>::infinity();
            const uint32_t half_second = static_cast<uint32_t>(double(SampleRate()) * 0.5);
            QueueFunctionCall(m_clock + half_second, static_cast<ug_func>(&ug_midi_player::RequestEngineStop));
        }
    }

    const double next = std::min(m_next_clock_pos, m_next_event_pos);
    const double t = (next - m_anchor_pos) * m_samples_num / m_samples_den + m_anchor_fraction;
    QueueFunctionCall(m_anchor_clock + static_cast<uint32_t>(std::floor(t)),
                      static_cast<ug_func>(&ug_midi_player::EmitDueEvents));
    m_current_pos = next;
    if (wrote) GetPlug(PN_MIDI_OUT)->WakeReceivers();
}

void ug_midi_player::RequestEngineStop() { m_master->RequestStop(); }

void ug_midi_player::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    if (m_clock <= 10) return;
    if (connection->m_target == GetPlug(PN_TEMPO)) {
        if (m_division > 0) SetTempo(InputBpm(GetPlug(PN_TEMPO)->GetCurrentValue()));
    } else if (connection->m_target == GetPlug(PN_FILE_NAME)) {
        Message("Filename change will take effect next time you push 'Play'");
    }
}

}  // namespace kv
