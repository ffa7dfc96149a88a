#pragma once
// "Controllers": MIDI on one channel becomes control voltages: channel
// pressure on "Aftertouch", pitch bend on "Bender" and four chosen
// controllers (14 bits when their LSB controller is sent too) on the four
// "Controller" outputs. Each output glides to a new value over a sixtieth
// of a second; the unit sleeps once every output has settled.
#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/smart_output.h"
#include "modules/midi/ug_midi_device.h"

namespace kv {

class ug_midi_controllers : public ug_midi_device {
public:
    static constexpr int kControllers = 4;
    enum {
        PN_MIDI_IN_FIRST,  // this unit lists "MIDI In" before "Channel"
        PN_CHANNEL_SECOND,
        PN_TYPE1,
        PN_AFTERTOUCH = PN_TYPE1 + kControllers,
        PN_BENDER,
        PN_CONTROLLER1,
    };
    enum { OUT_AFTERTOUCH, OUT_BENDER, OUT_CONTROLLER1, kOutputs = OUT_CONTROLLER1 + kControllers };

    ug_midi_controllers();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_controllers(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void Wake() override;
    // Audio thread, at the message's time: see the .cpp.
    void OnMidiData(uint32_t time, int32_t word) override;

private:
    void SetOutput(uint32_t time, int output, float value);
    void Run(int offset, int count);

    std::array<int16_t, kControllers> m_type{};   // controller numbers; -1 "<none>"
    std::array<uint16_t, kControllers> m_value{};  // 14-bit values
    std::array<smart_output, kOutputs> m_outputs;
    int32_t m_ramp_samples = 0;  // the sample rate / 60, set at open
};

}  // namespace kv
