/*
 * Holds the set-up and usage text that both MIDI-learn modules append to their own title line, so
 * the two descriptions stay the same.
 */
#pragma once
// The about text both MIDI-learn modules show after their first line.

namespace midi_learn {

// A macro rather than a constant, because the modules join it to their title by placing string
// literals side by side, which only works on literals. Every line but the last needs its trailing
// backslash.
#define MIDI_LEARN_ABOUT_BODY                                                                          \
    "By zrmaker, with thanks to the module SDK's authors.\n"                                           \
    "Adds the learning of MIDI controller assignments to MIDI automation.\n"                           \
    "Set-up: put module A between the MIDI source and the MIDI Automator's \"MIDI In\"; connect "     \
    "module B's \"MIDI Automator In\" to the Automator's \"MIDI Out\"; feed the same MIDI source to "  \
    "the \"MIDI In\" of both; give both the same unique \"ID\" text (it only names the map and the "   \
    "folder of its file \"MIDIControllers.txt\"); give every control to automate a controller "        \
    "number of its own.\n"                                                                             \
    "Use: raise \"Learn\" on module B (\"Status\" lights), move the panel control, then the external " \
    "controller: the pair is stored and learning ends. \"Reset All\" forgets every pair."

}  // namespace midi_learn
