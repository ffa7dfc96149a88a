/*
 * Compares fast versions of exp2, sine, cosine and hyperbolic sine with the standard library. The
 * scalar functions are checked directly, some of them under several rounding modes. The lane
 * functions go through small wrappers, each compiled for one instruction set, and a dispatcher
 * runs those that the processor's feature checks admit. Their results are held against the library
 * and then bit for bit against each other, separately for the fused and the unfused forms.
 */
#include "base/fast_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using namespace kv::fast_math;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// |got - want| within `rel` of |want| (both infinite alike, both NaN alike).
::testing::AssertionResult Close(double got, double want, double rel) {
    // Any NaN satisfies an expected NaN; sign and payload are not looked at.
    if (std::isnan(want)) return std::isnan(got) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << got;
    // Infinities are compared by equality, sign included, because subtracting two equal ones would
    // give NaN.
    if (std::isinf(want)) return got == want ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << got;
    // The bound shrinks with the expected value, so an expected 0 must be met exactly.
    if (std::fabs(got - want) <= rel * std::fabs(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " vs " << want << " (rel " << (got - want) / want << ")";
}

}  // namespace

// Far below float resolution everywhere, the library's value at both ends,
// in every rounding mode (the filter's streaming routines round down).
TEST(FastMath, Exp2MatchesTheLibraryAcrossItsRangeAndAtTheEnds) {
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        // The mode applies to the whole thread, so the library's reference value is computed under
        // it too.
        std::fesetround(mode);
        // The limits stay just inside the exponents of normal doubles, and the uneven step visits
        // many different fractional parts.
        for (double x = -1021.9; x < 1023.9; x += 0.737) ASSERT_TRUE(Close(Exp2(x), std::exp2(x), 1e-15)) << x;
        for (double x : {-20.0, -5.0, -1.0, -0.5, -1e-300, 0.0, 1e-300, 0.25, 0.5, 0.999999, 1.0, 4.9999, 5.0, 1023.99})
            EXPECT_TRUE(Close(Exp2(x), std::exp2(x), 1e-15)) << x;
        // 2 to the 1024 is the first power of two that a double cannot hold. Arguments far outside
        // the range must also end in infinity or 0, not in a wrapped exponent.
        EXPECT_EQ(Exp2(1024.0), kInf);
        EXPECT_EQ(Exp2(1e30), kInf);
        EXPECT_EQ(Exp2(kInf), kInf);
        EXPECT_EQ(Exp2(-1e30), 0.0);
        EXPECT_EQ(Exp2(-kInf), 0.0);
        EXPECT_TRUE(std::isnan(Exp2(std::nan(""))));
    }
    // Later code on this thread relies on the default mode, so it is put back.
    std::fesetround(FE_TONEAREST);
}

// The errors are bounded in absolute terms. Sine nears 0 at pi and cosine at half pi, where a
// relative bound would ask for more than the rounded argument can give.
TEST(FastMath, SinCosMatchTheLibraryFromZeroToPi) {
    for (int mode : {FE_TONEAREST, FE_DOWNWARD}) {
        std::fesetround(mode);
        // The last argument lies slightly above pi, so its sine is a small negative number.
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
    // Two regions are delicate. Near 0 the two exponentials almost cancel, and at 710.4 e^x alone
    // overflows although half of it still fits in a double.
    for (double x : {0.0, 1e-300, 1e-9, 1e-5, 0.01, 0.3, 0.999999, 1.0, 1.000001, 2.0, 10.0, 100.0, 700.0, 710.4})
        EXPECT_TRUE(Close(SinhPositive(x), std::sinh(x), 1e-13)) << x;
    // The dense sweep allows ten times less error than the table above, which includes the extreme
    // arguments.
    for (double x = 0.0; x < 50.0; x += 0.01) ASSERT_TRUE(Close(SinhPositive(x), std::sinh(x), 1e-14)) << x;
    // The largest argument with a finite result is about 710.476, so 711 must give infinity.
    EXPECT_EQ(SinhPositive(711.0), kInf);
    EXPECT_EQ(SinhPositive(1e300), kInf);
    EXPECT_EQ(SinhPositive(kInf), kInf);
    EXPECT_TRUE(std::isnan(SinhPositive(std::nan(""))));
}

namespace {

// Each lane function over a table of arguments, at each width the
// processor runs: SSE2 (2 lanes), AVX2 (4), AVX-512 (8).
enum LaneFn { kExp2, kSin, kCos, kSinh, kSinhOctaves };

// Runs one lane function over n doubles, as many at a time as the vector type D holds. Forced
// inlining makes the body part of each wrapper below, so it is compiled for that wrapper's
// instruction set. Elements beyond the last full vector are not processed, so n has to be a
// multiple of the width.
template <class L>
[[gnu::always_inline]] inline void ApplyLanes(LaneFn fn, const double* in, double* out, size_t n) {
    using D = typename L::D;
    // A 32-byte vector gives 4 lanes.
    constexpr size_t kN = sizeof(D) / sizeof(double);
    for (size_t i = 0; i + kN <= n; i += kN) {
        D x, y, other;
        // Copying with memcpy lets the arrays have any alignment.
        std::memcpy(&x, in + i, sizeof x);
        switch (fn) {
            case kExp2: Exp2Lanes<L>(x, y); break;
            // Sine and cosine are computed together; the half not asked for lands in other and is
            // dropped.
            case kSin: SinCosHalfTurnLanes<L>(x, y, other); break;
            case kCos: SinCosHalfTurnLanes<L>(x, other, y); break;
            case kSinh: SinhPositiveLanes<L>(x, y); break;
            case kSinhOctaves: SinhOctavesLanes<L>(x, y); break;
        }
        std::memcpy(out + i, &y, sizeof y);
    }
}
void ApplySse2(LaneFn fn, const double* in, double* out, size_t n) { ApplyLanes<Lanes<2>>(fn, in, out, n); }
// The target attribute allows these instructions in this function alone, while the rest of the
// program keeps its baseline. A processor without them would fault here, so callers check for
// support first.
__attribute__((target("avx2"))) void ApplyAvx2(LaneFn fn, const double* in, double* out, size_t n) {
    ApplyLanes<Lanes<4>>(fn, in, out, n);
}
__attribute__((target("avx2,avx512f,avx512dq"))) void ApplyAvx512(LaneFn fn, const double* in, double* out,
                                                                   size_t n) {
    ApplyLanes<Lanes<8>>(fn, in, out, n);
}
// Unfused, with the rounding (and on 8 lanes scaling) instructions.
__attribute__((target("avx2,fma"))) void ApplyAvx2Wide(LaneFn fn, const double* in, double* out, size_t n) {
    ApplyLanes<Lanes<4, false, true>>(fn, in, out, n);
}
__attribute__((target("avx2,fma,avx512f,avx512dq"))) void ApplyAvx512Wide(LaneFn fn, const double* in, double* out,
                                                                           size_t n) {
    ApplyLanes<Lanes<8, false, true>>(fn, in, out, n);
}
// Passing true as the second argument of Lanes selects the fused form, whose results may differ in
// the last bits from the unfused ones. Hence the flag kept with each result.
__attribute__((target("avx2,fma"))) void ApplyAvx2Fused(LaneFn fn, const double* in, double* out, size_t n) {
    ApplyLanes<Lanes<4, true>>(fn, in, out, n);
}
__attribute__((target("avx2,fma,avx512f,avx512dq"))) void ApplyAvx512Fused(LaneFn fn, const double* in, double* out,
                                                                            size_t n) {
    ApplyLanes<Lanes<8, true>>(fn, in, out, n);
}

// The results of every width the processor runs, each with a flag: its
// polynomial steps fused.
std::vector<std::pair<bool, std::vector<double>>> ApplyAtEachWidth(LaneFn fn, std::vector<double> in) {
    // Rounds the length up to a multiple of 8 by repeating the last argument, so every width
    // covers the whole input: 11 arguments become 16. An empty input stays empty.
    in.resize((in.size() + 7) / 8 * 8, in.empty() ? 0.0 : in.back());
    std::vector<std::pair<bool, std::vector<double>>> outs;
    // Gives each wrapper a fresh output vector of the padded length.
    auto run = [&](bool fused, void (*apply)(LaneFn, const double*, double*, size_t)) {
        outs.emplace_back(fused, std::vector<double>(in.size()));
        apply(fn, in.data(), outs.back().second.data(), in.size());
    };
    // The two-lane form needs no feature check and comes first, which makes it the reference for
    // the unfused results.
    run(false, ApplySse2);
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) run(false, ApplyAvx2);
    // FMA is a processor feature separate from AVX2, so it is tested as well.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        run(false, ApplyAvx2Wide);
        run(true, ApplyAvx2Fused);
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
        run(false, ApplyAvx512);
        run(false, ApplyAvx512Wide);
        run(true, ApplyAvx512Fused);
    }
    return outs;
}

// A result passes if its error is within the larger of rel times the expected value and abs. A
// case therefore sets the bound that suits it and leaves the other at 0.
struct LaneCase {
    const char* name;
    LaneFn fn;
    std::vector<double> args;
    double (*want)(double);
    double rel;  // relative error allowed ...
    double abs;  // ... or absolute
};

// Expected value for an argument counted in octaves, that is sinh(v * ln 2). For v = 1 it is (2 -
// 1/2) / 2 = 0.75. The product is formed in long double, since rounding it to double first would
// already cost accuracy at large v.
double SinhOfOctaves(double v) {
    return static_cast<double>(sinhl(static_cast<long double>(v) * 0.693147180559945309417232121458176568L));
}

// Adds the step repeatedly, so rounding builds up and the end point is included only if the sum
// does not pass it.
std::vector<double> Steps(double from, double to, double step) {
    std::vector<double> v;
    for (double x = from; x <= to; x += step) v.push_back(x);
    return v;
}

}  // namespace

// Within a few units in the last place of a double of the library over
// each function's range, the library's infinities and NaN at the ends, at
// every width, fused or not, and the same bits at every width with the
// same choice.
TEST(FastMath, LaneFunctionsMatchTheLibraryAndAgreeAtEveryWidth) {
    std::vector<double> exp2_args = Steps(-1022.0, 1023.0, 0.737);
    // The two values beside 0.5 lie on either side of the point where the nearest whole number
    // changes.
    for (double x : {-0.5, -1e-300, 0.0, 1e-300, 0.25, 0.4999999999999999, 0.5, 0.5000000000000001, 1.0, 4.9999, 5.0})
        exp2_args.push_back(x);
    std::vector<double> angle_args = Steps(0.0, 3.1415927, 1e-3);
    for (double x : {1e-12, 6.3e-5, 1.5707963267948966, 3.07876, 3.141592653589793}) angle_args.push_back(x);
    std::vector<double> sinh_args = Steps(0.0, 50.0, 0.0071);
    // 0.3465 and 0.3466 enclose half of ln 2, and 710.47 lies just below the overflow limit.
    for (double x : {1e-300, 1e-9, 0.0035, 0.3465, 0.3466, 0.999999, 1.0, 100.0, 700.0, 710.4, 710.47})
        sinh_args.push_back(x);
    std::vector<double> sinh_ends = {711.0, 1e300, std::numeric_limits<double>::infinity(), std::nan("")};
    // Sine and cosine have absolute bounds because they pass through 0. In octaves the result is
    // close to 2^(v-1) for large v, so it overflows at about 1025: 1024.9 is still finite and
    // 1025.1 is not. The bound for many octaves is wider than the one up to 4.
    const std::vector<LaneCase> cases = {
        {"exp2", kExp2, exp2_args, [](double x) { return std::exp2(x); }, 4e-16, 0.0},
        {"sin", kSin, angle_args, [](double x) { return std::sin(x); }, 0.0, 4e-16},
        {"cos", kCos, angle_args, [](double x) { return std::cos(x); }, 0.0, 4e-16},
        {"sinh", kSinh, sinh_args, [](double x) { return std::sinh(x); }, 1e-15, 0.0},
        {"sinh near overflow", kSinh, Steps(50.0, 710.47, 0.37), [](double x) { return std::sinh(x); }, 1e-15, 0.0},
        {"sinh beyond", kSinh, sinh_ends, [](double x) { return std::sinh(x); }, 0.0, 0.0},
        {"sinh of octaves", kSinhOctaves, Steps(0.0, 4.0, 0.0031), SinhOfOctaves, 1e-15, 0.0},
        {"sinh of many octaves", kSinhOctaves, Steps(4.0, 1024.9, 0.71), SinhOfOctaves, 2e-13, 0.0},
        {"sinh of octaves beyond", kSinhOctaves, {1025.1, 1e300, std::numeric_limits<double>::infinity(), std::nan("")},
         SinhOfOctaves, 0.0, 0.0},
    };
    for (const LaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outs = ApplyAtEachWidth(c.fn, c.args);
        for (size_t w = 0; w < outs.size(); ++w) {
            const auto& [fused, out] = outs[w];
            // The first of the same kind, which the others must equal.
            size_t kind = 0;
            while (outs[kind].first != fused) ++kind;
            // The search ends at w at the latest, because that entry has the flag looked for.
            const auto& first = outs[kind].second;
            // Only the real arguments are compared; the padding at the end is left out.
            for (size_t i = 0; i < c.args.size(); ++i) {
                const double want = c.want(c.args[i]);
                // The error of an infinite or NaN value is not a usable number, so these go
                // through Close.
                if (std::isnan(want) || std::isinf(want)) {
                    ASSERT_TRUE(Close(out[i], want, 0.0)) << c.args[i] << ", width " << w;
                } else {
                    ASSERT_LE(std::fabs(out[i] - want), std::max(c.rel * std::fabs(want), c.abs))
                        << c.args[i] << ", width " << w;
                }
                // Comparing bytes is stricter than ==: it tells 0.0 from -0.0 and also requires
                // identical NaN bits.
                ASSERT_EQ(std::memcmp(&out[i], &first[i], sizeof out[i]), 0) << "width " << w << " at " << c.args[i];
            }
        }
    }
}
