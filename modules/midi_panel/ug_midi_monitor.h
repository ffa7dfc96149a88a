#pragma once
// "MIDI Monitor": prints one line per MIDI message it receives into its
// terminal (Ctl_tty), on the audio thread, and "Sound ON" at each sound
// start. It sleeps between messages.
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "base/midi_controller_list.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class Ctl_tty;

class ug_midi_monitor : public ug_base {
public:
    enum { PN_MIDI_IN, PN_CHANNEL };
    // A controller's name as the monitors print it: its table entry, cut to
    // this many characters.
    static constexpr int kControllerNameChars = 20;

    ug_midi_monitor();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_monitor(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: the terminal is found, "Sound ON" printed, and the
    // unit sleeps until a message comes.
    void Open() override;
    // Audio thread: the pending messages that pass the channel become
    // UET_MIDI events, handled in time order.
    void ProcessBlock(int sample_frames) override;
    void HandleEvent(ug_event* e) override;

    // The line printed for a message (no line feed), or false when the
    // channel filter drops it. `channel`: 0..15, or -1 for all.
    static bool FormatMessage(int32_t word, int channel, const ControllerNameTable& names, char* line,
                              size_t size);

private:
    // Audio thread: to the terminal, then a refresh request.
    void Print(std::string_view text);

    midi_input m_midi_in;
    int16_t m_channel = -1;
    const ControllerNameTable* m_controller_names;
    Ctl_tty* m_tty = nullptr;
};

}  // namespace kv
