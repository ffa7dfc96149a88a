/*
 * Runs a circular delay line with feedback, in eight routine variants chosen by interpolation and
 * by which control inputs are streaming. AllocateBuffer sizes and clears the line, SetReadPosition
 * turns modulation into a whole offset and a fraction, and Process reads that far ahead of the
 * write index before it overwrites the oldest sample. InputStateChanged refreshes the values held
 * for steady inputs, then lets ChooseRoutine pick the variant.
 */
#include "modules/delays/ug_delay.h"

#include <algorithm>
#include <cmath>

#include "engine/core/uplug.h"

namespace kv {

void ug_delay::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal In", DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, "", &m_signal_in);
    pins.emplace_back(nullptr, "Modulation", DR_IN, DT_AUDIO, "5", "5,-5,5,-5", 0x1,
                      "Varies the delay time dynamically ( -5V to +5V )", &m_modulation);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_signal_out);
    pins.emplace_back(&m_delay_time, "Delay Time (secs)", DR_PARAMETER, DT_FLOAT, "0.25", "", 0,
                      "Max delay time in Seconds. Limited to maximum 10s.");
    pins.emplace_back(&m_interpolate, "Interpolate Output", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Provides smoother modulation of delay time, but increases CPU load");
    pins.emplace_back(nullptr, "Feedback", DR_IN, DT_AUDIO, "0", "10,0,10,0", 0x1, "", &m_feedback);
}

// The same pins in the same order as ug_delay's list; what differs is the modulation's range,
// default and hint, and the default delay time.
void ug_delay2::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal In", DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, "", &m_signal_in);
    pins.emplace_back(nullptr, "Modulation", DR_IN, DT_AUDIO, "10", "10,0,10,0", 0x1,
                      "Varies the delay time dynamically ( 0 to 10V )", &m_modulation);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_signal_out);
    pins.emplace_back(&m_delay_time, "Delay Time (secs)", DR_PARAMETER, DT_FLOAT, "1.0", "", 0,
                      "Max delay time in Seconds. Limited to maximum 10s.");
    pins.emplace_back(&m_interpolate, "Interpolate Output", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Provides smoother modulation of delay time, but increases CPU load");
    pins.emplace_back(nullptr, "Feedback", DR_IN, DT_AUDIO, "0", "10,0,10,0", 0x1, "", &m_feedback);
}

// ---- the line ----------------------------------------------------------

int32_t ug_delay::LineLength(float sample_rate, float delay_secs) {
    // In single precision, as the length has always been computed (0.01 s
    // at 44.1 kHz is 441 samples). NaN and short times give one sample.
    const float wanted = sample_rate * delay_secs;
    const float longest = sample_rate * kMaxDelaySeconds;
    // Written as a negated comparison because every ordered comparison with NaN is false: testing
    // wanted < 1 would let a NaN through to the integer cast.
    if (!(wanted >= 1.0f)) return 1;
    // The cap multiplies the truncated rate, so 44100 Hz gives 441000 samples; the max keeps one
    // sample for a rate below 1 Hz.
    if (wanted > longest) return std::max<int32_t>(1, static_cast<int32_t>(std::trunc(sample_rate)) * 10);
    return static_cast<int32_t>(wanted);
}

void ug_delay::AllocateBuffer() {
    const int32_t length = LineLength(SampleRate(), m_delay_time);
    // A null m_buffer forces a new attempt even at the same length. The old block is released
    // before the new one is requested, so the two never exist together. When allocation fails, the
    // line becomes the single member sample with length 1, so Process still has a slot to read and
    // write.
    if (length != m_length || !m_buffer) {
        m_buffer.reset();
        m_buffer.reset(new (std::nothrow) float[static_cast<size_t>(length)]);
        m_length = m_buffer ? length : 1;
        m_line = m_buffer ? m_buffer.get() : &m_one_sample;
    }
    std::fill_n(m_line, m_length, 0.0f);
    m_write_index = 0;
}

void ug_delay::SetReadPosition(float modulation) {
    // A non-finite modulation reads as 0 V; the position is clamped before
    // it is split, so the read point never passes the newest sample (an
    // interpolation there would mix in the oldest one) nor jumps past the
    // oldest.
    const float m = std::isfinite(modulation) ? modulation : 0.0f;
    // The offset counts slots from the oldest sample, so the delay is length minus offset: offset
    // 0 is the full delay and length - 1 is one sample. With a length of 11025 and centre - m at
    // 0.25, a is 2756.25, which splits into offset 2756 and fraction 0.25. Raising the modulation
    // therefore lengthens the delay.
    const float a = std::clamp((m_modulation_centre - m) * static_cast<float>(m_length), 0.0f,
                               static_cast<float>(m_length - 1));
    const float whole = std::floor(a);
    m_fraction = a - whole;
    m_read_offset = static_cast<int32_t>(whole);
}

// ---- life cycle --------------------------------------------------------

void ug_delay::Open() {
    SET_PROCESS((&ug_delay::Process<false, false, false>));
    ug_base::Open();
    // Process adds the buffer offset to these pointers without a null test, so an input that has
    // no buffer gets this block. One block can serve all three because the routines only read
    // their inputs.
    if (!m_signal_in || !m_modulation || !m_feedback) {
        m_silence = std::make_unique<USampBlock>(SubBlockSize());
        if (!m_signal_in) m_signal_in = m_silence->GetSamples();
        if (!m_modulation) m_modulation = m_silence->GetSamples();
        if (!m_feedback) m_feedback = m_silence->GetSamples();
    }
    GetPlug(PN_SIGNAL_OUT)->TransmitState(m_clock, ST_RUN);
    // The line must exist before SetReadPosition runs, since the position is scaled by m_length.
    if (!m_buffer) AllocateBuffer();
    SetReadPosition(GetPlug(PN_MODULATION)->GetCurrentValue());
    m_feedback_gain = GetPlug(PN_FEEDBACK)->GetCurrentValue();
}

void ug_delay::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    const UPlug* changed = connection->m_target;
    UPlug* modulation = GetPlug(PN_MODULATION);
    // The read position scales with the length, so it is worked out again after the buffer. The
    // routine does not depend on the length, hence the return before ChooseRoutine.
    if (changed == GetPlug(PN_DELAY_TIME)) {
        // Only a new length needs a new buffer; the same length is cleared.
        AllocateBuffer();
        SetReadPosition(modulation->GetCurrentValue());
        return;
    }
    if (changed == GetPlug(PN_FEEDBACK)) m_feedback_gain = GetPlug(PN_FEEDBACK)->GetCurrentValue();
    if (changed == modulation) SetReadPosition(modulation->GetCurrentValue());
    // Reached for every other pin as well, so a change of Interpolate Output also selects a new
    // routine.
    ChooseRoutine();
}

void ug_delay::ChooseRoutine() {
    const bool modulated = GetPlug(PN_MODULATION)->m_state == ST_RUN;
    const bool fed_back = GetPlug(PN_FEEDBACK)->m_state == ST_RUN;
    // The bits follow the order of the table below: interpolation with a streaming feedback and a
    // steady modulation gives 4 | 1 = 5, the entry Process<true, false, true>. Reordering either
    // one alone would pick the wrong variant.
    const int which = (m_interpolate ? 4 : 0) | (modulated ? 2 : 0) | (fed_back ? 1 : 0);
    static constexpr process_func kRoutines[8] = {
        static_cast<process_func>(&ug_delay::Process<false, false, false>),
        static_cast<process_func>(&ug_delay::Process<false, false, true>),
        static_cast<process_func>(&ug_delay::Process<false, true, false>),
        static_cast<process_func>(&ug_delay::Process<false, true, true>),
        static_cast<process_func>(&ug_delay::Process<true, false, false>),
        static_cast<process_func>(&ug_delay::Process<true, false, true>),
        static_cast<process_func>(&ug_delay::Process<true, true, false>),
        static_cast<process_func>(&ug_delay::Process<true, true, true>),
    };
    SetProcess(kRoutines[which]);
}

// ---- routines ----------------------------------------------------------

template <bool kInterpolate, bool kStreamModulation, bool kStreamFeedback>
void ug_delay::Process(int buffer_offset, int sample_frames) {
    const float* in = m_signal_in + buffer_offset;
    const float* modulation = m_modulation + buffer_offset;
    const float* feedback = m_feedback + buffer_offset;
    float* out = m_signal_out + buffer_offset;
    float* line = m_line;
    const int32_t length = m_length;
    const float length_f = static_cast<float>(length);
    const float last_slot = static_cast<float>(length - 1);
    const float centre = m_modulation_centre;
    // The changing state is kept in locals during the loop and must be written back after it, or
    // the next call would continue from an old position.
    int32_t write = m_write_index;
    int32_t offset = m_read_offset;
    float fraction = m_fraction;
    const float gain = m_feedback_gain;
    for (int k = 0; k < sample_frames; ++k) {
        if constexpr (kStreamModulation) {
            // Repeats SetReadPosition for each sample; a change to the formula or its clamping has
            // to be made in both places.
            const float m = std::isfinite(modulation[k]) ? modulation[k] : 0.0f;
            const float a = std::clamp((centre - m) * length_f, 0.0f, last_slot);
            const float whole = std::floor(a);
            fraction = a - whole;
            offset = static_cast<int32_t>(whole);
        }
        int32_t i = write + offset;
        // Both write and offset are at most length - 1, so one subtraction is enough to wrap: with
        // length 100, write 90 and offset 30 the sum 120 becomes 20.
        if (i >= length) i -= length;
        float y = line[i];
        if constexpr (kInterpolate) {
            // The neighbour is one sample newer, and slot 0 follows the last slot.
            const int32_t next = i + 1 < length ? i + 1 : 0;
            y = (1.0f - fraction) * y + fraction * line[next];
        }
        out[k] = y;
        float fb = gain;
        if constexpr (kStreamFeedback) fb = feedback[k];
        float stored = y * fb + in[k];
        // Adding and subtracting a tiny constant rounds far smaller values to zero, so a fading
        // feedback tail does not linger as slow denormal numbers. Compiling with relaxed
        // floating-point rules could remove the pair.
        stored += 1e-18f;
        stored -= 1e-18f;
        // Stored only after the read: at offset 0 both use the same slot, and writing first would
        // lose the oldest sample.
        line[write] = stored;
        if (++write >= length) write = 0;
    }
    m_write_index = write;
    // The other variants never alter these two, so only a streaming modulation writes them back,
    // leaving the position of its last sample.
    if constexpr (kStreamModulation) {
        m_read_offset = offset;
        m_fraction = fraction;
    }
}

// One instantiation for each entry of kRoutines; another template flag would mean extending both
// lists.
template void ug_delay::Process<false, false, false>(int, int);
template void ug_delay::Process<false, false, true>(int, int);
template void ug_delay::Process<false, true, false>(int, int);
template void ug_delay::Process<false, true, true>(int, int);
template void ug_delay::Process<true, false, false>(int, int);
template void ug_delay::Process<true, false, true>(int, int);
template void ug_delay::Process<true, true, false>(int, int);
template void ug_delay::Process<true, true, true>(int, int);

}  // namespace kv
