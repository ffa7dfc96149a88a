#pragma once
// The controller learner ("ZR_MidiLearnHub_B"): while "Learn" has toggled
// learning on ("Status" high), the first new controller movement seen on
// "MIDI Automator In" (a panel control) and on "MIDI In" (an external
// controller) make a pair, stored in the shared controller map as external
// controller -> panel controller; learning then ends. "Reset All" makes the
// map the identity. The map file is written whenever the module lets go of
// its map (a new "ID" or "Instance", or destruction).
#include <cstdint>

#include "plugins/midi_learn/midi_learn_hub.h"

namespace midi_learn {

class MidiLearnHubB : public MidiLearnHub {
public:
    enum Pins { PN_MIDI_IN, PN_AUTOMATOR_IN, PN_LEARN, PN_RESET_ALL, PN_STATUS, PN_ID, PN_INSTANCE };

    MidiLearnHubB(kv_sdk2::host_callback2 callback, void* host_ptr);
    ~MidiLearnHubB() override;

    void Open() override;
    bool GetPinProperties(int index, kv_sdk2::pin_description* description) override;
    void OnInputStatusChange(kv_sdk2::KVPin2* pin) override;
    void OnMidiData(int timeStamp, int message, short pin) override;

    // Edges of "Learn" and "Reset All", pairing, and "Status", per sample.
    void ProcessLearn(int bufferOffset, int sampleFrames);
    // ProcessLearn for one block after an input change, then sleep.
    void ProcessCountdown(int bufferOffset, int sampleFrames);

private:
    struct Capture {
        int controller = -1;  // none yet: the first control change counts
        int value = -1;
        bool changed = false;
        void See(int new_controller, int new_value);
    };

    void ResetAll();
    void StopLearning();
    void SendStatusRun();

    // The pins' sample buffers; the host writes these variables.
    float* m_learn = nullptr;
    float* m_reset = nullptr;
    float* m_status_out = nullptr;
    float m_prev_learn = 0.0f;
    float m_prev_reset = 0.0f;
    float m_status = 0.0f;  // 1.0 while learning
    bool m_learning = false;
    Capture m_external;     // "MIDI In"
    Capture m_panel;        // "MIDI Automator In"
    int m_countdown = 0;    // samples left before sleeping
};

}  // namespace midi_learn
