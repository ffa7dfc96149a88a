#pragma once
// "MIDI Player": plays a Standard MIDI File onto "MIDI Out" from the sound
// start, with MIDI clock (0xF8 every 24th of a quarter note), Start and
// Stop. The file is read and checked whole at Open (SmfReader); playback
// then runs as deferred calls on the sample clock, one step per clock or
// event tick, with the sample fraction of each step carried to the next.
// The tempo comes from the file's Set Tempo events (whole bpm) or the
// "Tempo" input (10 V = 100 bpm), clamped to 10..300. At the end the
// sequence loops, or sends Stop and asks the engine to stop half a second
// later while the clock goes on.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_midi_player : public ug_base {
public:
    enum { PN_FILE_NAME, PN_TEMPO, PN_MIDI_OUT, PN_IGNORE_TEMPO, PN_LOOP };

    ug_midi_player();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_player(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: loads the file (messages on failure, nothing plays);
    // on success the tick-0 step and then Start (0xFA) at the unit's clock.
    void Open() override;
    // After the engine's first 10 samples: "Tempo" sets the tempo, "File
    // Name" only tells that the change waits for the next start.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The tempo rules alone: bpm clamped to 10..300.
    static double ClampBpm(double bpm);

private:
    // A message to send, or (word 0) a tempo change in whole bpm.
    struct Event {
        uint32_t tick;
        int32_t word;
        int32_t bpm;
    };

    bool LoadFile();
    void Restart();
    void SetTempo(double bpm);
    double TempoInputBpm();
    void EmitDueEvents();
    void RequestEngineStop();

    std::string m_file_name;
    bool m_ignore_tempo = false;
    bool m_loop = false;
    UMidiBuffer m_midi_out;

    std::vector<Event> m_events;  // the whole sequence in play order, made at Open
    size_t m_next_index = 0;
    uint64_t m_end_tick = 0;      // the last track's end
    bool m_ended = false;         // Stop sent: only the clock goes on

    // Timing: a tick of a quarter-note file lasts sample rate / (division x
    // bpm / 60); a tick of an SMPTE file has a fixed length.
    int m_division = 0;
    bool m_smpte = false;
    double m_smpte_ticks_per_second = 0.0;
    double m_bpm = 120.0;
    double m_samples_per_tick = 0.0;
    double m_fraction = 0.0;
    uint64_t m_clock_interval = 4;  // ticks between two MIDI clocks
    uint64_t m_current_tick = 0;
    uint64_t m_next_event_tick = 0;
    uint64_t m_next_clock_tick = 0;
};

}  // namespace kv
