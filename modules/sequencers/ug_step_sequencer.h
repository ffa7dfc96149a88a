#pragma once
// The engine side of the step and drum sequencers: plays the patterns of
// its document module as MIDI on a clock of 24 ticks per quarter note,
// either its own at the document's tempo or the MIDI clock (0xF8) arriving
// on "MIDI In" with start, continue and stop. At each bar it builds the
// bar's events from its copy of the pattern data (in song mode from the
// next chain entry), then sends them tick by tick on "MIDI Out", transposed
// by the last note played into "MIDI In" relative to middle C. The clock and
// start/continue/stop go out too, so a following synth can sync.
//
// Threads: the document hands over pattern data (a complete copy through a
// lock-free mailbox), the tempo and the reload mark from the GUI thread;
// everything else runs on the audio thread and allocates nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/voices/ug_control.h"
#include "modules/sequencers/sequence_data.h"

namespace kv {

class ug_step_sequencer : public ug_control {
public:
    enum { PN_CHANNEL, PN_MIDI_IN, PN_IGNORE_PROGRAM_CHANGE, PN_MIDI_OUT, PN_SYNC };
    enum { SYNC_INTERNAL = 0, SYNC_MIDI_IN = 1 };
    static constexpr int32_t kNoKey = 9999;  // key memory: no sounding note

    ug_step_sequencer();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_step_sequencer(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Loads the first bar; with the internal clock the first tick (with a
    // MIDI start ahead of it) comes at once.
    void Open() override;
    void ProcessBlock(int sample_frames) override;
    void HandleEvent(ug_event* e) override;
    // A new "Sync" of internal restarts the tick chain.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // GUI thread: a complete copy of the document's pattern data and its
    // tempo; reload marks the next bar for rebuilding even when it plays
    // the same pattern number.
    void ReceivePatterns(const SequenceData& data, float bpm, bool reload);
    // GUI thread, from the document's refresh: 100 on the first 12 ticks of
    // every 48, else 0; and the song's chain entry that plays.
    int32_t GetBeatLevel() const { return m_beat_level.load(std::memory_order_relaxed); }
    int32_t GetSongStep() const { return m_song_step_shown.load(std::memory_order_relaxed); }

    // Audio thread.
    void OnMidiData(uint32_t time, int32_t word);
    void Tick();
    void TickFromClock();
    void LoadNextBar();
    void Rewind();
    void AllNotesOff();
    // Samples per tick at the tempo: rate / (bpm x 0.4), bpm held to 1..300.
    double TickInterval() const;

private:
    struct BarReader {
        const MidiBar* bar = nullptr;
        int next = -1;  // index of the next event; -1 when the bar is done
        int32_t counter = 0;
        bool Done() const { return !bar || next < 0 || next >= bar->Count(); }
    };

    void RunTick(bool send_clock);
    void Walk(BarReader& reader);
    // Sends what is left of a reader's note-offs now and ends it, so that
    // its bar can be refilled without a note left hanging.
    void Drain(BarReader& reader);
    void SendEvent(int32_t message);
    void SendRealtime(int32_t byte);
    void QueueNextTick(uint32_t time);
    int Channel() const { return m_channel < 0 || m_channel > 15 ? 0 : m_channel; }

    // Pin variables.
    int16_t m_channel = 0;
    midi_input m_midi_in;
    bool m_ignore_pc = false;
    UMidiBuffer m_out;
    int16_t m_sync = SYNC_INTERNAL;

    // Handed over by the GUI thread.
    SequenceMailbox m_mailbox;
    std::atomic<float> m_bpm{120.0f};
    std::atomic<bool> m_reload{false};
    std::atomic<int32_t> m_beat_level{0};
    std::atomic<int32_t> m_song_step_shown{0};

    // Audio thread.
    std::array<MidiBar, 2> m_bars;
    MidiBar* m_current = nullptr;
    std::array<BarReader, 2> m_readers;
    int m_newest_reader = 0;  // the reader the last bar load started
    int32_t m_tick_in_bar = 0;
    int32_t m_song_step = -1;  // -1: the song has not started
    int32_t m_song_pattern = -1;
    bool m_song_ended = false;
    bool m_running = false;
    bool m_tick_pending = false;
    bool m_start_pending = false;
    double m_rate = 44100.0;
    double m_fraction = 0.0;
    int32_t m_transpose = 0;
    std::array<int32_t, 128> m_key_memory;
};

}  // namespace kv
