#pragma once
// The state-variable filter ("SV Filter"): one audio input through a
// two-integrator loop that gives low pass, high pass, band pass and band
// reject at once. Cutoff follows "Pitch" (1 V per octave, 5 V = 440 Hz, or
// 1 V per kHz), resonance follows "Resonance". The frequency coefficient is
// used directly (f = 2 pi fc / sr) and kept below a resonance-dependent
// ceiling that holds the loop stable.
//
// Routines: one per input case, chosen by which outputs are connected (set
// at open) and whether "Pitch" streams; the general routine also takes the
// resonance per sample. Low-pass filters that follow one another in the
// active list with the same routine (static or streaming pitch) are
// computed together, four, eight or sixteen to a vector (SSE, AVX2 or
// AVX-512, the widest the processor runs), with the same samples at every
// width. The streaming and general routines
// compute rounded toward minus infinity, the static ones to nearest: each
// is installed with its mode, which the engine puts in force before the
// call, changing the thread's mode only where it differs
// (platform/fpu/rounding_mode.h).
//
// Rest: one second after the last "Signal" change, and every second after
// that, a filter whose input does not stream compares its states with the
// input. Once they agree it holds its resting outputs for one sub-block,
// sends ST_STOP and leaves the active list. A later "Signal" change wakes it
// (the integrators keep their resting values while it sleeps); each check
// also clears states that are not finite.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"
#include "modules/filters/filter_support.h"

namespace kv {

class ULookup;

class ug_filter_sv : public ug_base {
public:
    enum {
        PN_SIGNAL,
        PN_PITCH,
        PN_RESONANCE,
        PN_LOW_PASS,
        PN_HI_PASS,
        PN_BAND_PASS,
        PN_BAND_REJECT,
        PN_FREQ_SCALE,
    };
    // "Freq Scale" choices; any other stored value reads as 1 V per octave.
    enum freq_scale : int16_t { FS_VOLT_PER_OCTAVE = 0, FS_VOLT_PER_KHZ = 1 };

    static constexpr int kTableSize = 514;
    static constexpr float kResonanceCeiling = 0.9992f;  // 9.992 V
    static constexpr float kSettleThreshold = 1.5e-6f;
    static constexpr float kMinStaticCoefficient = 1e-5f;
    static constexpr float kAntiDenormal = 1e-18f;
    // Filters computed together by the low-pass routines: four vectors of
    // the widest lanes (SSE 16, AVX2 32, AVX-512 64).
    static constexpr int kGangSize = 64;
    // Samples of "Pitch" turned into coefficients at a time.
    static constexpr int kCoefficientChunk = 64;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_filter_sv(); }
    ug_filter_sv();

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: fills the shared tables when needed, opens the base,
    // notes which outputs are connected and clears non-finite states.
    void Open() override;
    // Audio thread: a new state of "Signal", "Pitch", "Resonance" or "Freq
    // Scale". Updates the coefficients, starts the outputs streaming on a
    // "Signal" change and chooses the routine.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Process routines (audio thread).
    // Per-sample pitch and resonance; writes all four outputs.
    template <int16_t kScale>
    void ProcessGeneral(int buffer_offset, int sample_frames);
    // Stored coefficients; writes "Low Pass" only. Computes the filters that
    // follow it in the active list with the same routine too (see
    // RunLowPassLanes).
    void ProcessLowPassStatic(int buffer_offset, int sample_frames);
    // Per-sample pitch under the stored ceiling and damping; "Low Pass" only.
    // Computes the following filters of the active list with this routine
    // too (see RunStreamingLanes).
    template <int16_t kScale>
    void ProcessLowPassStreamingPitch(int buffer_offset, int sample_frames);
    // Stored coefficients; writes "Hi Pass" only.
    void ProcessHighPassStatic(int buffer_offset, int sample_frames);
    // The resting outputs for one sleep countdown, then ST_STOP and sleep.
    void ProcessSettled(int buffer_offset, int sample_frames);

    // Audio thread, as a deferred call: clears non-finite states and, unless
    // settled, settles the filter once it is at rest or checks again later.
    void SettleCheck();

    bool IsSettled() const { return m_settled; }

    // For tests: the vector width of the low-pass routines of the gangs this
    // filter leads (no wider than the processor runs; the widest by default).
    void SetLanes(filters::lane_width lanes);

    // Table contents, entry i (0..513) of the shared tables.
    static float CutoffEntry(int i, float sample_rate);
    static float ResonanceLimitEntry(int i);

private:
    // Damping q for a resonance value (1.0 = 10 V).
    static float CalcDamping(float resonance);
    // The frequency ceiling for a resonance value.
    float ResonanceLimit(float resonance) const;
    // The coefficient for a static pitch value, under the stored ceiling.
    float CalcFrequency(float pitch) const;
    // Sends the state on the four outputs, in pin order.
    void SendOutputState(uint32_t time, state_type state);
    // Installs the routine for the current input states and connections.
    void ChooseProcess();
    void QueueSettleCheck(uint32_t time);
    // Up to kGangSize filters (this one first) that can run this one's
    // low-pass routine together over the span that starts at the unit clock:
    // the following units of the active list with this routine, this sort
    // order (so none feeds another), this clock and no event before the
    // span's end. Only for a call that covers the whole span. Returns how
    // many were found; the partners skip their own call for this span.
    int FindLowPassGang(int sample_frames, ug_filter_sv** gang, int max_count);
    // The most filters a gang led by this one takes at its lane width.
    int GangLimit() const;
    // The static low-pass loop of the filters of a gang, four filters to a
    // vector (kVectors vectors, lanes past count idle): one filter's loop is
    // a chain of dependent operations (about 28 cycles a sample), so alone
    // it leaves the core mostly idle, while the chains of a gang run side by
    // side. Each filter's arithmetic is the same, operation for operation,
    // as alone, so its samples are the same to the bit.
    template <int kVectors>
    static void RunLowPassLanes(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames);

    // RunLowPassLanes for the streaming-pitch routine: each chunk of the
    // span first turns every filter's "Pitch" into coefficients (under its
    // ceiling), then the loops run side by side with a coefficient per lane
    // and sample. Each filter's samples are the same to the bit as alone.
    template <int kVectors, int16_t kScale>
    static void RunStreamingLanes(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames);

    // The same loops on eight (AVX2) or sixteen (AVX-512) filters to a
    // vector, for a gang that fills at least one such vector. Return false
    // when the gang is left to the four-lane routines.
    bool RunLowPassWide(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames);
    template <int16_t kScale>
    bool RunStreamingWide(ug_filter_sv* const* gang, int count, int buffer_offset, int sample_frames);

    // Per-sample coefficient helpers (no floor, negative 1 V/kHz gives 0).
    template <int16_t kScale>
    float PitchCoefficient(float pitch) const;
    // The coefficients of sample_frames (at most kCoefficientChunk) pitch
    // samples, under the stored ceiling.
    template <int16_t kScale>
    void PitchCoefficients(const float* __restrict pitch, int sample_frames, float* __restrict f) const;

    // Integrators.
    float m_band = 0.0f;
    float m_low = 0.0f;

    ULookup* m_cutoff_table = nullptr;
    ULookup* m_resonance_limit_table = nullptr;
    const float* m_cutoff = nullptr;           // cutoff table entries
    const float* m_resonance_limit = nullptr;  // resonance limit entries
    // Ceiling for the static resonance. Until "Resonance" first reports it
    // clips nothing, so that a pitch handled before the resonance at start
    // is not held below the ceiling the resonance then sets.
    float m_frequency_limit;
    float m_frequency = 0.0f;  // f for a static pitch
    float m_damping = 2.0f;    // q for a static resonance
    float m_two_pi_over_sr = 0.0f;
    int16_t m_freq_scale = FS_VOLT_PER_OCTAVE;
    filters::lane_width m_lanes = filters::lane_width::sse2;
    bool m_low_pass_only = false;
    bool m_high_pass_only = false;
    bool m_settled = true;  // at rest, or not yet started by its input
    // A settle check is queued; it checks at m_next_check, one second after
    // the last "Signal" change.
    bool m_check_queued = false;
    uint32_t m_next_check = 0;
    // Computed by the filter before it in the active list for the span that
    // starts at m_gang_clock: the next call of the static low-pass routine
    // at that clock does nothing.
    bool m_gang_done = false;
    uint32_t m_gang_clock = 0;

    float* m_signal = nullptr;
    float* m_pitch = nullptr;
    float* m_resonance = nullptr;
    float* m_low_out = nullptr;
    float* m_high_out = nullptr;
    float* m_band_out = nullptr;
    float* m_reject_out = nullptr;
    // Read by inputs that no source feeds (a unit outside a container).
    std::unique_ptr<USampBlock> m_silence;
};

}  // namespace kv
