#pragma once
// Arpeggiator: plays the keys held on one MIDI channel one after another at
// a tempo (up, down, or up and down, over one to four octaves) and passes
// every other MIDI message through at its own time.
#include <cstdint>

#include "plugins/sdk/kv_module_base.h"

namespace arpeggiator {

class Module : public kv_sdk::KVModule_base {
public:
    enum {
        PN_MIDI_IN, PN_CHANNEL, PN_TEMPO, PN_RATIO, PN_PLAY_MODE, PN_ARP_MODE, PN_OCT_RANGE,
        PN_VELOCITY_MODE, PN_HOLD, PN_GATE, PN_MIDI_OUT, PN_TRANSPOSE_CHANNEL, PN_TRANSPOSE_MODE
    };
    enum { ARP_OFF, ARP_UP, ARP_DOWN, ARP_UP_DOWN, ARP_DOWN_UP };
    enum { VELOCITY_NOTE, VELOCITY_CONSTANT };
    static constexpr uint8_t kNoKey = 255;

    explicit Module(kv_sdk::host_callback callback);

    void Open() override;
    void OnInputStatusChange(kv_sdk::KVPin* pin) override;
    void OnMidiData(int timeStamp, int message, short pin) override;
    bool GetModuleProperties(kv_sdk::module_properties* properties) override;
    bool GetPinProperties(int index, kv_sdk::pin_description* description) override;

    // The only routine: emits the steps that fall in the span. Sleeps while
    // no arpeggio runs; a new chord restarts the step grid at its note-on,
    // so nothing time-based is lost meanwhile.
    virtual void ProcessArpeggio(int bufferOffset, int sampleFrames);

    double StepSamples() const { return m_step; }
    double GateSamples() const { return m_gate_length; }

private:
    void ComputeStep(float tempo, float ratio, float gate);
    void SendAllNotesOff();
    // The start direction and octave offset of new chords, from the mode and range.
    void SetChordStart();
    // The key of the next step, moving position, direction and octave
    // offset; -1 when the set has no key.
    int NextKey();

    short m_channel = 0;
    float* m_tempo = nullptr;
    float* m_ratio = nullptr;
    short m_play_mode = 0;
    short m_arp_mode = ARP_OFF;
    short m_oct_range = 0;
    short m_velocity_mode = VELOCITY_NOTE;
    short m_hold = 0;
    float* m_gate = nullptr;
    short m_transpose_channel = 0;
    short m_transpose_mode = 0;

    uint8_t m_held[128];
    uint8_t m_arp[128];
    uint8_t m_velocity[128];
    int m_held_count = 0;
    int m_arp_count = 0;
    bool m_running = false;
    int m_lowest = 0;
    int m_highest = 127;
    int m_position = 0;
    int m_direction = 1;
    int m_start_direction = 1;
    int m_octave = 0;
    int m_start_octave = 0;
    int m_range = 0;
    int m_first_velocity = 0;
    int m_transpose = 0;

    double m_step = 100.0;         // samples
    // The step origin relative to the module's clock (origin - clock): the
    // clock wraps at 2^32 samples, a difference does not.
    double m_origin_offset = 0.0;
    double m_gate_length = 50.0;   // samples
    double m_sample_rate = 44100.0;
    double m_rate_x60 = 44100.0 * 60.0;
    bool m_tempo_streams = false;
    bool m_ratio_streams = false;
    bool m_gate_streams = false;
};

}  // namespace arpeggiator
