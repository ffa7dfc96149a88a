/*
 * Copies the input signal to the output and reports on it from three sides: InputStateChanged when
 * the input's state changes, PrintTick at the print interval, and HandleEvent for MIDI. All of
 * them write through Print, which needs the terminal that Open looks up. PassThrough keeps the
 * running denormal count that PrintTick reads. The two ticks are function calls queued on the
 * unit's clock, and each queues its own successor, so Open has to start them.
 */
#include "modules/midi_panel/ug_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/conversions.h"
#include "engine/core/smart_output.h"
#include "engine/core/uplug.h"
#include "modules/midi/midi_word.h"
#include "modules/midi_panel/ctl_tty.h"
#include "modules/midi_panel/ug_midi_monitor.h"

namespace kv {

ug_monitor::ug_monitor()
    : m_last_printed_volts(std::numeric_limits<float>::quiet_NaN()),
      m_controller_names(&BuildControllerNameTable()) {
    UseOwnProcessBlock();
}

void ug_monitor::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug");
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
                      0x3, "MIDI Channel");
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY,
                      "Signal to Monitor, passed direct through to Output", &m_in);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
    pins.emplace_back(&m_print_time_s, "Print Time", DR_PARAMETER, DT_DOUBLE, "0", "", 0,
                      "Time in seconds between debug window printouts. (0 for none");
    pins.emplace_back(&m_print_state_changes, "Print Input Stat Changes", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Print changes in input status to debug window");
    pins.emplace_back(&m_print_ticks, "Print 'tick' processing", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Prints debug info for every processed sample (passthru routine)");
    pins.emplace_back(&m_display_mode, "Disp Mode", DR_IN, DT_ENUM, "0",
                      "Func List, Func Changes, In Voltage, Denormal Count", 0, "");
    pins.emplace_back(&m_use_trace_window, "Use Trace Window", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Prints debug info to C++ trace window");
}

int32_t ug_monitor::PrintIntervalFor(double print_time_s, float sample_rate) {
    // Fractions of a sample are dropped: 0.5 s at 44100 Hz gives 22050, and a time shorter than
    // one sample gives 0, which turns printing off.
    const double samples = std::trunc(static_cast<double>(sample_rate) * print_time_s);
    // A count the clock cannot step by (NaN, infinite, 2^31 or more) would
    // be an undefined conversion: such a setting prints nothing.
    if (!std::isfinite(samples) || samples < 1.0 || samples >= 2147483648.0) return 0;
    return static_cast<int32_t>(samples);
}

void ug_monitor::Open() {
    m_tty = dynamic_cast<Ctl_tty*>(m_cug);
    m_flags |= UGF_NEVER_SLEEP;
    ug_base::Open();
    m_silence.Fill(this, {&m_in});
    SET_PROCESS(&ug_monitor::PassThrough);
    // In samples: 4410 at 44100 Hz. The minimum of 1 keeps RefreshTick from queueing itself again
    // at the same clock when the rate is below 10.
    m_refresh_interval = std::max(1, static_cast<int>(SampleRate()) / 10);
    m_print_interval = PrintIntervalFor(m_print_time_s, SampleRate());
    // PrintTick adds this interval to the clock to queue its successor, so it must not be started
    // with an interval of 0.
    if (m_print_interval > 0)
        QueueFunctionCall(m_clock + static_cast<uint32_t>(m_print_interval), static_cast<ug_func>(&ug_monitor::PrintTick));
    QueueFunctionCall(m_clock + static_cast<uint32_t>(m_refresh_interval), static_cast<ug_func>(&ug_monitor::RefreshTick));
    Print("Open\n");
}

void ug_monitor::ProcessBlock(int sample_frames) {
    // Has to come before the base call, which runs the block with the events queued here.
    QueueMidiEvents(&m_midi_in, m_channel, PN_MIDI_IN);
    ug_base::ProcessBlock(sample_frames);
}

void ug_monitor::HandleEvent(ug_event* e) {
    if (e->m_type != UET_MIDI) {
        ug_base::HandleEvent(e);
        return;
    }
    char line[96];
    if (FormatMessage(e->m_value1, m_channel, *m_controller_names, line, sizeof line)) Print(line);
}

void ug_monitor::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    // Changes on the other pins are neither reported nor passed on.
    if (connection->m_target->GetIndex() != PN_SIGNAL_IN) return;
    if (m_print_state_changes) {
        const uint32_t rate = static_cast<uint32_t>(SampleRate());
        char line[96];
        // Guards the divisions by the rate; without a usable rate only the status line is printed.
        if (rate > 0) {
            // The sample figure is the remainder within the current second, not the whole clock:
            // clock 66150 at 44100 Hz prints 1.500 sec and 22050 samps. The product with 1000 is
            // taken in 64 bits so that it cannot wrap.
            std::snprintf(line, sizeof line, "%3u.%03u sec (%05u samps) ", m_clock / rate,
                          static_cast<unsigned>(static_cast<uint64_t>(m_clock % rate) * 1000 / rate), m_clock % rate);
            Print(line);
        }
        // Signals are held at a tenth of their voltage, so 0.5 prints as 5.00 V. This is a second
        // Print call and so a second line in the terminal.
        std::snprintf(line, sizeof line, "Inp Status %s.   %.2f V", GetStatString(state),
                      GetPlug(PN_SIGNAL_IN)->GetCurrentValue() * 10.0f);
        Print(line);
        // Recorded only when state printing is on; RefreshTick compares this field and stays idle
        // otherwise.
        m_input_status = state;
        QueueGuiUpdate();
    }
    // Runs whether or not anything was printed: the output's state has to follow the input's,
    // since the samples are copied through.
    GetPlug(PN_SIGNAL_OUT)->TransmitState(m_clock, state);
}

void ug_monitor::PassThrough(int offset, int count) {
    const float* in = m_in + offset;
    float* out = m_out + offset;
    // The count goes on from earlier calls and is per sample, so a steady denormal input adds one
    // for every sample that passes.
    int32_t denormals = m_denormal_count;
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        out[i] = x;
        denormals += IsDenormal(x) ? 1 : 0;
    }
    m_denormal_count = denormals;
}

void ug_monitor::PrintTick() {
    char line[64];
    // The two other modes print nothing but still queue the next tick below, so a change of mode
    // takes effect at the following tick.
    if (m_display_mode == DM_IN_VOLTAGE) {
        const float value = GetPlug(PN_SIGNAL_IN)->GetCurrentValue();
        // Prints only when the value has changed since the last print. A NaN input differs even
        // from itself and prints at every tick.
        if (value != m_last_printed_volts) {
            m_last_printed_volts = value;
            std::snprintf(line, sizeof line, "%f Volts\n", value * 10.0f);
            Print(line);
        }
    } else if (m_display_mode == DM_DENORMAL_COUNT) {
        // The last printed count starts at -1, so the first tick in this mode prints even a count
        // of 0.
        if (m_denormal_count != m_last_printed_count) {
            m_last_printed_count = m_denormal_count;
            std::snprintf(line, sizeof line, "%d Denormals\n", m_denormal_count);
            Print(line);
        }
    }
    QueueFunctionCall(m_clock + static_cast<uint32_t>(m_print_interval), static_cast<ug_func>(&ug_monitor::PrintTick));
}

void ug_monitor::RefreshTick() {
    if (m_input_status != m_refreshed_status) {
        QueueGuiUpdate();
        m_refreshed_status = m_input_status;
        // A one-off change falls back to stopped after its refresh. The next tick sees that as a
        // further change and asks for one more refresh, after which the two fields agree and the
        // ticks go quiet.
        if (m_input_status == ST_ONE_OFF) m_input_status = ST_STOP;
    }
    QueueFunctionCall(m_clock + static_cast<uint32_t>(m_refresh_interval),
                      static_cast<ug_func>(&ug_monitor::RefreshTick));
}

bool ug_monitor::FormatMessage(int32_t word, int channel, const ControllerNameTable& names, char* line, size_t size) {
    const int status = MidiStatusByte(word);
    const int d1 = MidiData1(word);
    const int d2 = MidiData2(word);
    if (channel != -1 && MidiChannelOf(word) != channel) return false;
    int kind = status & 0xF0;
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
    if (kind == kMidiNoteOn && d2 == 0) kind = kMidiNoteOff;
    switch (kind) {
        case 0x00: std::snprintf(line, size, "Zeros bytes!\n"); break;
        case kMidiNoteOff: std::snprintf(line, size, "Note Off (%3d,%3d)\n", d1, d2); break;
        case kMidiNoteOn: std::snprintf(line, size, "Note On  (%3d,%3d)\n", d1, d2); break;
        case kMidiPolyPressure: std::snprintf(line, size, "Patern (%d)\n", d1); break;
        case kMidiControlChange:
            // The name table covers 0..127; a larger number is named as such.
            if (d1 >= 128)
                std::snprintf(line, size, "Control (ILEGAL CNTRLR 0x%02x )\n", d2);
            else
                std::snprintf(line, size, "Control (%.*s 0x%02x )\n", ug_midi_monitor::kControllerNameChars,
                              names[static_cast<size_t>(d1)].c_str(), d2);
            break;
        // The raw program number, from 0; ug_midi_monitor prints the same message counted from 1.
        case kMidiProgramChange: std::snprintf(line, size, "Prg change (%3d)\n", d1); break;
        case kMidiChannelPressure: std::snprintf(line, size, "Channel Pressure (%3d)\n", d1); break;
        case kMidiPitchBend: std::snprintf(line, size, "Bender (%3d)\n", d1); break;
        default:  // 0x10 to 0x70 and the system messages
            std::snprintf(line, size, "Byte = %02x %02x %02x\n", status & 0xF0, d1, d2);
            break;
    }
    return true;
}

void ug_monitor::Print(std::string_view text) {
    // Without a terminal the text is dropped and no refresh is requested.
    if (m_tty == nullptr) return;
    m_tty->AddLine(text);
    QueueGuiUpdate();
}

}  // namespace kv
