#pragma once
// "Monitor": passes "Signal in" through to "Signal Out" unchanged and
// reports on it into its terminal (Ctl_tty): the input's state changes, its
// voltage or its count of denormal samples every "Print Time" seconds, and
// the MIDI it receives. "Open" is printed at each sound start. It never
// sleeps: the pass-through is its only routine. Display modes 0 ("Func
// List") and 1 ("Func Changes"), "Print 'tick' processing" and "Use Trace
// Window" print nothing; the pins stay for the document.
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "base/midi_controller_list.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class Ctl_tty;

class ug_monitor : public ug_base {
public:
    enum {
        PN_MIDI_IN,
        PN_CHANNEL,
        PN_SIGNAL_IN,
        PN_SIGNAL_OUT,
        PN_PRINT_TIME,
        PN_PRINT_STATE_CHANGES,
        PN_PRINT_TICKS,
        PN_DISPLAY_MODE,
        PN_USE_TRACE_WINDOW
    };
    enum { DM_FUNC_LIST, DM_FUNC_CHANGES, DM_IN_VOLTAGE, DM_DENORMAL_COUNT };

    ug_monitor();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_monitor(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: the intervals from the sample rate ("Print Time" in
    // seconds; the refresh every tenth of a second), the first ticks
    // scheduled, "Open" printed.
    void Open() override;
    void ProcessBlock(int sample_frames) override;
    void HandleEvent(ug_event* e) override;
    // Audio thread: "Signal in" changes are reported (when asked) and passed
    // to "Signal Out" at the unit's clock.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The line printed for a message (no line feed), or false when the
    // channel filter drops it. `channel`: 0..15, or -1 for all; a system
    // message is compared by its low nibble too.
    static bool FormatMessage(int32_t word, int channel, const ControllerNameTable& names, char* line,
                              size_t size);
    // The print interval in samples for a "Print Time" at a sample rate: 0
    // (no printing) unless it is a finite count from 1 to 2^31 - 1.
    static int32_t PrintIntervalFor(double print_time_s, float sample_rate);

    int32_t DenormalCount() const { return m_denormal_count; }
    int32_t PrintInterval() const { return m_print_interval; }

private:
    void PassThrough(int offset, int count);
    void PrintTick();
    void RefreshTick();
    void Print(std::string_view text);

    midi_input m_midi_in;
    int16_t m_channel = 0;
    int16_t m_display_mode = DM_FUNC_LIST;
    float* m_in = nullptr;
    float* m_out = nullptr;
    silent_input m_silence;
    int32_t m_denormal_count = 0;
    int32_t m_last_printed_count = -1;
    int32_t m_print_interval = 0;
    int32_t m_refresh_interval = 0;
    double m_print_time_s = 0.0;
    bool m_print_state_changes = false;
    bool m_print_ticks = false;
    bool m_use_trace_window = false;
    int32_t m_input_status = ST_STOP;
    int32_t m_refreshed_status = ST_STOP;
    // NaN: the first tick in voltage mode always prints.
    float m_last_printed_volts;
    const ControllerNameTable* m_controller_names;
    Ctl_tty* m_tty = nullptr;
};

}  // namespace kv
