#pragma once
// "MIDI Recorder": writes the channel messages reaching "MIDI In" into a
// Standard MIDI File of format 0 with one track, timed in milliseconds
// (division 0xE728: 25 frames of 40 ticks a second). The file is created
// at Open, with placeholder headers, and completed at Close. Every message
// is stored on channel 1 with its status byte; system messages are not
// recorded; a Note On of velocity 0 becomes a Note Off.
//
// The audio thread only stages bytes: the engine's file thread writes
// them. The first failure shows "Error writing file" once, asks the engine
// to stop, and nothing more is written.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/jobs/engine_files.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_midi_recorder : public ug_base {
public:
    enum { PN_FILE_NAME, PN_MIDI_IN, PN_CHANNEL };
    static constexpr size_t kHeaderBytes = 24;

    ug_midi_recorder();
    // Completes the file when Close did not (the engine failed to start).
    ~ug_midi_recorder() override;
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_recorder(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: creates the file through the engine master.
    void Open() override;
    // Set-up thread: waits for the queued bytes, writes the final headers.
    void Close() override;
    void ProcessBlock(int sample_frames) override;
    void HandleEvent(ug_event* e) override;

    // The final 24 header bytes for a track of event_bytes bytes.
    static void FinalHeader(uint32_t event_bytes, uint8_t (&header)[kHeaderBytes]);
    // The bytes stored for one message (empty for a system message) after a
    // delta of delta_ms; at most 8.
    static size_t EventBytes(uint32_t delta_ms, int32_t word, uint8_t (&bytes)[8]);

private:
    void OpenFile();
    void FinishFile();
    void WriteEvent(uint32_t time, int32_t word);
    void ReportFailure();

    std::string m_file_name;
    midi_input m_midi_in;
    int16_t m_channel = -1;
    EngineFile m_file;
    uint32_t m_event_bytes = 0;
    // A 64-bit sample count, so times never wrap: the count at the start of
    // the current span and that span's 32-bit clock.
    uint64_t m_span_samples = 0;
    uint32_t m_span_clock = 0;
    uint64_t m_last_event_samples = 0;
    uint64_t m_last_event_ms = 0;
};

}  // namespace kv
