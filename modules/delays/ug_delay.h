#pragma once
// The delay lines ("Delay" and "Delay2"): a circular buffer as long as the
// maximum delay time, a "Modulation" input that moves the read point, a
// "Feedback" input that mixes the delayed signal back into the buffer, and
// optional linear interpolation between neighbouring samples. The two
// differ only in the modulation law (+-5 V around the middle of the buffer,
// or 0 to 10 V across it) and in their defaults.
//
// Eight routines, one per (interpolate, modulation streams, feedback
// streams), avoid per-sample branching. A delay never sleeps: the line
// keeps sounding after its input stops.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_delay : public ug_base {
public:
    enum { PN_SIGNAL_IN, PN_MODULATION, PN_SIGNAL_OUT, PN_DELAY_TIME, PN_INTERPOLATE, PN_FEEDBACK };

    // The longest line, in seconds.
    static constexpr float kMaxDelaySeconds = 10.0f;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_delay(); }

    ug_delay() : ug_delay(0.5f) {}
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: opens the base, sends "Signal Out" streaming and makes
    // the line.
    void Open() override;
    // Audio thread. A new "Delay Time (secs)" makes a new, silent line: the
    // buffer is allocated here when its length changes. That is the one
    // allocation a delay makes on the audio thread; it happens only when
    // the user (or a program change) changes the delay time, never in
    // steady state.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The line's length in samples for a delay time at a sample rate:
    // trunc(rate * time), at least 1, at most trunc(rate) * 10.
    static int32_t LineLength(float sample_rate, float delay_secs);

    int32_t Length() const { return m_length; }
    int32_t ReadOffset() const { return m_read_offset; }
    float Fraction() const { return m_fraction; }
    // The delay in samples of the current read position.
    float DelaySamples() const { return static_cast<float>(m_length - m_read_offset) - m_fraction; }

    // The routine for each case: Process<interpolate, modulation streams,
    // feedback streams>.
    template <bool kInterpolate, bool kStreamModulation, bool kStreamFeedback>
    void Process(int buffer_offset, int sample_frames);

protected:
    // centre: the modulation value (signal units) that gives the whole
    // buffer as delay.
    explicit ug_delay(float centre) : m_modulation_centre(centre) {}

    // Makes the line for the current delay time, all silent; the write
    // index starts at 0. A line that cannot be allocated is one sample long.
    void AllocateBuffer();
    // Read offset and fraction for a modulation value.
    void SetReadPosition(float modulation);
    void ChooseRoutine();

    float m_delay_time = 0.25f;
    float m_modulation_centre;
    bool m_interpolate = false;
    float m_fraction = 0.0f;
    int32_t m_write_index = 0;
    int32_t m_length = 0;
    std::unique_ptr<float[]> m_buffer;
    // The line used when a buffer cannot be allocated.
    float m_one_sample = 0.0f;
    float* m_line = &m_one_sample;
    float* m_signal_in = nullptr;
    float* m_signal_out = nullptr;
    float* m_modulation = nullptr;
    float* m_feedback = nullptr;
    int32_t m_read_offset = 0;
    float m_feedback_gain = 0.0f;
    // Read by inputs that no source feeds (a unit outside a container).
    std::unique_ptr<USampBlock> m_silence;
};

// "Delay2": modulation from 0 V (the shortest delay) to 10 V (the whole
// buffer), one second of line by default.
class ug_delay2 : public ug_delay {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_delay2(); }

    ug_delay2() : ug_delay(1.0f) { m_delay_time = 1.0f; }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
};

}  // namespace kv
