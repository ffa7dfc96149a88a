#pragma once
// The amplifier ("VCA"): "Signal" times a gain that "Volume" gives through
// one of three response curves (decibel, exponential, linear). The decibel
// and exponential curves for volumes from 0 to 10 V are also held in two
// shared tables, which the streaming routine reads; volumes above 10 V take
// the formula.
//
// Routines: one per input case, chosen whenever an input changes. A static
// output (a static "Signal" and "Volume", or a volume that silences) is
// written for one sub-block, after which the unit leaves the active list
// until an input changes again; it keeps no time-based state.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

class ULookup;

class ug_vca : public ug_base {
public:
    enum { PN_SIGNAL, PN_VOLUME, PN_OUTPUT, PN_RESPONSE_CURVE };
    enum response_curve : int16_t { RC_DECIBEL = 0, RC_EXPONENTIAL = 1, RC_LINEAR = 2 };

    static constexpr int kTableSize = 514;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_vca(); }

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: fills the shared curve tables when needed, then opens
    // the base; the routine follows from the input changes that queues.
    void Open() override;
    // Audio thread: recomputes the static gain, sends the output's state and
    // chooses the routine.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Polyphony walk: a VCA counts as fed by a voice only when both "Signal"
    // and "Volume" are.
    bool HasPolyphonicInput() override;

    // The gain of a "Volume" value (1.0 = 10 V) under a curve; a volume not
    // above 0 (NaN included) counts as 0, and there is no upper limit.
    // An unknown curve gives 0.
    static float CalcGain(int16_t curve, float volume);

    // Table contents, entry i (0..513), standing for the volume i / 512.
    static float DecibelEntry(int i);
    static float ExponentialEntry(int i);
    // Set-up thread: fills the shared "db Curve" table with DecibelEntry
    // unless it is filled already. Every unit that reads the table calls
    // this, so a patch without an amplifier finds it filled too.
    static void FillDecibelTable(ULookup* table);

    // Process routines (audio thread).
    // The first "Signal" sample of the call times the gain, for every
    // sample; sleeps once the countdown has run out.
    void ProcessStatic(int buffer_offset, int sample_frames);
    // Signal times the static gain.
    void ProcessStaticGain(int buffer_offset, int sample_frames);
    // Signal times the volume (negative volumes give 0).
    void ProcessLinearStreaming(int buffer_offset, int sample_frames);
    // Signal times the curve read from the table (above 10 V: the formula).
    void ProcessTableStreaming(int buffer_offset, int sample_frames);

private:
    float m_gain = 0.0f;
    int16_t m_curve = RC_EXPONENTIAL;
    ULookup* m_exp_table = nullptr;
    ULookup* m_db_table = nullptr;
    // Entries of the current curve's table (the decibel table until a curve
    // with a table is chosen, so it is never null once open).
    const float* m_curve_samples = nullptr;
    float* m_signal = nullptr;
    float* m_volume = nullptr;
    float* m_output = nullptr;
    // Read by inputs that no source feeds (a unit outside a container).
    std::unique_ptr<USampBlock> m_silence;
};

}  // namespace kv
