/*
 * Plays patterns as MIDI, one clock tick at a time. A tick comes either from Tick, which queues
 * its own successor, or from an incoming 0xF8, and both end in RunTick. There two readers walk
 * prepared bars and SendEvent transposes what they find; when the bar's ticks are used up,
 * LoadNextBar takes the newest pattern data and starts a reader on the next bar. With two bars and
 * two readers, note-offs lying past a bar's end can still go out while the next bar plays.
 */
#include "modules/sequencers/ug_step_sequencer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"
#include "modules/midi/midi_word.h"

namespace kv {

ug_step_sequencer::ug_step_sequencer() {
    UseOwnProcessBlock();
    m_key_memory.fill(kNoKey);
    m_current = &m_bars[0];
    SET_PROCESS(&ug_base::ProcessNothing);
}

void ug_step_sequencer::ListInterface(std::vector<InterfaceObject>& pins) {
    // The pins must stay in the order of the PN_ values, since GetPlug finds "MIDI Out" and "Sync"
    // by that number.
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x3,
                      "MIDI Channel");
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                      "Used to Sync tempo to an external MIDI clock source.");
    pins.emplace_back(&m_ignore_pc, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Prevents this responding to patch changes from 'Patch Select' module");
    pins.emplace_back(&m_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                      "Connect this to a Synth.  Also outputs MIDI time sync info.");
    pins.emplace_back(&m_sync, "Sync", DR_PARAMETER, DT_ENUM, "0", "Internal,MIDI In", 0,
                      "Synchronise Timing to MIDI Input, or Self-Generate Timing");
}

// The copy is published before the mark is set with release order, so a bar load that sees the
// mark plays from this copy or a later one.
void ug_step_sequencer::ReceivePatterns(const SequenceData& data, float bpm, bool reload) {
    m_mailbox.Back() = data;
    m_mailbox.Publish();
    m_bpm.store(bpm, std::memory_order_relaxed);
    if (reload) m_reload.store(true, std::memory_order_release);
}

double ug_step_sequencer::TickInterval() const {
    float bpm = m_bpm.load(std::memory_order_relaxed);
    if (!(bpm >= 1.0f)) bpm = 1.0f;  // also for a value that is not a number
    bpm = std::min(bpm, 300.0f);
    // 24 ticks a quarter note make bpm x 24 / 60 = bpm x 0.4 ticks a second. At 120 bpm and 44100
    // Hz that is 48 ticks of 918.75 samples each.
    return m_rate / (static_cast<double>(bpm) * 0.4);
}

void ug_step_sequencer::Open() {
    ug_control::Open();
    m_rate = SampleRate() > 0.0f ? SampleRate() : 44100.0;
    m_current = &m_bars[0];
    m_song_step = -1;
    m_song_ended = false;
    m_running = false;
    m_fraction = 0.0;
    LoadNextBar();
    if (m_sync == SYNC_INTERNAL) {
        m_start_pending = true;
        QueueNextTick(m_clock);
    }
    SET_PROCESS(&ug_base::ProcessNothing);
}

void ug_step_sequencer::QueueNextTick(uint32_t time) {
    m_tick_pending = true;
    QueueFunctionCall(time, static_cast<ug_func>(&ug_step_sequencer::Tick));
}

void ug_step_sequencer::ProcessBlock(int sample_frames) {
    QueueMidiEvents(&m_midi_in, m_channel, 0);
    ug_base::ProcessBlock(sample_frames);
}

void ug_step_sequencer::HandleEvent(ug_event* e) {
    if (e->m_type == UET_MIDI)
        OnMidiData(e->m_time, e->m_value1);
    else
        ug_control::HandleEvent(e);
}

void ug_step_sequencer::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    // Tick stops queuing once "Sync" leaves internal, so switching back must start the chain
    // again. A tick still pending carries on by itself; a second chain beside it would double the
    // tempo.
    if (connection->m_target == GetPlug(PN_SYNC) && m_sync == SYNC_INTERNAL && !m_tick_pending &&
        (m_flags & UGF_OPEN))
        QueueNextTick(m_clock);
}

void ug_step_sequencer::OnMidiData(uint32_t /*time*/, int32_t word) {
    if (IsSystemMessage(word)) {
        if (m_sync != SYNC_MIDI_IN) return;
        switch (MidiStatusByte(word)) {
            case 0xF8:
                // The clock passes through even while stopped, so a
                // following synth keeps its tempo.
                SendRealtime(0xF8);
                if (m_running) RunTick(false);
                break;
            case 0xFA:
                m_running = true;
                Rewind();
                SendRealtime(0xFA);
                break;
            case 0xFB:
                m_running = true;
                SendRealtime(0xFB);
                break;
            case 0xFC:
                m_running = false;
                SendRealtime(0xFC);
                AllNotesOff();
                break;
            default: break;
        }
        return;
    }
    // Key 64 gives +4. Notes already sounding keep the shift they began with, held in
    // m_key_memory.
    if (MidiMessageKind(word) == kMidiNoteOn) m_transpose = MidiData1(word) - 60;
}

void ug_step_sequencer::SendRealtime(int32_t byte) {
    m_out.Add(m_clock, byte);
    GetPlug(PN_MIDI_OUT)->WakeReceivers();
}

void ug_step_sequencer::AllNotesOff() {
    const int channel = Channel();
    for (int k = 0; k < 128; ++k) {
        int32_t& memory = m_key_memory[static_cast<size_t>(k)];
        if (memory == kNoKey) continue;
        // k is the pattern's key and memory its shift at note-on. The same clamp as in SendEvent
        // finds the key that was really sent: 120 with +10 ends 127.
        m_out.Add(m_clock, MakeMidiWord(kMidiNoteOff + channel, std::clamp(k + memory, 0, 127), 0));
        memory = kNoKey;
    }
    GetPlug(PN_MIDI_OUT)->WakeReceivers();
}

// Goes back to the start of the current bar, not of the song. Sounding notes are ended first,
// because moving a reader back puts off the note-offs it had still to send.
void ug_step_sequencer::Rewind() {
    AllNotesOff();
    m_tick_in_bar = 0;
    for (BarReader& reader : m_readers) {
        if (reader.bar != m_current) continue;
        reader.next = m_current->Count() > 0 ? 0 : -1;
        reader.counter = 0;
    }
}

void ug_step_sequencer::Tick() {
    m_tick_pending = false;
    if (m_start_pending) {
        m_start_pending = false;
        m_out.Add(m_clock, 0xFA);
    }
    RunTick(true);
    if (m_sync == SYNC_INTERNAL) {
        // The left-over part of a sample is carried on so that the tempo does not drift: steps of
        // 918.75 are queued as 918, 919, 919 and 919, together 3675 for four ticks.
        const double t = TickInterval() + m_fraction;
        const double whole = std::floor(t);
        m_fraction = t - whole;
        QueueNextTick(m_clock + static_cast<uint32_t>(whole));
    }
}

void ug_step_sequencer::TickFromClock() { RunTick(false); }

void ug_step_sequencer::RunTick(bool send_clock) {
    if (send_clock) m_out.Add(m_clock, 0xF8);
    // The older reader first: a note-off that a bar sends past its end comes
    // before the next bar's note-on of the same key at the same tick.
    Walk(m_readers[1 - m_newest_reader]);
    Walk(m_readers[m_newest_reader]);
    if (m_tick_in_bar % 48 == 0) {
        m_beat_level.store(100, std::memory_order_relaxed);
        QueueGuiUpdate();
    } else if (m_tick_in_bar % 48 == 12) {
        m_beat_level.store(0, std::memory_order_relaxed);
        QueueGuiUpdate();
    }
    ++m_tick_in_bar;
    // A bar of 96 ticks plays ticks 0 to 95; the next is loaded within the last of them, so its
    // first event can go out on the following tick.
    if (m_tick_in_bar >= std::max(m_current->m_length, 1)) LoadNextBar();
    GetPlug(PN_MIDI_OUT)->WakeReceivers();
}

// Sends what falls due at this tick. With delays 0 and 6 the first event goes out at once and the
// counter becomes 1; five more ticks bring it to 6 and the next one sends the second event. Events
// with delay 0 share a tick.
void ug_step_sequencer::Walk(BarReader& reader) {
    while (!reader.Done()) {
        const SeqEvent& e = reader.bar->At(reader.next);
        if (reader.counter != e.delay) {
            ++reader.counter;
            return;
        }
        ++reader.next;
        reader.counter = 0;
        // A pause uses up the rest of this tick, so the event after it comes one tick later than
        // its delay says.
        if (e.message == 0) return;
        SendEvent(e.message);
    }
    reader.next = -1;
}

void ug_step_sequencer::Drain(BarReader& reader) {
    while (!reader.Done()) {
        const int32_t message = reader.bar->At(reader.next).message;
        ++reader.next;
        if (MidiMessageKind(message) == kMidiNoteOff) SendEvent(message);
    }
    reader.next = -1;
}

void ug_step_sequencer::SendEvent(int32_t message) {
    if (IsSystemMessage(message)) {
        m_out.Add(m_clock, message);
        return;
    }
    const int kind = MidiMessageKind(message);
    const int key = MidiData1(message) & 0x7F;
    int32_t& memory = m_key_memory[static_cast<size_t>(key)];
    int out_key = key;
    if (kind == kMidiNoteOn) {
        memory = m_transpose;
        out_key = std::clamp(key + m_transpose, 0, 127);
    } else if (kind == kMidiNoteOff) {
        // No sounding note: a stop has already ended it.
        if (memory == kNoKey) return;
        out_key = std::clamp(key + memory, 0, 127);
        memory = kNoKey;
    }
    int32_t word = (message & ~0xFF) | kind | Channel();
    if (kind == kMidiNoteOn || kind == kMidiNoteOff) word = (word & ~0xFF00) | out_key << 8;
    m_out.Add(m_clock, word);
}

void ug_step_sequencer::LoadNextBar() {
    m_tick_in_bar = 0;
    // The mark first: data handed over after it was read marks the next bar.
    const bool reload = m_reload.exchange(false, std::memory_order_acq_rel);
    m_mailbox.Take();
    const SequenceData& data = m_mailbox.Front();
    int p = data.pattern;
    if (data.bar_mode) {
        if (!m_song_ended) {
            const int step = m_song_step + 1;
            // A chain of 3, 5, -1 plays 3, then 5, then 5 again at later bars. Running past entry
            // 99 counts as a negative entry and ends the song in the same way.
            const int entry = step < kBarChainLength ? data.bar_chain[static_cast<size_t>(step)] : -1;
            if (entry < 0) {
                // The song ends: its last bar repeats (the document's
                // pattern when the chain is empty).
                m_song_ended = true;
                if (m_song_step < 0) {
                    m_song_step = 0;
                    m_song_pattern = data.pattern;
                }
            } else {
                m_song_step = step;
                m_song_pattern = entry;
            }
            m_song_step_shown.store(m_song_step, std::memory_order_relaxed);
        }
        p = m_song_pattern;
    }
    // Takes a reader that has finished, so that the other can still send late note-offs; when both
    // are busy the second is drained below.
    BarReader* chosen = m_readers[0].Done() ? &m_readers[0] : &m_readers[1];
    // The current pattern is replayed without a rebuild, and a song alternating between two
    // patterns finds both bars ready, until a reload asks for fresh events.
    if (p != m_current->m_pattern || reload) {
        MidiBar* other = m_current == &m_bars[0] ? &m_bars[1] : &m_bars[0];
        if (other->m_pattern != p || reload) {
            // Never refill a bar that a reader still walks.
            for (BarReader& reader : m_readers)
                if (reader.bar == other && !reader.Done()) Drain(reader);
            data.BuildEventList(p, *other);
            other->m_pattern = p;
        }
        m_current = other;
    }
    if (!chosen->Done()) Drain(*chosen);
    m_newest_reader = chosen == &m_readers[0] ? 0 : 1;
    chosen->bar = m_current;
    chosen->next = m_current->Count() > 0 ? 0 : -1;
    chosen->counter = 0;
    QueueGuiUpdate();
}

}  // namespace kv
