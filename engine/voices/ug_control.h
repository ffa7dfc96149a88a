#pragma once
// Base of every unit whose value comes from a panel control or from MIDI
// automation (sliders, lists, text entries, envelopes, the wave shaper, the
// step sequencer). It answers to one MIDI controller (or an NRPN/RPN number)
// routed by its container, recalls its stored per-program value on program
// changes and panel changes, and reports its value to the container's MIDI
// automator. How the value is fetched and sent out is each subclass's.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_control : public ug_base {
public:
    // Every control lists these pins first; code addresses them by index.
    enum {
        PN_CHANNEL,
        PN_MIDI_IN,
        PN_MIDI_OUT,
        PN_CONTROLLER_ID,
        PN_IGNORE_PROGRAM_CHANGE,
        PN_NRPN,
        PN_CONTROL_COUNT,
    };

    ug_control();

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Registers with the container under the controller id.
    void Open() override;
    // A new "MIDI Controller ID" moves the control to that controller's list.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // UET_PROG_CHANGE recalls the program's value; UET_MIDI_CONTROLLER sets
    // the routed normalised value.
    void HandleEvent(ug_event* e) override;
    // Code 1: the panel changed the value (recall and report it); code 2:
    // the document's first value after the unit was made.
    void OnUiNotify(int32_t code, int32_t value) override;
    // Recalls that program's value and reports it, unless "Ignore Program
    // Change" is set.
    void OnProgramChange(int32_t channel, int32_t program) override;

    virtual int GetControllerId() { return m_controller_id; }
    virtual int GetNrpn() { return m_nrpn; }
    // Fetches the stored value of program (-1 the current one) from the
    // document control and sends it out; report is 1 when the change came
    // from the panel. Nothing in the base.
    virtual void RecallPatchValue(int32_t /*program*/, int32_t /*report*/) {}
    // Audio thread: sets the control from a 0..1 value (a routed controller
    // or a host parameter); true when the value changed.
    virtual bool SetNormalisedValue(float /*value*/) { return false; }
    virtual std::string GetValueText() { return ""; }
    virtual float GetNormalisedValue() { return 0.0f; }

    // Hands the current value to the container's MIDI automator.
    void SendToAutomator();
    // Files the control again under its present controller id.
    void Register();

    // "MIDI Controller ID": 0..127, 99 NRPN, 101 RPN, -1 none.
    int16_t m_controller_id = -1;
    // "MIDI NRPN": the parameter number used with controller ids 99 and 101.
    int16_t m_nrpn = 0;
    bool m_ignore_program_change = false;

private:
    // Pins 0 to 2 keep the document layout of controls but carry nothing.
    // Each control has its own: a connection writes into them, and one
    // engine must never write into another's (several plug-in instances
    // run in one process). "MIDI Out" reads the shared empty ring, which
    // nothing can write.
    int16_t m_unused_channel = 0;
    midi_input m_unused_midi_in;
};

}  // namespace kv
