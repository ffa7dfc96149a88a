/*
 * Keeps documents with retired modules loadable by declaring the old pins and nothing else. The
 * three concrete classes differ only in their pin lists and share one Open, which posts the
 * notice.
 */
#include "modules/wave/ug_obsolete.h"

#include <string>

#include "base/midi_controller_list.h"

namespace kv {

// None of the derived classes overrides this, so each placeholder unit posts the message when it
// opens.
void ug_obsolete::Open() {
    ug_base::Open();
    Message(" This patch contains an obsolete module, it will be disabled");
}

// One input and four outputs; stored wires depend on the order and types of these pins, so they
// must stay as they are.
void ug_obs_USwitch_v1::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_choice, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", 0x1, "");
    pins.emplace_back(nullptr, "Input", DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, "", &m_in);
    // The names count from 1 and the buffers from 0, so "Output 1" belongs to m_out[0].
    for (int i = 0; i < 4; ++i)
        pins.emplace_back(nullptr, "Output " + std::to_string(i + 1), DR_OUT, DT_AUDIO, "", "", 0, "", &m_out[i]);
}

// The reverse layout of the other switch: four inputs come before the one output.
void ug_obs_USwitch2_v1::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_choice, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", 0x1, "");
    for (int i = 0; i < 4; ++i)
        pins.emplace_back(nullptr, "Input " + std::to_string(i + 1), DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, "", &m_in[i]);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
}

void ug_obs_UPushButton::ListInterface(std::vector<InterfaceObject>& pins) {
    // "All" carries the explicit value -1, so the bound member has to be signed.
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
                      0x3, "MIDI Channel");
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                      "Use this to automate the control from a MIDI sequence");
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                      "Sends MIDI controller messages when control is changed");
    // The choices come from the shared controller list, so a change to that list also changes this
    // pin.
    pins.emplace_back(&m_controller_id, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, "11", MidiControllerChoiceList(),
                      0x1, "Sets which MIDI controller this sends/responds to");
    pins.emplace_back(&m_ignore_program_change, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Prevents this control responding to patch changes from 'Patch Select' module");
    // The top of the range, 16255, fits the int16_t member, whose limit is 32767.
    pins.emplace_back(&m_nrpn, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                      "Used with Controller 99 and 101 to provide user definable controllers");
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_signal_out);
    pins.emplace_back(nullptr, "Inverse Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_inverse_out);
    // These two parameters are of audio type, so they bind to sample pointers and not to plain
    // numbers.
    pins.emplace_back(nullptr, "Lo Value", DR_PARAMETER, DT_AUDIO, "0", "", 0, "", &m_lo_value);
    pins.emplace_back(nullptr, "Hi Value", DR_PARAMETER, DT_AUDIO, "10", "", 0, "", &m_hi_value);
    pins.emplace_back(&m_toggle, "Toggle", DR_PARAMETER, DT_BOOL, "0", "", 0, "One click for ON one for OFF");
}

}  // namespace kv
