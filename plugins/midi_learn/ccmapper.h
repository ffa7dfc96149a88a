#pragma once
// The controller remapper ("ZR_MidiLearnHub_A"): forwards every MIDI
// message from "MIDI In" to "MIDI Out", and in control changes on its
// channel replaces the controller number through the shared controller map
// that the learner fills. It does no audio work and sleeps after each
// process call.
#include <cstdint>

#include "plugins/midi_learn/midi_learn_hub.h"

namespace midi_learn {

class MidiLearnHubA : public MidiLearnHub {
public:
    enum Pins { PN_MIDI_IN, PN_CHANNEL, PN_MIDI_OUT, PN_ID, PN_INSTANCE };

    MidiLearnHubA(kv_sdk2::host_callback2 callback, void* host_ptr);
    ~MidiLearnHubA() override;

    void Open() override;
    bool GetPinProperties(int index, kv_sdk2::pin_description* description) override;
    void OnInputStatusChange(kv_sdk2::KVPin2* pin) override;
    // Audio thread: a table look-up and one host call per message.
    void OnMidiData(int timeStamp, int message, short pin) override;

    void Process(int bufferOffset, int sampleFrames);

private:
    int16_t m_channel = 0;  // "Channel": 0 all, 1..16 one MIDI channel
    bool m_first_process = true;
    bool m_reported_failure = false;
};

}  // namespace midi_learn
