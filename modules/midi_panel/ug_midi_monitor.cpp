/*
 * Turns each MIDI event into one line of text for the terminal. ProcessBlock queues the block's
 * messages as events, the base class runs the block, HandleEvent formats each UET_MIDI event
 * through FormatMessage, and Print hands the text to the terminal and asks for a GUI refresh. Open
 * has to find the terminal first, since Print drops text while m_tty is null.
 */
#include "modules/midi_panel/ug_midi_monitor.h"

#include <cstdio>

#include "modules/midi/midi_word.h"
#include "modules/midi_panel/ctl_tty.h"

namespace kv {

ug_midi_monitor::ug_midi_monitor() : m_controller_names(&BuildControllerNameTable()) { UseOwnProcessBlock(); }

void ug_midi_monitor::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug");
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "-1", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
                      0x3, "MIDI Channel");
}

void ug_midi_monitor::Open() {
    // Null when m_cug is null or not a Ctl_tty; the unit then runs on without printing.
    m_tty = dynamic_cast<Ctl_tty*>(m_cug);
    ug_base::Open();
    Print("Sound ON\n");
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_midi_monitor::ProcessBlock(int sample_frames) {
    // Queued before the base call, so that this block's messages are already events when the base
    // class runs the block.
    QueueMidiEvents(&m_midi_in, m_channel, PN_MIDI_IN);
    ug_base::ProcessBlock(sample_frames);
}

void ug_midi_monitor::HandleEvent(ug_event* e) {
    if (e->m_type != UET_MIDI) {
        ug_base::HandleEvent(e);
        return;
    }
    char line[96];
    if (FormatMessage(e->m_value1, m_channel, *m_controller_names, line, sizeof line)) Print(line);
}

bool ug_midi_monitor::FormatMessage(int32_t word, int channel, const ControllerNameTable& names, char* line,
                                    size_t size) {
    const int status = MidiStatusByte(word);
    const int d1 = MidiData1(word);
    int d2 = MidiData2(word);
    const int n = MidiChannelOf(word);
    const bool system = IsSystemMessage(word);
    // System messages skip the filter because their low nibble is part of the message type, not a
    // channel: 0xF8 would otherwise read as channel 8.
    if (!system && channel != -1 && n != channel) return false;
    int kind = status & 0xF0;
    // MIDI treats a note-on with velocity 0 as a note-off: 0x90, 60, 0 prints "C 1 Note Off ( 60,
    // 0)".
    if (kind == kMidiNoteOn && d2 == 0) kind = kMidiNoteOff;

    char text[64];
    switch (kind) {
        case 0x00: std::snprintf(text, sizeof text, "Zeros bytes!"); break;
        case 0x10:
        case 0x20:
        case 0x30:
        case 0x40:
        case 0x50:
        case 0x60:
        case 0x70: std::snprintf(text, sizeof text, "Byte = %02x %02x %02x", status & 0xF0, d1, d2); break;
        case kMidiNoteOff: std::snprintf(text, sizeof text, "Note Off (%3d,%3d)", d1, d2); break;
        case kMidiNoteOn: std::snprintf(text, sizeof text, "Note On  (%3d,%3d)", d1, d2); break;
        case kMidiPolyPressure: std::snprintf(text, sizeof text, "Pattern (%d)", d1); break;
        case kMidiControlChange:
            // The name table is indexed by d1 and covers 0..127, so a larger number must not reach
            // it.
            if (d1 >= 128)
                std::snprintf(text, sizeof text, "Cntlr: ILEGAL CNTRLR");
            else
                std::snprintf(text, sizeof text, "Cntlr: %.*s (%d)", kControllerNameChars,
                              names[static_cast<size_t>(d1)].c_str(), d2);
            break;
        // Programs are shown from 1: a data byte of 0 prints as 1.
        case kMidiProgramChange: std::snprintf(text, sizeof text, "Prg change (%3d)", d1 + 1); break;
        case kMidiChannelPressure: std::snprintf(text, sizeof text, "Channel Pressure (%3d)", d1); break;
        // Shows only the high seven bits of the bend, centred on 0: 0 prints -64, 64 prints 0 and
        // 127 prints 63.
        case kMidiPitchBend: std::snprintf(text, sizeof text, "Bender (%3d)", d2 - 64); break;
        default:
            // Only a high nibble of 0xF gets here, so the whole status byte tells the messages
            // apart.
            switch (status) {
                case 0xF8: std::snprintf(text, sizeof text, "CLOCK"); break;
                case 0xFA: std::snprintf(text, sizeof text, "CLOCK - Start"); break;
                case 0xFB: std::snprintf(text, sizeof text, "CLOCK - Continue"); break;
                case 0xFC: std::snprintf(text, sizeof text, "CLOCK - Stop"); break;
                default: std::snprintf(text, sizeof text, "SYSTEM (%x)", static_cast<unsigned>(word)); break;
            }
            break;
    }
    if (system)
        std::snprintf(line, size, "%s\n", text);
    else
        std::snprintf(line, size, "C%2d %s\n", n + 1, text);
    return true;
}

void ug_midi_monitor::Print(std::string_view text) {
    if (m_tty == nullptr) return;
    m_tty->AddLine(text);
    QueueGuiUpdate();
}

}  // namespace kv
