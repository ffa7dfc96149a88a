#pragma once
// "MIDI Automator Output": the partner unit of a MIDI automator, placed by
// the engine itself. The container hands it every change of a registered
// control (AutomatorOutput::SendController) and it writes the matching
// control-change messages to the automator module's "MIDI Out".
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"
#include "engine/voices/automator_output.h"

namespace kv {

class ug_midi_automator;

class ug_midi_automator_out : public ug_base, public AutomatorOutput {
public:
    enum { PN_CHANNEL, PN_HIDDEN_INPUT, PN_MIDI_OUT, PN_HIDDEN_OUTPUT };

    ug_midi_automator_out();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_automator_out(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;

    // Audio thread: sends the control's value as controller messages on the
    // automator's channel (channel 1 when it listens to all), stamped time.
    // Nothing when the controller is negative, "MIDI Out" is not connected
    // or the unit is not open; a change stamped before the previous one, or
    // before the unit's clock, is dropped.
    void SendController(uint32_t time, int16_t controller, int32_t number, float normalised) override;

    // Set by the automator's document module when it builds both units.
    void SetAutomator(ug_midi_automator* automator) { m_automator = automator; }

private:
    void Write(uint32_t time, int channel, int controller, int value14, int second_controller);

    ug_midi_automator* m_automator = nullptr;
    int16_t m_channel = 0;  // "Channel": not used, the automator's channel is
    midi_input m_hidden_input;
    UMidiBuffer m_midi_out;
    UMidiBuffer m_hidden_output;
    uint32_t m_last_sent_time = 0;
};

}  // namespace kv
