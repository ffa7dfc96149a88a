#pragma once
// The MIDI controller choice list: the one text from which every controller
// selector is built (the "MIDI Controller ID" pin of every control, the MIDI
// units' controller pins), the controller-name table the MIDI monitors
// print, and the 14-bit controller arithmetic.
#include <array>
#include <cstdint>
#include <string>

namespace kv {

// "<none>=-1" followed by the controllers 0 to 127, "0 - Bank Select" to
// "127 - Polyphonic". Controllers 98 and 100 have no item: the items
// "98/99 - NRPN" and "100/101 - RPN" carry the values 99 and 101, which
// address a parameter by NRPN and by RPN. A static text.
const char* MidiControllerChoiceList();

// 14-bit controller values, held in a 16-bit word: the high 7 bits (MSB,
// the controller's own message) above the low 7 (LSB, the controller 32
// above). Callers pass 7-bit values.
// Replaces the low 7 bits, keeping the high 7.
constexpr uint16_t Set14BitLsb(uint16_t word, int lsb) {
    return static_cast<uint16_t>(lsb + (word & 0x3F80));
}
// Replaces the high 7 bits, keeping the low 7.
constexpr uint16_t Set14BitMsb(uint16_t word, int msb) {
    return static_cast<uint16_t>((msb << 7) | (word & 0x7F));
}
// The word read as a signed 16-bit number over 16256 (127 x 128): MSB 127
// with LSB 0 is exactly 1.0, the 14-bit maximum 16383 about 1.0078.
constexpr float Controller14ToNormalised(uint16_t word) {
    return static_cast<float>(static_cast<int16_t>(word)) / 16256.0f;
}

// The controller-name table: one text per controller number, the item of
// the choice list that carries that number, or the number as "%3d" where
// the list has none (98 and 100). Built once per process on first use;
// read-only afterwards, so any thread may read it.
using ControllerNameTable = std::array<std::string, 128>;
const ControllerNameTable& BuildControllerNameTable();

}  // namespace kv
