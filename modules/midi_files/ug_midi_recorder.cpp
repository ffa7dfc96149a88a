#include "modules/midi_files/ug_midi_recorder.h"

#include <cstring>

#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_event.h"
#include "modules/midi/midi_word.h"
#include "modules/midi/ug_midi_device.h"

namespace kv {
namespace {

// What the file holds until Close: the header with "MThd", "MTrk" and the
// length words stored least significant byte first (and a header length of
// 16), so a file left by a crash is not taken for a finished one.
constexpr uint8_t kPlaceholder[ug_midi_recorder::kHeaderBytes] = {
    0x64, 0x68, 0x54, 0x4D, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0xE7, 0x28, 0x00, 0x00, 0x6B, 0x72, 0x54, 0x4D, 0x00, 0x00, 0x00, 0x00};

}  // namespace

// Stays listed, so its 64-bit sample count follows every span.
ug_midi_recorder::ug_midi_recorder() {
    UseOwnProcessBlock();
    SET_PROCESS(&ug_base::ProcessNothing);
}

ug_midi_recorder::~ug_midi_recorder() { FinishFile(); }

void ug_midi_recorder::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_file_name, "File Name", DR_IN, DT_TEXT, "korvan", "mid", IOF_FILENAME, "A MIDI (*.mid) file.");
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelChoices, 0x3, "MIDI Channel");
}

void ug_midi_recorder::Open() {
    ug_base::Open();
    m_span_samples = 0;
    m_span_clock = m_clock;
    m_last_event_samples = 0;
    m_last_event_ms = 0;
    m_event_bytes = 0;
    OpenFile();
}

void ug_midi_recorder::Close() {
    FinishFile();
    ug_base::Close();
}

void ug_midi_recorder::OpenFile() {
    if (!m_master->ResolveAndOpenFile(m_file, m_file_name, "mid")) {
        // A refused name says why; a file that merely failed to open says so.
        Message(m_file.Refusal().empty() ? "File open error : " + m_file.Path() : m_file.Refusal());
        m_master->RequestStop();
        return;
    }
    if (!m_file.WriteNow(kPlaceholder, sizeof kPlaceholder)) ReportFailure();
}

void ug_midi_recorder::FinalHeader(uint32_t event_bytes, uint8_t (&header)[kHeaderBytes]) {
    static constexpr uint8_t kFixed[16] = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0xE7, 0x28, 0, 0};
    std::memcpy(header, kFixed, sizeof kFixed);
    std::memcpy(header + 16, "MTrk", 4);
    header[20] = static_cast<uint8_t>(event_bytes >> 24);
    header[21] = static_cast<uint8_t>(event_bytes >> 16);
    header[22] = static_cast<uint8_t>(event_bytes >> 8);
    header[23] = static_cast<uint8_t>(event_bytes);
}

void ug_midi_recorder::FinishFile() {
    if (!m_file.IsOpen()) return;
    uint8_t header[kHeaderBytes];
    FinalHeader(m_event_bytes, header);
    if (!m_file.FinishAt(0, header, sizeof header)) ReportFailure();
    // The recording takes the file's place here, or is dropped whole.
    m_file.Close();
    if (m_file.TakeFailureToReport()) Message(m_file.Refusal().empty() ? "Error writing file" : m_file.Refusal());
}

void ug_midi_recorder::ReportFailure() {
    if (!m_file.TakeFailureToReport()) return;
    Message("Error writing file");
    if (m_master) m_master->RequestStop();
}

void ug_midi_recorder::ProcessBlock(int sample_frames) {
    m_span_samples += m_clock - m_span_clock;
    m_span_clock = m_clock;
    QueueMidiEvents(&m_midi_in, m_channel, PN_FILE_NAME);
    ug_base::ProcessBlock(sample_frames);
}

void ug_midi_recorder::HandleEvent(ug_event* e) {
    switch (e->m_type) {
        case UET_MIDI: WriteEvent(e->m_time, e->m_value1); break;
        default: ug_base::HandleEvent(e); break;
    }
}

size_t ug_midi_recorder::EventBytes(uint32_t delta_ms, int32_t word, uint8_t (&bytes)[8]) {
    if (IsSystemMessage(word)) return 0;
    int kind = MidiMessageKind(word);
    const int data1 = MidiData1(word) & 0x7F;
    const int data2 = MidiData2(word) & 0x7F;
    if (kind == kMidiNoteOn && data2 == 0) kind = kMidiNoteOff;
    // The delta as a variable-length quantity, most significant group first.
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(delta_ms & 0x7F);
        delta_ms >>= 7;
    } while (delta_ms != 0 && count < 5);
    size_t n = 0;
    while (count > 0) {
        --count;
        bytes[n++] = static_cast<uint8_t>(groups[count] | (count > 0 ? 0x80 : 0));
    }
    bytes[n++] = static_cast<uint8_t>(kind);
    bytes[n++] = static_cast<uint8_t>(data1);
    if (kind != kMidiProgramChange && kind != kMidiChannelPressure) bytes[n++] = static_cast<uint8_t>(data2);
    return n;
}

void ug_midi_recorder::WriteEvent(uint32_t time, int32_t word) {
    if (!m_file.IsOpen() || IsSystemMessage(word)) return;
    if (m_file.Failed()) {
        ReportFailure();
        return;
    }
    // Times before the last event (a late entry) count as that event's.
    const int64_t offset = static_cast<int32_t>(time - m_span_clock);
    uint64_t samples = m_span_samples;
    if (offset >= 0)
        samples += static_cast<uint64_t>(offset);
    else
        samples = samples > static_cast<uint64_t>(-offset) ? samples - static_cast<uint64_t>(-offset) : 0;
    if (samples < m_last_event_samples) samples = m_last_event_samples;
    m_last_event_samples = samples;
    const uint64_t rate = static_cast<uint64_t>(SampleRate());
    const uint64_t ms = rate > 0 ? samples * 1000u / rate : 0;
    uint8_t bytes[8];
    const size_t n = EventBytes(static_cast<uint32_t>(ms - m_last_event_ms), word, bytes);
    m_last_event_ms = ms;
    if (!m_file.Write(bytes, n)) {
        ReportFailure();
        return;
    }
    m_event_bytes += static_cast<uint32_t>(n);
}

}  // namespace kv
