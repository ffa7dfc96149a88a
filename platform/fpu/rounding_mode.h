#pragma once
// The rounding rule of the audio path.
//
// Some routines compute in a rounding mode of their own (the filter's
// streaming routines round toward minus infinity, the amplifier's curve
// table toward zero); their sound is defined in that mode. Changing the
// mode costs tens of cycles and stalls the pipeline, so it never happens
// per sample. Instead the engine master keeps one BlockRounding per engine
// (one audio thread at a time):
//   - each block begins in round-to-nearest (set only when the thread is in
//     another mode), and the host gets its own mode back at the end of its
//     block;
//   - a routine that needs a mode names it when it is installed (the
//     unit's SetProcess with a mode, engine/core/ug_base.h), and the master
//     puts each unit's mode in force before calling it: round-to-nearest
//     for a routine installed without one. No unit sets the mode itself, so
//     no unit computes in a mode the unit before it in the list left, and
//     its samples never depend on its neighbours;
//   - the mode changes only when it differs from the one in force, so units
//     of one module, which follow one another in the active list and ask
//     for the same mode, share one change per span.
// The same scope flushes denormal numbers: within a block the thread
// computes with flush-to-zero and denormals-are-zero set (results and
// operands below 2^-126 read as 0), so a recursion decaying towards 0 never
// slows down on denormal operands and needs no offset on its critical path;
// the host's flags come back at End with its mode. Only arithmetic flushes:
// moving a sample or looking at its bits sees it as it is.
// A table index taken from a scaled value is TableIndex of a value checked
// not to be negative: truncation is the floor there in every mode.
//
// RoundingModeGuard sets a mode for a scope and restores the caller's: for
// set-up code (coefficients computed at a state change) and tests, never
// for a routine's loop.
#include <cfenv>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define KV_HAS_MXCSR 1
#endif

namespace kv::platform {

// floor(t) for 0 <= t < 2^31 (the caller checks the range, NaN included).
inline int TableIndex(float t) { return static_cast<int>(t); }

// Denormal flushing on this thread: FlushDenormals sets flush-to-zero and
// denormals-are-zero and returns the flags as they were, RestoreDenormals
// puts such flags back. No-ops where the processor has no such flags.
#ifdef KV_HAS_MXCSR
inline constexpr unsigned kFlushDenormalBits = 0x8040u;  // FTZ (bit 15) | DAZ (bit 6)
inline unsigned FlushDenormals() {
    const unsigned csr = _mm_getcsr();
    if ((csr & kFlushDenormalBits) != kFlushDenormalBits) _mm_setcsr(csr | kFlushDenormalBits);
    return csr & kFlushDenormalBits;
}
inline void RestoreDenormals(unsigned flags) {
    const unsigned csr = _mm_getcsr();
    const unsigned want = (csr & ~kFlushDenormalBits) | (flags & kFlushDenormalBits);
    if (want != csr) _mm_setcsr(want);
}
#else
inline unsigned FlushDenormals() { return 0; }
inline void RestoreDenormals(unsigned) {}
#endif

// One thread's rounding mode across a block of audio work (see above).
class BlockRounding {
public:
    // Start of a block: remembers the caller's mode, then round-to-nearest.
    void Begin() {
        m_saved_flush = FlushDenormals();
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
        RestoreDenormals(m_saved_flush);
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
    unsigned m_saved_flush = 0;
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
