#pragma once
// A MIDI channel message as the engine carries it in one word:
// status | data1 << 8 | data2 << 16 (the layout of MIDI buffer entries and
// UET_MIDI events).
#include <cstdint>

namespace kv {

constexpr int32_t MakeMidiWord(int status, int data1 = 0, int data2 = 0) {
    return (status & 0xFF) | (data1 & 0xFF) << 8 | (data2 & 0xFF) << 16;
}
// The status byte, channel nibble included.
constexpr int MidiStatusByte(int32_t word) { return word & 0xFF; }
// The message kind without its channel (0x80 .. 0xE0), or 0xF0 and above
// for system messages.
constexpr int MidiMessageKind(int32_t word) {
    const int status = word & 0xFF;
    return status >= 0xF0 ? status : status & 0xF0;
}
constexpr int MidiChannelOf(int32_t word) { return word & 0x0F; }
constexpr int MidiData1(int32_t word) { return (word >> 8) & 0xFF; }
constexpr int MidiData2(int32_t word) { return (word >> 16) & 0xFF; }
constexpr bool IsSystemMessage(int32_t word) { return (word & 0xF0) == 0xF0; }

// Message kinds.
constexpr int kMidiNoteOff = 0x80;
constexpr int kMidiNoteOn = 0x90;
constexpr int kMidiPolyPressure = 0xA0;
constexpr int kMidiControlChange = 0xB0;
constexpr int kMidiProgramChange = 0xC0;
constexpr int kMidiChannelPressure = 0xD0;
constexpr int kMidiPitchBend = 0xE0;

}  // namespace kv
