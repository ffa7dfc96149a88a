#pragma once
// Inline, branch-free stand-ins for the library's exp2, sin, cos and sinh on
// the per-sample paths, where a call per sample would cost more than the
// filter itself. They work in double precision to within a few units in the
// last place of a double (far below what a float output can show) on the
// ranges the callers give them, do not depend on the rounding mode, and
// give the library's results at the ends: exp2 overflows to infinity and
// underflows to 0, sinh of a huge argument is infinite, NaN stays NaN.
#include <cstdint>
#include <cstring>
#include <limits>

namespace kv::fast_math {

// 2^x. Relative error below 4e-16 from -1022 to 1024; infinity above, 0
// below -1022 (the library gives denormals there, which no caller keeps).
inline double Exp2(double x) {
    const bool nan = x != x;
    const bool over = x >= 1024.0;
    const bool under = x < -1022.0;
    double c = x < -1022.0 ? -1022.0 : x;
    c = c < 1024.0 ? c : 1023.0;
    c = nan ? 0.0 : c;
    // The floor by truncation, which is the same in every rounding mode.
    int n = static_cast<int>(c);
    n -= static_cast<double>(n) > c ? 1 : 0;
    // 2^f for f in [0, 1) as sqrt 2 x e^(u ln 2), u = f - 1/2 in [-1/2, 1/2):
    // a Taylor polynomial of degree 13 (remainder below 3e-18).
    const double t = (c - static_cast<double>(n) - 0.5) * 0.6931471805599453;
    double p = 1.0 / 6227020800.0;
    p = p * t + 1.0 / 479001600.0;
    p = p * t + 1.0 / 39916800.0;
    p = p * t + 1.0 / 3628800.0;
    p = p * t + 1.0 / 362880.0;
    p = p * t + 1.0 / 40320.0;
    p = p * t + 1.0 / 5040.0;
    p = p * t + 1.0 / 720.0;
    p = p * t + 1.0 / 120.0;
    p = p * t + 1.0 / 24.0;
    p = p * t + 1.0 / 6.0;
    p = p * t + 0.5;
    p = p * t + 1.0;
    p = p * t + 1.0;
    const uint64_t bits = static_cast<uint64_t>(n + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    double r = p * 1.4142135623730951 * scale;
    r = over ? std::numeric_limits<double>::infinity() : r;
    r = under ? 0.0 : r;
    return nan ? x : r;
}

// sin and cos of x for 0 <= x <= pi (an angular frequency up to Nyquist):
// x - pi/2 (pi/2 in two parts, so nothing is lost) into Taylor polynomials
// of degree 21 and 20 (remainders below 3e-18).
struct SinCos {
    double sin;
    double cos;
};
inline SinCos SinCosHalfTurn(double x) {
    constexpr double kHalfPiHi = 1.5707963267948966;
    constexpr double kHalfPiLo = 6.123233995736766e-17;
    const double r = (x - kHalfPiHi) - kHalfPiLo;  // sin x = cos r, cos x = -sin r
    const double z = r * r;
    double s = -1.0 / 51090942171709440000.0;
    s = s * z + 1.0 / 121645100408832000.0;
    s = s * z - 1.0 / 355687428096000.0;
    s = s * z + 1.0 / 1307674368000.0;
    s = s * z - 1.0 / 6227020800.0;
    s = s * z + 1.0 / 39916800.0;
    s = s * z - 1.0 / 362880.0;
    s = s * z + 1.0 / 5040.0;
    s = s * z - 1.0 / 120.0;
    s = s * z + 1.0 / 6.0;
    const double sin_r = r - r * z * s;
    double c = 1.0 / 2432902008176640000.0;
    c = c * z - 1.0 / 6402373705728000.0;
    c = c * z + 1.0 / 20922789888000.0;
    c = c * z - 1.0 / 87178291200.0;
    c = c * z + 1.0 / 479001600.0;
    c = c * z - 1.0 / 3628800.0;
    c = c * z + 1.0 / 40320.0;
    c = c * z - 1.0 / 720.0;
    c = c * z + 1.0 / 24.0;
    c = c * z - 0.5;
    const double cos_r = 1.0 + z * c;
    return {cos_r, -sin_r};
}

// sinh(x) for x >= 0: a Taylor polynomial below 1 (no cancellation near 0),
// (e^x - e^-x) / 2 from there; infinite where the library's is.
inline double SinhPositive(double x) {
    const double z = x * x;
    double p = 1.0 / 355687428096000.0;
    p = p * z + 1.0 / 1307674368000.0;
    p = p * z + 1.0 / 6227020800.0;
    p = p * z + 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z + 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z + 1.0 / 6.0;
    const double small = x + x * z * p;
    // e^x with x up to 710.5 (sinh's overflow): 2^(x log2 e - 1) is e^x / 2.
    const double half_e = Exp2(x * 1.4426950408889634 - 1.0);
    const double large = half_e - 0.25 / half_e;
    return x < 1.0 ? small : large;
}

}  // namespace kv::fast_math
