/*
 * Converts channel pressure, pitch bend and four selectable controllers into smoothed control
 * voltages. OnMidiData filters by channel, decodes the message and hands a normalised value to
 * SetOutput, which starts a ramp on one of the smart outputs. Run advances all the ramps and goes
 * to sleep once they are idle; SetOutput brings it back for the next change. The 14-bit controller
 * values persist in m_value, since their two halves arrive in separate messages.
 */
#include "modules/midi/ug_midi_controllers.h"

#include <string>

#include "base/midi_controller_list.h"
#include "engine/core/uplug.h"
#include "modules/midi/midi_word.h"

namespace kv {

namespace {
constexpr int kGlidesPerSecond = 60;
}

ug_midi_controllers::ug_midi_controllers()
    : m_outputs{smart_output(smart_output::RAMP_LINEAR, 0), smart_output(smart_output::RAMP_LINEAR, 0),
                smart_output(smart_output::RAMP_LINEAR, 0), smart_output(smart_output::RAMP_LINEAR, 0),
                smart_output(smart_output::RAMP_LINEAR, 0), smart_output(smart_output::RAMP_LINEAR, 0)} {
    SET_PROCESS(&ug_midi_controllers::Run);
}

void ug_midi_controllers::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
    pins.emplace_back(&m_midi_channel, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelChoices, 0x3, "MIDI Channel");
    // The default choice is the row number plus one, so the four inputs start on different
    // entries.
    for (int k = 0; k < kControllers; ++k)
        pins.emplace_back(&m_type[static_cast<size_t>(k)], "Type", DR_IN, DT_ENUM, std::to_string(k + 1),
                          MidiControllerChoiceList(), 0x1,
                          "Choose which MIDI controller you want converted to a Voltage output");
    pins.emplace_back(nullptr, "Aftertouch", DR_OUT, DT_AUDIO, "", "", 0, "");
    pins.emplace_back(nullptr, "Bender", DR_OUT, DT_AUDIO, "", "", 0, "");
    for (int k = 0; k < kControllers; ++k) pins.emplace_back(nullptr, "Controller", DR_OUT, DT_AUDIO, "", "", 0, "");
}

void ug_midi_controllers::Open() {
    ug_midi_device::Open();
    // A glide lasts a sixtieth of a second: 735 samples at 44.1 kHz.
    m_ramp_samples = static_cast<int32_t>(SampleRate()) / kGlidesPerSecond;
    for (int i = 0; i < kOutputs; ++i) {
        // Relies on the output pins being listed in the same order as the output indices:
        // aftertouch, bender, then the controllers.
        m_outputs[static_cast<size_t>(i)].SetPlug(GetPlug(PN_AFTERTOUCH + i));
    }
}

void ug_midi_controllers::Wake() {
    ug_midi_device::Wake();
    for (smart_output& out : m_outputs) out.ResetCountdown();
}

// Controller t sets the high 7 bits of its value; t + 32 (for t 0..31)
// the low 7. Two choices of one controller both follow it. A "<none>"
// choice (-1) follows nothing.
void ug_midi_controllers::OnMidiData(uint32_t time, int32_t word) {
    const int channel = m_midi_channel;
    // Channel -1 accepts messages on every channel. System messages skip the test because their
    // low nibble is not a channel; the switch then ignores them.
    if (channel != -1 && !IsSystemMessage(word) && MidiChannelOf(word) != channel) return;
    const int d1 = MidiData1(word);
    const int d2 = MidiData2(word);
    switch (MidiMessageKind(word)) {
        case kMidiControlChange:
            for (int k = 0; k < kControllers; ++k) {
                const int t = m_type[static_cast<size_t>(k)];
                if (t < 0) continue;
                uint16_t& value = m_value[static_cast<size_t>(k)];
                // Type 1 takes its high bits from controller 1 and its low bits from 33. The limit
                // of 64 stops type 40 from treating controller 72 as its low half. Each message
                // replaces one half only, and the output moves after either.
                if (d1 == t)
                    value = Set14BitMsb(value, d2);
                else if (d1 == t + 32 && d1 < 64)
                    value = Set14BitLsb(value, d2);
                else
                    continue;
                SetOutput(time, OUT_CONTROLLER1 + k, Controller14ToNormalised(value));
            }
            break;
        case kMidiChannelPressure: SetOutput(time, OUT_AFTERTOUCH, static_cast<float>(d1) / 127.0f); break;
        case kMidiPitchBend:
            // The bend is centred on d2 = 64, d1 = 0, which gives 0. The lowest value is -64 x 128
            // / 8192 = -1, and the highest is (63 x 128 + 127) / 8192, just under 1.
            SetOutput(time, OUT_BENDER, static_cast<float>((d2 - 64) * 128 + d1) / 8192.0f);
            break;
        default: break;
    }
}

void ug_midi_controllers::SetOutput(uint32_t time, int output, float value) {
    // Run may have been replaced by the sleep routine, and without it the new ramp would not be
    // written out.
    SET_PROCESS(&ug_midi_controllers::Run);
    m_outputs[static_cast<size_t>(output)].SetValueRamped(time, value, m_ramp_samples);
}

void ug_midi_controllers::Run(int offset, int count) {
    bool idle = true;
    // All outputs share one idle flag, so the unit stays awake until the last ramp has finished.
    for (int i = kOutputs - 1; i >= 0; --i) m_outputs[static_cast<size_t>(i)].Process(offset, count, idle);
    if (idle) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
