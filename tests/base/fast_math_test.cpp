#include "base/fast_math.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

using namespace kv::fast_math;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// |got - want| within `rel` of |want| (both infinite alike, both NaN alike).
::testing::AssertionResult Close(double got, double want, double rel) {
    if (std::isnan(want)) return std::isnan(got) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << got;
    if (std::isinf(want)) return got == want ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << got;
    if (std::fabs(got - want) <= rel * std::fabs(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " vs " << want << " (rel " << (got - want) / want << ")";
}

}  // namespace

// Far below float resolution everywhere, the library's value at both ends,
// in every rounding mode (the filter's streaming routines round down).
TEST(FastMath, Exp2MatchesTheLibraryAcrossItsRangeAndAtTheEnds) {
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        for (double x = -1021.9; x < 1023.9; x += 0.737) ASSERT_TRUE(Close(Exp2(x), std::exp2(x), 1e-15)) << x;
        for (double x : {-20.0, -5.0, -1.0, -0.5, -1e-300, 0.0, 1e-300, 0.25, 0.5, 0.999999, 1.0, 4.9999, 5.0, 1023.99})
            EXPECT_TRUE(Close(Exp2(x), std::exp2(x), 1e-15)) << x;
        EXPECT_EQ(Exp2(1024.0), kInf);
        EXPECT_EQ(Exp2(1e30), kInf);
        EXPECT_EQ(Exp2(kInf), kInf);
        EXPECT_EQ(Exp2(-1e30), 0.0);
        EXPECT_EQ(Exp2(-kInf), 0.0);
        EXPECT_TRUE(std::isnan(Exp2(std::nan(""))));
    }
    std::fesetround(FE_TONEAREST);
}

TEST(FastMath, SinCosMatchTheLibraryFromZeroToPi) {
    for (int mode : {FE_TONEAREST, FE_DOWNWARD}) {
        std::fesetround(mode);
        for (double x : {0.0, 1e-12, 1.3e-5, 0.001, 0.1, 0.5, 1.0, 1.5707963267948966, 2.0, 3.0, 3.07876, 3.1415927}) {
            const SinCos sc = SinCosHalfTurn(x);
            EXPECT_NEAR(sc.sin, std::sin(x), 1e-15 * std::max(1.0, 0.0) + 4e-16 * std::fabs(std::sin(x)) + 1e-18) << x;
            EXPECT_NEAR(sc.cos, std::cos(x), 1e-15) << x;
        }
        for (double x = 0.0; x <= 3.1415927; x += 1e-3) {
            const SinCos sc = SinCosHalfTurn(x);
            ASSERT_NEAR(sc.sin, std::sin(x), 1e-15) << x;
            ASSERT_NEAR(sc.cos, std::cos(x), 1e-15) << x;
        }
    }
    std::fesetround(FE_TONEAREST);
}

TEST(FastMath, SinhMatchesTheLibraryForPositiveArguments) {
    for (double x : {0.0, 1e-300, 1e-9, 1e-5, 0.01, 0.3, 0.999999, 1.0, 1.000001, 2.0, 10.0, 100.0, 700.0, 710.4})
        EXPECT_TRUE(Close(SinhPositive(x), std::sinh(x), 1e-13)) << x;
    for (double x = 0.0; x < 50.0; x += 0.01) ASSERT_TRUE(Close(SinhPositive(x), std::sinh(x), 1e-14)) << x;
    EXPECT_EQ(SinhPositive(711.0), kInf);
    EXPECT_EQ(SinhPositive(1e300), kInf);
    EXPECT_EQ(SinhPositive(kInf), kInf);
    EXPECT_TRUE(std::isnan(SinhPositive(std::nan(""))));
}
