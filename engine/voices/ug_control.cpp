/*
 * Routes value changes for a control between its container, its stored patch values and MIDI
 * automation. Program changes and panel notices go through the virtual RecallPatchValue, mostly
 * followed by a report to the container, while a routed controller event goes straight to
 * SetNormalisedValue and is not reported from here. Registration happens on opening and again when
 * the controller id pin changes.
 */
#include "engine/voices/ug_control.h"

#include <bit>

#include "base/midi_controller_list.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"

namespace kv {

ug_control::ug_control() { SET_PROCESS(&ug_base::ProcessSleepWhenIdle); }

// The order must match the PN_ enum, since InputStateChanged finds its pin by that index.
void ug_control::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_unused_channel, "Channel", DR_IN, DT_ENUM, "0",
                      "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x103, "MIDI Channel");
    pins.emplace_back(&m_unused_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100,
                      "Use this to automate the control from a MIDI sequence");
    pins.emplace_back(&UMidiBuffer::SharedEmpty(), "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100,
                      "Sends MIDI controller messages when control is changed");
    pins.emplace_back(&m_controller_id, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, "-1",
                      MidiControllerChoiceList(), 0x1, "Sets which MIDI controller this sends/responds to");
    pins.emplace_back(&m_ignore_program_change, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Prevents this control responding to patch changes from 'Patch Select' module");
    pins.emplace_back(&m_nrpn, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                      "Used with Controller 99 and 101 to provide user definable controllers");
}

void ug_control::Open() {
    ug_base::Open();
    Register();
}

void ug_control::Register() {
    if (m_container) m_container->ReregisterControl(this);
}

void ug_control::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    if (connection->m_target == GetPlug(PN_CONTROLLER_ID)) Register();
}

void ug_control::HandleEvent(ug_event* e) {
    switch (e->m_type) {
        case UET_PROG_CHANGE: OnProgramChange(-1, e->m_value1); break;
        // m_value2 carries the bits of a float, not an integer value: 0x3F000000 arrives as 0.5.
        case UET_MIDI_CONTROLLER: SetNormalisedValue(std::bit_cast<float>(e->m_value2)); break;
        default: ug_base::HandleEvent(e); break;
    }
}

void ug_control::OnProgramChange(int32_t /*channel*/, int32_t program) {
    if (m_ignore_program_change) return;
    // Recall comes first, so the report that follows is made after the subclass has fetched the
    // new program's value.
    RecallPatchValue(program, 0);
    SendToAutomator();
}

void ug_control::OnUiNotify(int32_t code, int32_t value) {
    Resume();
    switch (code) {
        case 1:
            RecallPatchValue(-1, 1);
            SendToAutomator();
            break;
        // Unlike code 1, this recalls with report 0 and sends nothing to the automator.
        case 2: RecallPatchValue(-1, 0); break;
        default: ug_base::OnUiNotify(code, value); break;
    }
}

void ug_control::SendToAutomator() {
    // Without a container the report is dropped; otherwise it carries the unit's current clock.
    if (m_container) m_container->SendToAutomator(m_clock, this);
}

}  // namespace kv
