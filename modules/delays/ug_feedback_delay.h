#pragma once
// The feedback delay pair: one "Feedback Delay" module runs as two linked
// units so that a patch can close a signal loop while the unit graph stays
// free of cycles. The send unit takes "Audio In" at the end of the loop;
// the return unit presents it on "Audio Out" at the start. The return unit
// has no input from the loop, so it runs early in each sub-block and the
// send unit late: what the send unit copies into the return unit's output
// buffer is read by the loop in the next sub-block. The loop is thus
// delayed by exactly one sub-block, which the return unit reports in
// milliseconds (1 V per ms) on "Delay Time Out".
//
// The document module links the two (partners both ways) and makes the
// send unit's outputs proxies of the return unit's, so wires drawn from the
// module's outputs start at the return unit.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/midi/ug_midi_device.h"

namespace kv {

class ug_feedback_delay_out;

// The send unit. It derives the MIDI device base but lists no MIDI pin, so
// no MIDI reaches it.
class ug_feedback_delay : public ug_midi_device {
public:
    enum { PN_AUDIO_IN, PN_AUDIO_OUT, PN_DELAY_TIME_OUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_feedback_delay(); }

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    // Audio thread: the new state of "Audio In" reaches the return unit one
    // sub-block later, when the loop reads the samples copied now.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Polyphony walks: the return unit is walked as if it followed this one.
    void MarkDownstream() override;
    void SetVoiceDownstream(int32_t voice) override;
    // A voice clone feeds the return unit's clone of the same voice.
    void ConnectLines(ug_base* original, CUGLookupList* lookup) override;

    // Set by the document module (both ways, see LinkPartners).
    ug_feedback_delay_out* GetPartner() const { return m_partner; }
    static void LinkPartners(ug_feedback_delay* send, ug_feedback_delay_out* back);

    // Copies "Audio In" into the return unit's "Audio Out" at the same index.
    void ProcessStreamingCopy(int buffer_offset, int sample_frames);
    // The same, then sleeps once the countdown has run out.
    void ProcessStaticCopy(int buffer_offset, int sample_frames);

private:
    ug_feedback_delay_out* m_partner = nullptr;
    float* m_audio_in = nullptr;
    float* m_audio_out = nullptr;
    float* m_delay_time_out = nullptr;
};

// The return unit ("Feedback Delay Output", engine-internal). Its "Audio
// Out" buffer is written only by the send unit.
class ug_feedback_delay_out : public ug_base {
public:
    enum { PN_CHOICE, PN_AUDIO_OUT, PN_DELAY_TIME_OUT };

    ug_feedback_delay_out();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_feedback_delay_out(); }

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    // UET_FEEDBACK_STATE: "Audio Out" sends the send unit's input state.
    void HandleEvent(ug_event* e) override;
    // Polyphony walks: the send unit is walked as if it preceded this one.
    void MarkUpstream() override;
    void SetVoiceUpstream(int32_t voice) override;
    void ConnectLines(ug_base* original, CUGLookupList* lookup) override;

    ug_feedback_delay* GetPartner() const { return m_partner; }
    // The samples the loop reads (the send unit writes them).
    float* AudioOutSamples() const { return m_audio_out; }

    // Writes the loop's delay (one sub-block, in ms as volts) on "Delay
    // Time Out", then sleeps once the countdown has run out; each state
    // change that crosses the pair wakes it.
    void ProcessDelayTime(int buffer_offset, int sample_frames);

private:
    friend class ug_feedback_delay;

    ug_feedback_delay* m_partner = nullptr;
    int16_t m_choice = 0;  // the hidden first pin; nothing reads it
    float* m_audio_out = nullptr;
    float* m_delay_time_out = nullptr;
};

}  // namespace kv
