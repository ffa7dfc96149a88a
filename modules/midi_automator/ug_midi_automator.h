#pragma once
// "MIDI Automator": reads control-change messages on its channel and has its
// container send each value to the controls registered for that controller
// (ug_container::RouteController). It keeps the current NRPN and RPN
// numbers, so that controls assigned to a parameter number (controller ids
// 99 and 101, filed under controller 9) receive only their own parameter.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "modules/midi/ug_midi_device.h"

namespace kv {

class ug_midi_automator : public ug_midi_device {
public:
    enum { PN_MIDI_OUT = PN_MIDI_IN + 1, PN_HIDDEN_OUTPUT };
    static constexpr uint16_t kNoParameter = 0xFFFF;
    // The 14-bit value that stands for 1.0 (data 127 alone, shifted by 7).
    static constexpr int kFullScale = 16256;

    ug_midi_automator();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_automator(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Sleeps while no MIDI is pending (the source wakes it).
    void ProcessBlock(int sample_frames) override;
    void OnMidiData(uint32_t time, int32_t word) override;

    uint16_t RpnNumber() const { return m_rpn; }
    uint16_t NrpnNumber() const { return m_nrpn; }

private:
    // Nothing is written to either ring: "MIDI Out" is served by the output
    // unit, "Hidden Output" only orders the automator before the controls.
    UMidiBuffer m_midi_out;
    UMidiBuffer m_hidden_output;
    int16_t m_controller_value[32] = {};  // 14-bit values of controllers 0..31
    uint16_t m_rpn = kNoParameter;
    uint16_t m_nrpn = kNoParameter;
};

}  // namespace kv
