#include "platform/fpu/rounding_mode.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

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
