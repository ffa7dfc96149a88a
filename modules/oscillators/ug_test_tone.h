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

    // The routines that turn angles into samples: the baseline one (SSE2)
    // and one for processors with AVX2 and FMA. Both give every sample
    // within a few units in the last place of the float output.
    enum class SineKernel { Baseline, Avx2Fma };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_test_tone(); }
    ug_test_tone();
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
    // Chooses the sine routine (the constructor takes the fastest the
    // processor has); false, changing nothing, when the processor lacks it.
    bool UseSineKernel(SineKernel kernel);
    // How many times the angles were recorded since Open (see
    // RecordCycles), and whether records are in use (not at rates whose
    // cycles no record fits, nor after records that served too little).
    int64_t Records() const { return m_records; }
    bool PlaysRecords() const { return !m_one_at_a_time; }

private:
    // A record holds up to this many samples: ten cycles at 88.2 kHz.
    static constexpr int kMaxRecord = 900;
    // A record that may play this many times ends there.
    static constexpr int64_t kEnoughRepeats = 256;
    // Samples computed at once.
    static constexpr int kChunk = 64;

    // Runs of angles computed side by side, in the binades
    // [2^kFirstRunExponent, 8): below, the angle goes one addition at a time.
    // Used where no record applies.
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
    // The samples of a span where no record applies.
    void ProcessOneAtATime(float* out, int sample_frames);

    // Audio thread, at the start of a cycle (the angle 0 or just past a
    // wrap): computes the angles from `start` one addition at a time into
    // the record, over whole cycles, and works out how many times the
    // record may play again. False when no cycle ends within the record.
    bool RecordCycles(float start);
    struct Record {
        double drift = 0.0;
        int64_t repeats = 0;
    };

    using SineSpan = void (*)(const double* x, double offset, float* out, int n);

    float m_angle = 0.0f;  // radians
    float m_step = 0.0f;   // radians per sample
    float* m_out_ptr = nullptr;
    SineSpan m_sines = nullptr;
    bool m_one_at_a_time = false;  // no record applies to this step

    // The record: the stored angle before each sample of whole cycles, then
    // the next playing's (moved by m_drift) up to a chunk further and the
    // slack the sine routines read past their last sample. Sized at open.
    std::vector<double> m_record;
    int m_record_samples = 0;  // 0: nothing recorded yet
    double m_drift = 0.0;      // the angle after the record less its first
    // Where the angles are: sample m_record_pos of the record, moved by
    // m_offset; the record may play m_repeats_left more times (each time
    // m_drift further). Negative: the angles are at a cycle's start
    // (m_record_pos 0) and are recorded again.
    int m_record_pos = 0;
    double m_offset = 0.0;
    int64_t m_repeats_left = -1;
    int64_t m_records = 0;
    int m_poor_records = 0;  // records in a row that played too little

    BinadeRun m_runs[kRunBinades];
};

}  // namespace kv
