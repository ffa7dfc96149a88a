#pragma once
// The rounding rule of the audio path.
//
// Some routines compute in a rounding mode of their own (the filter's
// streaming routines round toward minus infinity, the amplifier's curve
// table toward zero); their sound is defined in that mode. Changing the
// mode costs tens of cycles and stalls the pipeline, so it never happens
// per sample or per unit call. Instead the engine master keeps one
// BlockRounding per engine (one audio thread at a time):
//   - each sub-block begins in round-to-nearest (set only when the thread
//     is in another mode), and the host gets its own mode back at the end
//     of its block;
//   - a routine that needs a mode calls UseRoundingMode(mode) on its master
//     (engine/core/kv_audio_master.h) at its start: the mode changes only
//     when it differs from the one in force, so units of one module, which
//     follow one another in the active list, share one change per block;
//   - a routine that names no mode runs in whatever mode the routines
//     before it in the sub-block left, so its arithmetic must not depend on
//     the mode beyond the last bit
//     (recursive loops, such as a filter's, do depend on it: they name
//     their mode, round-to-nearest included).
// A table index taken from a scaled value is TableIndex of a value checked
// not to be negative: truncation is the floor there in every mode.
//
// RoundingModeGuard sets a mode for a scope and restores the caller's: for
// set-up code (coefficients computed at a state change) and tests, never
// for a routine's loop.
#include <cfenv>

namespace kv::platform {

// floor(t) for 0 <= t < 2^31 (the caller checks the range, NaN included).
inline int TableIndex(float t) { return static_cast<int>(t); }

// One thread's rounding mode across a block of audio work (see above).
class BlockRounding {
public:
    // Start of a block: remembers the caller's mode, then round-to-nearest.
    void Begin() {
        m_saved = std::fegetround();
        m_current = m_saved;
        m_in_block = true;
        Use(FE_TONEAREST);
    }
    // End of a block: the caller's mode again.
    void End() {
        if (m_current != m_saved) std::fesetround(m_saved);
        m_current = m_saved;
        m_in_block = false;
    }
    // The mode a routine computes in from here on. Outside a block (no
    // caller's mode to give back) it changes nothing.
    void Use(int mode) {
        if (mode == m_current || !m_in_block) return;
        std::fesetround(mode);
        m_current = mode;
    }
    int Current() const { return m_current; }

private:
    int m_saved = FE_TONEAREST;
    int m_current = FE_TONEAREST;
    bool m_in_block = false;
};

// Begin and End around a scope.
class BlockRoundingScope {
public:
    explicit BlockRoundingScope(BlockRounding& rounding) : m_rounding(rounding) { m_rounding.Begin(); }
    ~BlockRoundingScope() { m_rounding.End(); }
    BlockRoundingScope(const BlockRoundingScope&) = delete;
    BlockRoundingScope& operator=(const BlockRoundingScope&) = delete;

private:
    BlockRounding& m_rounding;
};

// Sets the floating-point rounding mode for a scope and restores the mode
// the caller had, whatever it was.
class RoundingModeGuard {
public:
    explicit RoundingModeGuard(int mode) : m_saved(std::fegetround()) { std::fesetround(mode); }
    ~RoundingModeGuard() { std::fesetround(m_saved); }
    RoundingModeGuard(const RoundingModeGuard&) = delete;
    RoundingModeGuard& operator=(const RoundingModeGuard&) = delete;

private:
    int m_saved;
};

}  // namespace kv::platform
