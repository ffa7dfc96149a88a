#pragma once
// Unison voice manager: sends every note-on and note-off of the chosen
// channel "Voices in Unison" times, so the container's voice allocation
// gives each note that many voices; all other MIDI passes through once.
#include "plugins/sdk/kv_module_base.h"

namespace unison {

class Module : public kv_sdk::KVModule_base {
public:
    enum { PN_MIDI_IN, PN_CHANNEL, PN_VOICES, PN_CHANNEL_MODE, PN_MIDI_OUT };
    static constexpr int kAllChannels = -1;

    explicit Module(kv_sdk::host_callback callback);

    void Open() override;
    void OnMidiData(int timeStamp, int message, short pin) override;
    bool GetModuleProperties(kv_sdk::module_properties* properties) override;
    bool GetPinProperties(int index, kv_sdk::pin_description* description) override;

    // Does nothing: all the work happens as MIDI arrives.
    virtual void ProcessNothing(int bufferOffset, int sampleFrames);

private:
    short m_channel = kAllChannels;
    short m_voices = 1;
    short m_channel_mode = 0;
};

}  // namespace unison
