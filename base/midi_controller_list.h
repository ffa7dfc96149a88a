#pragma once
// The MIDI controller choice list: the one text from which every controller
// selector is built (the "MIDI Controller ID" pin of every control, the MIDI
// units' controller pins).

namespace kv {

// "<none>=-1" followed by the controllers 0 to 127, "0 - Bank Select" to
// "127 - Polyphonic". Controllers 98 and 100 have no item: the items
// "98/99 - NRPN" and "100/101 - RPN" carry the values 99 and 101, which
// address a parameter by NRPN and by RPN. A static text.
const char* MidiControllerChoiceList();

}  // namespace kv
