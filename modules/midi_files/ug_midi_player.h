#pragma once
// "MIDI Player": plays a Standard MIDI File onto "MIDI Out" from the sound
// start, with MIDI clock (0xF8 every 24th of a quarter note), Start and
// Stop. The file is read and checked whole at Open (SmfReader); playback
// then runs as deferred calls on the sample clock, one step per clock or
// event. Positions count in 24ths of a tick, so a clock falls on its exact
// place for any division; step times come from the last tempo change, so
// no rounding builds up. The tempo comes from the file's Set Tempo events
// (whole bpm) or the "Tempo" input (10 V = 100 bpm, unrounded), clamped to
// 10..300. At the end the sequence loops (the clock keeps its pace across
// the loop point), or sends Stop and asks the engine to stop half a second
// later while the clock goes on.
#include <cstdint>
#include <new>
#include <span>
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
    // The bpm a "Tempo" input value stands for: the shortest decimal that
    // reads back as that float, times 100 (so 12 V is 120 exactly and
    // 12.766 V is 127.66), clamped.
    static double InputBpm(float value);
    // The whole bpm of a Set Tempo event's data, or 0 when the data is not
    // three bytes or gives a tempo of 0 microseconds.
    static int32_t FileTempoBpm(std::span<const uint8_t> data);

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
    // Moves the time reference to the current position, keeping its exact time.
    void Reanchor();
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

    // Timing. Positions are in units of 1/24 tick, so a clock interval is
    // a quarter note's ticks (a whole number for a quarter-note file). A
    // tick of a quarter-note file lasts sample rate / (division x bpm / 60);
    // a tick of an SMPTE file has a fixed length and the clock follows the
    // tempo. A position's time is the anchor's exact time plus the units
    // since the anchor x m_samples_num / m_samples_den (integers where they
    // can be, so an exact sample time comes out exact).
    int m_division = 0;
    bool m_smpte = false;
    double m_smpte_ticks_per_second = 0.0;
    uint32_t m_smpte_us_per_quarter = 0;
    double m_bpm = 120.0;
    double m_samples_num = 0.0;
    double m_samples_den = 1.0;
    double m_clock_interval = 96.0;  // units between two MIDI clocks
    double m_current_pos = 0.0;
    double m_next_event_pos = 0.0;
    double m_next_clock_pos = 0.0;
    double m_anchor_pos = 0.0;
    uint32_t m_anchor_clock = 0;     // the sample clock at the anchor, whole samples
    double m_anchor_fraction = 0.0;  // and the part of a sample after it
};

}  // namespace kv
