#pragma once
// Placeholders of retired module types ("Switch", "Switch2", "Button"):
// each keeps its old pin list, so that stored plugs, wires and values still
// match, outputs silence, ignores its inputs and says at every start that
// the module is obsolete.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_obsolete : public ug_base {
public:
    // Set-up thread: opens, then posts the obsolete-module message.
    void Open() override;
};

class ug_obs_USwitch_v1 : public ug_obsolete {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_obs_USwitch_v1(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;

private:
    int16_t m_choice = 0;
    float* m_in = nullptr;
    float* m_out[4] = {};
};

class ug_obs_USwitch2_v1 : public ug_obsolete {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_obs_USwitch2_v1(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;

private:
    int16_t m_choice = 0;
    float* m_in[4] = {};
    float* m_out = nullptr;
};

class ug_obs_UPushButton : public ug_obsolete {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_obs_UPushButton(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;

private:
    int16_t m_channel = 0;
    midi_input m_midi_in;
    UMidiBuffer m_midi_out;
    int16_t m_controller_id = 11;
    bool m_ignore_program_change = false;
    int16_t m_nrpn = 0;
    float* m_signal_out = nullptr;
    float* m_inverse_out = nullptr;
    float* m_lo_value = nullptr;
    float* m_hi_value = nullptr;
    bool m_toggle = false;
};

}  // namespace kv
