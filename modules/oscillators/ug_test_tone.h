#pragma once
// The test tone ("1 KHz Tone"): a fixed 1 kHz sine of peak 0.5 (5 V) with
// no inputs, for checking signal paths. Its output always streams: the unit
// never sleeps.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class ug_test_tone : public ug_base {
public:
    enum { PN_SIGNAL_OUT };
    // 2 pi x 1000 Hz and 2 pi, in single precision.
    static constexpr float kRadiansPerSecond = 6283.1855f;
    static constexpr float kTwoPi = 6.2831855f;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_test_tone(); }
    ug_test_tone() { SET_PROCESS(&ug_test_tone::ProcessTone); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: the angle restarts at 0, the step follows the engine's
    // rate, and the output sends ST_RUN.
    void Open() override;

    // Per sample: the angle moves on by the step (held as a float) and the
    // output is 0.5 x the sine of the unrounded sum; past 2 pi the angle
    // comes back by 2 pi.
    void ProcessTone(int buffer_offset, int sample_frames);

    // For tests and diagnostics.
    float Angle() const { return m_angle; }
    float Step() const { return m_step; }

private:
    // Runs of angles computed side by side, in the binades
    // [2^kFirstRunExponent, 8): below, the angle goes one addition at a time.
    static constexpr int kFirstRunExponent = -12;
    static constexpr int kRunBinades = 3 - kFirstRunExponent;
    struct BinadeRun {
        double d = 0.0;          // the step as the binade's floats add it; 0: one at a time
        double inverse_d = 0.0;
        double last = 0.0;       // the largest angle a run may reach
    };
    // Set-up thread: the runs for the current step.
    void PlanRuns();
    // The angles of n samples from `angle` on, each as the unrounded double
    // sum angle + step whose sine is the sample; returns the stored angle
    // after them.
    float Angles(float angle, int n, double* sums) const;

    float m_angle = 0.0f;  // radians
    float m_step = 0.0f;   // radians per sample
    float* m_out_ptr = nullptr;
    BinadeRun m_runs[kRunBinades];
};

}  // namespace kv
