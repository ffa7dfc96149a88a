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
