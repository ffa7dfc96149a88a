/*
 * Turns the keys held on one MIDI channel into a timed run of note-on and note-off messages.
 * OnMidiData maintains the key set, its lowest and highest key and the walking position;
 * OnInputStatusChange keeps the step length and the start point of new chords current.
 * ProcessArpeggio then asks NextKey for one key per step and sends the notes that fall in its
 * span. Open must come first, because it clears the set, caches the sample rate and installs the
 * process routine. Messages that are not notes for the arpeggiator leave OnMidiData unchanged.
 */
#include "plugins/arpeggiator/module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace arpeggiator {

using namespace kv_sdk;

namespace {

constexpr SdkOptions kSdkOptions{0, PinCountRule::HostOrDescribedCopyLast};

// Nothing is masked here, so callers must pass data bytes already within 0..127. MidiWord(0x90,
// 60, 100) gives 0x643C90: status in the low byte, then key, then velocity.
int MidiWord(int status, int data1, int data2) { return status | (data1 << 8) | (data2 << 16); }

}  // namespace

Module::Module(host_callback callback) : KVModule_base(callback, kSdkOptions) {
    // memset fills bytes, which works because the entries are uint8_t. The marker 255 lies outside
    // 0..127, so key 0 stays distinct from an empty entry.
    std::memset(m_held, kNoKey, sizeof m_held);
    std::memset(m_arp, kNoKey, sizeof m_arp);
    std::memset(m_velocity, 0, sizeof m_velocity);
}

bool Module::GetModuleProperties(module_properties* properties) {
    properties->name = "QX_Classic_Arp_Pub";
    properties->id = "Classic_Arp_QX2003aMid_PUB";
    properties->about =
        "QX Classic Arp v 1.3\n"
        "Place it between a MIDI input and a MIDI to CV module.\n"
        "- Up, Down, Up+Down and Down+Up over 1 to 4 octaves\n"
        "- tempo in BPM times a beat ratio, note length in percent of a step\n"
        "- note or constant velocity, hold\n"
        "Every other MIDI message passes through.";
    properties->flags = 0;
    return true;
}

bool Module::GetPinProperties(int index, pin_description* d) {
    // The cases below override only what differs from an enum input that defaults to 0.
    d->direction = DR_IN;
    d->datatype = DT_ENUM;
    d->default_value = "0";
    switch (index) {
    case PN_MIDI_IN: d->datatype = DT_MIDI; d->name = "MIDI In"; d->default_value = nullptr; return true;
    case PN_CHANNEL:
        d->variable = &m_channel; d->name = "Channel (1-16)";
        d->type_text = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
        return true;
    case PN_TEMPO:
        d->variable = &m_tempo; d->datatype = DT_AUDIO; d->name = "BPM Tempo"; d->default_value = "120.0";
        d->type_text = "240,30,240,30";
        return true;
    case PN_RATIO:
        d->variable = &m_ratio; d->datatype = DT_AUDIO; d->name = "Beat Ratio"; d->default_value = "1.0";
        d->type_text = "4,0.05,4,0.05";
        return true;
    case PN_PLAY_MODE: d->variable = &m_play_mode; d->name = "Play Mode"; d->type_text = "On Beat"; return true;
    case PN_ARP_MODE:
        d->variable = &m_arp_mode; d->name = "Arp Mode"; d->type_text = "OFF,Up,Down,Up+Down,Down+Up";
        return true;
    case PN_OCT_RANGE:
        // The enum values are semitones, so m_oct_range is directly the highest octave offset:
        // choice 3 gives 24, which plays the offsets 0, 12 and 24.
        d->variable = &m_oct_range; d->name = "Oct Range"; d->type_text = "1=0,2=12,3=24,4=36";
        return true;
    case PN_VELOCITY_MODE:
        d->variable = &m_velocity_mode; d->name = "Velocity Mode"; d->type_text = "Note,Constant";
        return true;
    case PN_HOLD: d->variable = &m_hold; d->name = "Arp Hold"; d->type_text = "OFF,ON"; return true;
    case PN_GATE:
        d->variable = &m_gate; d->datatype = DT_AUDIO; d->name = "Note Gate: %"; d->default_value = "50";
        d->type_text = "105,5,105,5";
        return true;
    case PN_MIDI_OUT:
        d->direction = DR_OUT; d->datatype = DT_MIDI; d->name = "MIDI Out"; d->default_value = nullptr;
        return true;
    case PN_TRANSPOSE_CHANNEL:
        d->variable = &m_transpose_channel; d->name = "Transpose Channel (1-16)"; d->type_text = "OFF";
        return true;
    case PN_TRANSPOSE_MODE:
        d->variable = &m_transpose_mode; d->name = "Transpose Mode"; d->type_text = "Free,Reset";
        return true;
    default:
        return false;
    }
}

void Module::Open() {
    KVModule_base::Open();
    m_sample_rate = SampleRate();
    // Samples per minute, so that dividing by beats per minute yields samples per beat.
    m_rate_x60 = m_sample_rate * 60.0;
    std::memset(m_held, kNoKey, sizeof m_held);
    std::memset(m_arp, kNoKey, sizeof m_arp);
    std::memset(m_velocity, kNoKey, sizeof m_velocity);
    // Zero makes ProcessArpeggio compute a real step before its first note, even if no input
    // change has done so.
    m_step = 0.0;
    m_origin_offset = 0.0;
    m_gate_length = 0.0;
    m_direction = m_start_direction = 1;
    m_lowest = 0;
    m_highest = 127;
    m_transpose = 0;
    SetProcessRoutine(static_cast<ProcessRoutine>(&Module::ProcessArpeggio));
}

// At 44100 Hz, 120 BPM arrives as 12.0 and a ratio of 1 as 0.1: 2646000 / 12 * 0.1 = 22050
// samples. A gate of 50 percent arrives as 5.0, so the note lasts 22050 * 5.0 * 0.1 = 11025
// samples.
void Module::ComputeStep(float tempo, float ratio, float gate) {
    // Values are volts / 10; the factors of ten of tempo and ratio cancel.
    double step = m_rate_x60 / tempo * ratio;
    // A step too short to play (or no number at all: a tempo of 0 or a
    // broken input) becomes 100 samples.
    if (!(step >= 10.0) || !std::isfinite(step)) step = 100.0;
    m_step = step;
    // The upper limit keeps the later cast to uint32_t in range. Above 100 percent the note-off
    // falls after the next step's note-on, so notes overlap.
    const double gate_length = step * gate * 0.1;
    m_gate_length = std::isfinite(gate_length) ? std::clamp(gate_length, 0.0, 2.0e9) : 0.0;
}

// Controller 123 is the MIDI "all notes off" message; it goes out on the arpeggiator's channel at
// the current clock.
void Module::SendAllNotesOff() {
    Pin(PN_MIDI_OUT)->TransmitMidi(SampleClock(), MidiWord(0xB0 | (m_channel & 0x0F), 123, 0));
}

// Start direction and octave are only copied into the walk when a new chord begins, whereas
// m_range is read by NextKey and so affects a running arpeggio at once. Down with a range of 24
// starts at offset 24 and falls to 0.
void Module::SetChordStart() {
    m_range = std::clamp<int>(m_oct_range, 0, 36);
    if (m_arp_mode == ARP_DOWN || m_arp_mode == ARP_DOWN_UP) {
        m_start_direction = -1;
        m_start_octave = m_range;
    } else {
        m_start_direction = 1;
        m_start_octave = 0;
    }
}

void Module::OnInputStatusChange(KVPin* pin) {
    switch (pin->Index()) {
    // A streaming input can change without another status call, so these flags make
    // ProcessArpeggio read the values again on each running call.
    case PN_TEMPO: m_tempo_streams = pin->State() == ST_RUN; break;
    case PN_RATIO: m_ratio_streams = pin->State() == ST_RUN; break;
    case PN_GATE: m_gate_streams = pin->State() == ST_RUN; break;
    case PN_PLAY_MODE: SendAllNotesOff(); break;
    case PN_ARP_MODE:
        if (m_arp_mode == ARP_OFF) {
            // Keys held now are released through the pass-through path, so
            // forget them: otherwise they would count as held for good and
            // never play again.
            std::memset(m_held, kNoKey, sizeof m_held);
            std::memset(m_arp, kNoKey, sizeof m_arp);
            m_held_count = 0;
            m_arp_count = 0;
            m_running = false;
            SendAllNotesOff();
        }
        SetChordStart();
        break;
    case PN_OCT_RANGE: SetChordStart(); break;
    case PN_HOLD:
        // With hold off and no key down, no later note-off would come to stop the arpeggio, so it
        // is stopped here.
        if (m_hold == 0 && m_held_count == 0) m_running = false;
        break;
    default: break;
    }
    ComputeStep(Pin(PN_TEMPO)->GetValue(), Pin(PN_RATIO)->GetValue(), Pin(PN_GATE)->GetValue());
}

void Module::OnMidiData(int timeStamp, int message, short /*pin*/) {
    const uint32_t time = static_cast<uint32_t>(timeStamp);
    const int status = message & 0xFF;
    const int key = (message >> 8) & 0x7F;
    const int velocity = (message >> 16) & 0x7F;
    // Only note-on and note-off (0x80..0x9F) on the chosen channel feed the arpeggio, and only
    // while a mode is selected.
    if (status > 0x9F || status < 0x80 || m_arp_mode == ARP_OFF || (status & 0x0F) != (m_channel & 0x0F)) {
        Pin(PN_MIDI_OUT)->TransmitMidi(time, message);
        return;
    }
    // By MIDI convention a note-on with velocity 0 is a release.
    const bool note_on = (status & 0xF0) == 0x90 && velocity > 0;
    if (note_on) {
        // A repeated press must not raise m_held_count, or the single release that follows would
        // leave the count above zero.
        if (m_held[key] != kNoKey) return;
        m_held[key] = static_cast<uint8_t>(key);
        ++m_arp_count;
        if (m_held_count++ == 0) {
            // A new chord replaces the set and starts at this key.
            m_position = m_lowest = m_highest = key;
            m_first_velocity = velocity;
            m_octave = m_start_octave;
            m_direction = m_start_direction;
            m_arp_count = 1;
            // The first step sounds at once.
            if (!m_running) m_origin_offset = double(int32_t(time - SampleClock())) - m_step;
            m_running = true;
            // Must precede the store of the new key below; it drops the keys that hold kept from
            // the previous chord.
            std::memset(m_arp, kNoKey, sizeof m_arp);
        }
        m_arp[key] = static_cast<uint8_t>(key);
        m_velocity[key] = static_cast<uint8_t>(velocity);
        m_lowest = std::min(m_lowest, key);
        m_highest = std::max(m_highest, key);
        return;
    }
    // A release without a recorded press must not lower the count of held keys.
    if (m_held[key] == kNoKey) return;
    m_held[key] = kNoKey;
    m_held_count = std::max(0, m_held_count - 1);
    // On hold the key leaves m_held, so it can be pressed again, but stays in m_arp and goes on
    // sounding.
    if (m_hold != 0) return;
    m_arp[key] = kNoKey;
    m_arp_count = m_held_count;
    if (m_arp_count == 0) m_running = false;
    // The bounds shrink to the nearest remaining key: with 60, 64 and 67, releasing 67 scans down
    // to 64. When the last key goes they end at 0 and 127, which does no harm because the next
    // chord sets both to its first key.
    if (key == m_highest) {
        int k = key - 1;
        while (k > 0 && m_arp[k] == kNoKey) --k;
        m_highest = std::max(k, 0);
    }
    if (key == m_lowest) {
        int k = key + 1;
        while (k < 127 && m_arp[k] == kNoKey) ++k;
        m_lowest = std::min(k, 127);
    }
}

// Walks m_position through the key range and changes octave at its ends. Keys 60 and 64 with range
// 12 in Up mode sound as 60, 64, 72, 76, then 60 again. The returned key is not stepped over here;
// the caller advances m_position afterwards.
int Module::NextKey() {
    const bool turns = m_arp_mode == ARP_UP_DOWN || m_arp_mode == ARP_DOWN_UP;
    // Each pass moves one key or changes octave: a few hundred passes cover
    // every key of every octave both ways; more means the set is empty.
    for (int pass = 0; pass < 2048; ++pass) {
        // A single key in a single octave cannot turn: the turns below go to key - 1 and key + 1,
        // and would jump over it until the passes run out. It restarts instead.
        const bool restart = !turns || (m_range == 0 && m_arp_count == 1);
        if (m_position > m_highest) {
            m_octave += 12;
            if (m_octave <= m_range) {
                m_position = m_lowest;
            } else if (restart) {
                m_octave = 0;
                m_position = m_lowest;
            } else {
                // Turn without repeating the top note.
                m_octave = m_range;
                m_direction = -1;
                m_position = m_highest - 1;
            }
            continue;
        }
        if (m_position < m_lowest) {
            m_octave -= 12;
            if (m_octave >= 0) {
                m_position = m_highest;
            } else if (restart) {
                m_octave = m_range;
                m_position = m_highest;
            } else {
                // The mirror of the upper turn: the bottom note has just sounded, so the walk
                // resumes one key above it.
                m_octave = 0;
                m_direction = 1;
                m_position = m_lowest + 1;
            }
            continue;
        }
        if (m_position < 0 || m_position > 127 || m_arp[m_position] == kNoKey) {
            m_position += m_direction;
            continue;
        }
        return m_position;
    }
    return -1;
}

void Module::ProcessArpeggio(int /*bufferOffset*/, int sampleFrames) {
    if (!m_running) {
        // Sleep is put off while m_events is set.
        if (!m_events) CallHost(HOST_SLEEP);
        return;
    }
    // A step of 0 (no input status seen yet) would never advance.
    if (m_tempo_streams || m_ratio_streams || m_gate_streams || !(m_step >= 10.0))
        ComputeStep(Pin(PN_TEMPO)->GetValue(), Pin(PN_RATIO)->GetValue(), Pin(PN_GATE)->GetValue());
    const uint32_t t = SampleClock();
    const int channel = m_channel & 0x0F;
    // One span may hold several steps. With origin 0, step 100 and 256 frames, steps fall at 100
    // and 200; the origin then becomes 200 - 256 = -56, and the next call plays its first step at
    // 44.
    while (m_origin_offset + m_step <= sampleFrames) {
        const int key = NextKey();
        if (key < 0) {
            m_running = false;
            break;
        }
        // Moves past the key just taken, in the direction NextKey may have reversed; otherwise the
        // same key would come back on the next step.
        m_position += m_direction;
        m_origin_offset += m_step;
        // If the step has shrunk, a step can already be overdue with a negative offset. It is sent
        // at the start of the span, since converting a negative double to unsigned is undefined.
        const uint32_t note_time = t + static_cast<uint32_t>(std::max(0.0, std::floor(m_origin_offset)));
        // The mask keeps the data byte valid by wrapping: key 120 with offset 36 gives 156, which
        // is sent as 28.
        const int note = (key + m_octave + m_transpose) & 0x7F;
        const int velocity = m_velocity_mode == VELOCITY_CONSTANT ? m_first_velocity : m_velocity[key];
        Pin(PN_MIDI_OUT)->TransmitMidi(note_time, MidiWord(0x90 | channel, note, velocity));
        // The note-off is sent ahead with its future time and the same note number, so it still
        // matches when the octave changes or the arpeggio stops.
        Pin(PN_MIDI_OUT)->TransmitMidi(note_time + static_cast<uint32_t>(m_gate_length),
                                       MidiWord(0x80 | channel, note, velocity));
    }
    m_origin_offset -= sampleFrames;
}

}  // namespace arpeggiator

namespace kv_sdk {

KVModule_base* NewModule(host_callback callback) {
    // The nothrow form returns null when memory runs out, rather than throwing into the caller.
    return new (std::nothrow) arpeggiator::Module(callback);
}

}  // namespace kv_sdk
