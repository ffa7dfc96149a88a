#include "platform/fpu/rounding_mode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <cmath>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using kv::platform::RoundingModeGuard;

TEST(RoundingModeGuard, SetsModeInsideAndRestoresCallersMode) {
    for (int callers : {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO}) {
        std::fesetround(callers);
        {
            RoundingModeGuard g(FE_DOWNWARD);
            EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
            volatile float x = -2.5f;
            EXPECT_EQ(std::lrintf(x), -3);
        }
        EXPECT_EQ(std::fegetround(), callers);
    }
    std::fesetround(FE_TONEAREST);
}

// A block starts in round-to-nearest whatever the caller's mode, a routine's
// mode holds until another is asked for, and the caller's mode comes back.
TEST(BlockRounding, ChangesTheModeOnlyOnRequestAndGivesTheCallersBack) {
    using kv::platform::BlockRounding;
    for (int callers : {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO}) {
        std::fesetround(callers);
        BlockRounding rounding;
        rounding.Begin();
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        rounding.Use(FE_DOWNWARD);
        EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
        rounding.Use(FE_DOWNWARD);
        EXPECT_EQ(rounding.Current(), FE_DOWNWARD);
        rounding.End();
        EXPECT_EQ(std::fegetround(), callers);
        // Outside a block there is no mode to give back: nothing changes.
        rounding.Use(FE_DOWNWARD);
        EXPECT_EQ(std::fegetround(), callers);
    }
    std::fesetround(FE_TONEAREST);
}

TEST(TableIndex, IsTheFloorOfAValueNotBelowZeroInEveryMode) {
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        for (const float t : {0.0f, 0.49999997f, 0.5f, 0.99999994f, 1.0f, 255.5f, 511.99997f, 512.0f})
            EXPECT_EQ(kv::platform::TableIndex(t), static_cast<int>(std::floor(t))) << t;
    }
    std::fesetround(FE_TONEAREST);
}

// Within a block arithmetic flushes denormal results and reads denormal
// operands as 0; moving a sample keeps its bits; the caller's flags (set or
// not) come back at the end.
TEST(BlockRounding, FlushesDenormalsWithinTheBlockOnlyAndGivesTheCallersFlagsBack) {
#if defined(__SSE__) || defined(_M_X64)
    using kv::platform::BlockRounding;
    const float tiny = 1e-40f;  // a denormal
    for (bool caller_flushes : {false, true}) {
        const unsigned before = _mm_getcsr();
        if (caller_flushes) _mm_setcsr(before | 0x8040u);
        const unsigned callers = _mm_getcsr();
        BlockRounding rounding;
        rounding.Begin();
        volatile float a = 1e-20f, b = 1e-20f, d = tiny;
        EXPECT_EQ(a * b, 0.0f);        // 1e-40 flushed
        EXPECT_EQ(d * 1.0f, 0.0f);     // a denormal operand reads as 0
        volatile float copied = d;     // a move keeps the bits
        EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(copied)), std::bit_cast<uint32_t>(tiny));
        rounding.End();
        // The control bits as they were (the status flags below bit 6
        // record what the arithmetic above raised).
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, callers & ~0x3Fu);
        if (!caller_flushes) {
            volatile float e = 1e-20f, f = 1e-20f;
            EXPECT_NE(e * f, 0.0f);
        }
        _mm_setcsr(before);
    }
#else
    GTEST_SKIP() << "no denormal flags on this processor";
#endif
}
