#pragma once
// Moves an audio output from its present value to a new one over a number of
// samples, in a straight line or along the S-curve 3u^2 - 2u^3 (zero slope at
// both ends), by forward differences: no multiplication per sample. While it
// runs the output streams (ST_RUN); its last sample is exactly the end value,
// whatever rounding the differences gathered, and the output turns static
// (ST_STOP) at that sample.
//
// A ramp is a value object: the smart output that drives it embeds one, so
// starting a ramp on the audio thread allocates nothing. Audio thread only.
#include <cstdint>

namespace kv {

class UPlug;
class USampBlock;

class output_ramp {
public:
    // A ramp of n samples (n below 1 counts as 1) from *target to end_value.
    // When no ramp runs and *target already holds end_value: nothing.
    // Otherwise a ramp that does not run yet starts, and the plug sends
    // ST_RUN at time; a running one is retargeted from the value it has
    // reached, with no second ST_RUN.
    void StartLinear(uint32_t time, UPlug* plug, float* target, float end_value, int32_t n);
    void StartSmooth(uint32_t time, UPlug* plug, float* target, float end_value, int32_t n);
    // The smooth curve from start to end over n samples as forward
    // differences (d = end - start): first d(3n-2)/n^3, second 6d(n-2)/n^3,
    // third -12d/n^3.
    void InitSmooth(float start, float end_value, int32_t n, UPlug* plug, float* target);

    // Writes the next count samples into the block from buffer_index. Returns
    // true while the ramp goes on (the target then holds the value reached).
    // At its last sample the ramp writes the exact end value, the plug sends
    // ST_STOP at that sample's time, the rest of the count holds the end
    // value, the target takes it, and the ramp stops: false.
    bool Step(USampBlock* block, int buffer_index, int count);

    // Stops the ramp where it is, sending nothing (a jump replaced it).
    void Cancel() { m_running = false; }
    bool IsRunning() const { return m_running; }
    float EndValue() const { return m_end_value; }
    float CurrentValue() const { return m_current; }

private:
    bool Begin(uint32_t time, UPlug* plug, float* target, float end_value);

    float m_first_difference = 0.0f;
    float m_second_difference = 0.0f;
    float m_third_difference = 0.0f;
    float m_current = 0.0f;
    int32_t m_samples_left = 0;  // samples still to write, minus one
    float* m_target = nullptr;   // the output's value, kept equal to m_current
    float m_end_value = 0.0f;
    UPlug* m_plug = nullptr;
    bool m_running = false;
};

}  // namespace kv
