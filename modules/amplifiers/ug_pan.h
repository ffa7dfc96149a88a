#pragma once
// The pan: one audio input spread over a left and a right output under a
// pan voltage (-5 V left, +5 V right) and a volume voltage (10 V = unity),
// with three fade laws: linear ("Equal Intensity"), a quarter sine ("Equal
// Power") and a square root. The curve tables and the polyphony test are
// shared with the cross-fade unit, which derives this class.
//
// Routines: a static-gain routine while "Pan" and "Volume" are static,
// per-sample routines while either streams. A static output is written for
// one sub-block, then the unit leaves the active list until an input
// changes; it keeps no time-based state.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

class ULookup;

class ug_pan : public ug_base {
public:
    enum { PN_INPUT, PN_PAN, PN_LEFT_OUT, PN_RIGHT_OUT, PN_VOLUME, PN_FADE_LAW };
    enum fade_law : int16_t { FL_EQUAL_INTENSITY = 0, FL_EQUAL_POWER = 1, FL_SQUARE_ROOT = 2 };

    static constexpr int kTableSize = 514;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_pan(); }

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: fetches (and fills once) the curve tables and the
    // "db Curve" table, selects the curve, then opens the base.
    void Open() override;
    // Audio thread: recomputes the static gains, picks the routine and sends
    // both outputs' state.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Polyphony walk: a voice's signal alone does not make the pan
    // polyphonic; a per-voice "Pan" or "Volume" with it does.
    bool HasPolyphonicInput() override;

    // Table contents, entry i (0..513), standing for u = i / 512.
    static float SinEqualPowerEntry(int i);
    static float EqualPowerEntry(int i);

    // Gain of a volume value (1.0 = 10 V): the "db Curve" table up to 10 V,
    // 10^(5v - 5) above. NaN reads as 0 V.
    float VolumeGain(float volume) const;
    // Left and right gains of a pan value (1.0 = 10 V) under the current law.
    void CalcGains(float pan);

    float LeftGain() const { return m_left_gain; }
    float RightGain() const { return m_right_gain; }

    // Process routines (audio thread).
    void ProcessStaticGains(int buffer_offset, int sample_frames);
    // The same, then sleeps once the countdown has run out.
    void ProcessStaticGainsCountdown(int buffer_offset, int sample_frames);
    // Pan and volume read per sample, laws 1 and 2 (curve table).
    void ProcessCurve(int buffer_offset, int sample_frames);
    // Pan and volume read per sample, law 0 (linear).
    void ProcessLinear(int buffer_offset, int sample_frames);

protected:
    // Law 1 reads the sine table, every other law the square-root table.
    void SelectCurve();
    // The selected curve at u (0..1); out-of-range and NaN u are clamped.
    float Curve(float u) const;

    int16_t m_fade_law = FL_EQUAL_POWER;
    const ULookup* m_curve = nullptr;
    ULookup* m_sin_table = nullptr;
    ULookup* m_sqrt_table = nullptr;
    ULookup* m_db_table = nullptr;
    float m_left_gain = 0.0f;
    float m_right_gain = 0.0f;
    float* m_input = nullptr;
    float* m_pan = nullptr;
    float* m_left = nullptr;
    float* m_right = nullptr;
    float* m_volume = nullptr;
    // Read by inputs that no source feeds (a unit outside a container).
    std::unique_ptr<USampBlock> m_silence;
};

}  // namespace kv
