/*
 * Each block drains the input readers into one ring by repeatedly taking the earliest head entry,
 * then wakes the receivers or picks the sleeping routine before the base runs.
 */
#include "engine/graph/ug_adder_midi.h"

#include "engine/core/uplug.h"

namespace kv {

ug_adder_midi::ug_adder_midi() {
    UseOwnProcessBlock();
    SET_PROCESS(&ug_base::ProcessNothing);
}

ug_adder_midi::~ug_adder_midi() { DeletePlugs(); }

void ug_adder_midi::ListInterface(std::vector<InterfaceObject>& pins) {
    // The order matters: PN_OUT and PN_IN index these pins, and ug_base::Connect takes plug 0 as
    // output and plug 1 as input.
    pins.emplace_back(nullptr, "Out", DR_OUT, DT_MIDI, "", "", 0, "");
    pins.emplace_back(nullptr, "In", DR_IN, DT_MIDI, "", "", IOF_MULTI_INPUT, "");
}

void ug_adder_midi::SetupPlugs() {
    GetPlug(PN_OUT)->m_variable = &m_output;
    GetPlug(PN_IN)->m_variable = &m_inputs;
}

bool ug_adder_midi::Merge() {
    bool moved = false;
    const int count = m_inputs.Count();
    for (;;) {
        // The earliest next entry; scanning from the last reader and taking
        // only a strictly earlier time, so the highest index wins a tie.
        midi_input* best = nullptr;
        uint32_t best_time = 0;
        for (int i = count - 1; i >= 0; --i) {
            midi_input& reader = m_inputs.m_readers[static_cast<size_t>(i)];
            if (reader.IsEmpty()) continue;
            const uint32_t t = reader.Peek().m_time;
            // With heads at 5, 3 and 3, reader 2 goes first, then 1, then 0; best_time means
            // nothing until best is set.
            if (!best || ClockBefore(t, best_time)) {
                best = &reader;
                best_time = t;
            }
        }
        // Ends only when every reader is empty.
        if (!best) return moved;
        m_output.Add(best->Next());
        moved = true;
    }
}

void ug_adder_midi::ProcessBlock(int sample_frames) {
    if (Merge())
        GetPlug(PN_OUT)->WakeReceivers();
    else
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    ug_base::ProcessBlock(sample_frames);
}

}  // namespace kv
