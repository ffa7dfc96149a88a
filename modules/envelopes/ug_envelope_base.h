#pragma once
// The segment engine of the gate-driven envelopes. An envelope is a chain of
// segments; each moves the level linearly toward a target. One segment (the
// hold segment) may stay while the gate is high, and one (the end segment)
// is the last: the envelope rests there, holding its level, and sleeps.
//
// This class owns the gate edges, the segment sequencing, the retrigger
// fade, the block loops and the segment routines. How a segment starts
// (its target, its slope, which routine produces it) is a subclass's
// BeginSegment: ug_envelope times the ramps by rate voltages, the
// multistage envelope by its drawn table.
//
// Timing: the block loops keep the unit clock at the sample being produced,
// so that a segment that ends inside a span starts the next one, and sends
// its output state, at that exact sample. The loop puts the clock back when
// it returns (ug_base::ProcessBlock advances it over the span).
//
// Sleep: at the end segment (or a static hold) the output is written for one
// sub-block and the unit then leaves the active list; a gate edge, a
// retrigger or a change of an input brings it back, and the level is where
// it rested (a static hold has nothing that moves with time). A voice that
// was put to sleep and wakes again starts at rest: level 0 at the end
// segment.
//
// Audio thread only, apart from Open (set-up thread, or the audio thread
// when a voice is added during play).
#include <cstdint>
#include <vector>

#include "engine/voices/ug_control.h"

namespace kv {

class UPlug;

class ug_envelope_base : public ug_control {
public:
    // Segment arrays hold this many entries; segment indexes that reach the
    // rate and level plugs are kept below it.
    static constexpr int kMaxSegments = 8;

    // A segment routine: produces samples from the buffer index on, at most
    // sample_frames, advancing the unit clock by what it produced. It
    // returns early when its segment ends, after NextSegment installed the
    // next routine.
    using segment_func = void (ug_envelope_base::*)(int buffer_offset, int sample_frames);

    ug_envelope_base();

    // A subclass sets up its segments (plugs, levels, hold and end segment)
    // and then calls this: registers with the voice's note source for
    // retriggers, finds "Signal Out", "Gate" and "Overall Level" by name and
    // rests at the end segment.
    void Open() override;
    // UET_NOTE_RETRIGGER fades the level to 0 at the end segment's rate;
    // other events are the control base's.
    void HandleEvent(ug_event* e) override;
    // A voice that wakes again starts from rest: level 0 at the end segment.
    void Wake() override;

    // Sets up the current segment: target, routine, output state.
    virtual void BeginSegment() {}
    // Moves on to the next segment, or stays (hold segment while the gate
    // is high, end segment), then BeginSegment.
    virtual void NextSegment();
    // A gate edge: high is value > 0 (not a number counts as low).
    void GateChanged(float value);

    // Process routines.
    // The segment routines over the span, while the gate does not stream.
    void ProcessSegments(int buffer_offset, int sample_frames);
    // While the gate streams: the span is cut at each gate edge, and each
    // run between edges is produced as by ProcessSegments.
    void ProcessStreamingGate(int buffer_offset, int sample_frames);

    // Segment routines, each named for the inputs it streams.
    // Static rate and overall level: the ramp's length was computed when
    // the segment began, and the output steps by a precomputed increment.
    void RampPrecomputed(int buffer_offset, int sample_frames);
    // Static rate, streaming "Overall Level".
    void RampStreamingOverall(int buffer_offset, int sample_frames);
    // Streaming rate (also the retrigger fade): the slope is recomputed from
    // each rate sample; the segment ends at the sample that reaches the
    // target.
    void RampStreamingRate(int buffer_offset, int sample_frames);
    // Streaming target level: as RampStreamingRate, with the target read
    // from the level input at each sample.
    void RampStreamingTarget(int buffer_offset, int sample_frames);
    // Holding a streaming level: output = level input x overall level.
    void FollowLevel(int buffer_offset, int sample_frames);
    // Holding a static level under a streaming "Overall Level".
    void HoldStreamingOverall(int buffer_offset, int sample_frames);
    // Holding a static level: writes one sub-block, then goes idle and lets
    // the unit sleep (unless the gate streams: edges must still be found).
    void HoldStatic(int buffer_offset, int sample_frames);
    // Writes nothing (the output block already holds the held value); only
    // time passes.
    void SegmentIdle(int buffer_offset, int sample_frames);

    // The time in seconds for the level to move by 1.0 (10 V) at a rate
    // input of rate_signal (1.0 = 10 V): 2^((1200 V - 8000) / 1200),
    // 9.84 ms at 0 V, 0.315 s at 5 V, 10.08 s at 10 V. A rate that is not a
    // number counts as 0 V; rates beyond +-100 V count as +-100 V (so that
    // the slope never becomes infinite or denormal).
    static double RateSeconds(float rate_signal);
    // The level change per sample at that rate.
    double RateStep(float rate_signal) const {
        return 1.0 / (RateSeconds(rate_signal) * static_cast<double>(m_sample_rate));
    }
    float RateIncrement(float rate_signal) const { return static_cast<float>(RateStep(rate_signal)); }
    // A level read from an input, as the engine keeps it: not a number
    // counts as 0, and magnitudes are bounded (+-10 kV), so that a bad
    // input cannot leave the level stuck at a value no ramp can leave.
    static float SanitizeLevel(float level);

    // Set by the subclass before Open.
    int16_t m_hold_segment = 7;
    int16_t m_end_segment = 8;
    int16_t m_segment_count = 8;
    float m_default_levels[kMaxSegments] = {};
    UPlug* m_rate_plugs[kMaxSegments] = {};
    UPlug* m_level_plugs[kMaxSegments] = {};  // null: the default level applies

    // The segment in progress: 0 .. end segment; -1 only while a rising
    // gate starts segment 0.
    int16_t m_current_segment = 7;
    int32_t m_samples_left = 0;
    // Level change per sample of the running ramp; 0 when no ramp runs. The
    // value 1.0 marks a segment that has just been entered (NextSegment).
    float m_increment = 0.0f;
    // The level (1.0 = 10 V) and the output level (level x overall level)
    // are kept in double precision: a slow ramp adds hundreds of thousands
    // of small steps, and float sums of them drift visibly (and would depend
    // on where the host cuts its blocks).
    double m_level = 0.0;
    float m_output_increment = 0.0f;  // increment x overall level
    double m_output_level = 0.0;
    float m_overall_level = 0.0f;     // static value of "Overall Level"
    float m_target_level = 0.0f;
    bool m_gate_high = false;
    // The gate has gone low (or the envelope rests) since the last attack.
    bool m_released = true;
    // The fade to 0 after a retrigger is running.
    bool m_retrigger = false;

    int32_t m_output_pin = -1;
    int32_t m_gate_pin = -1;
    int32_t m_overall_pin = -1;

protected:
    // Set by BeginSegment; ProcessSegments calls it.
    void SetSegmentRoutine(segment_func routine) { m_segment_routine = routine; }
    // The plain block loop, or the streaming-gate loop while "Gate" streams.
    void SelectBlockLoop();
    bool GateStreams() const;
    bool OverallStreams() const;
    // Samples of an input; a zero block when it has no source.
    const float* InputSamples(const UPlug* plug) const;
    // Sends the output's state at the unit clock.
    void SendOutputState(state_type state);
    // Called after the control base pulled the input values at open and
    // before the engine uses the hold and end segments: a subclass whose
    // pins set them checks them here.
    virtual void ReadSegmentSettings() {}

    UPlug* m_output_plug = nullptr;
    UPlug* m_gate_plug = nullptr;
    UPlug* m_overall_plug = nullptr;
    float* m_output = nullptr;
    const float* m_gate = nullptr;
    const float* m_overall = nullptr;
    // The rate and level samples of the current segment (streaming routines).
    const float* m_rate_samples = nullptr;
    const float* m_level_samples = nullptr;
    segment_func m_segment_routine;
    float m_sample_rate = 44100.0f;  // taken at open

private:
    // Produces the span through the segment routines; the clock ends at
    // its end.
    void RunSegments(int buffer_offset, int sample_frames);

    // Read by inputs without a source (a unit outside a container).
    std::vector<float> m_zero_samples;
};

}  // namespace kv
