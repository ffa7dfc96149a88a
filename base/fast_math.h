#pragma once
// Inline, branch-free stand-ins for the library's exp2, sin, cos and sinh on
// the per-sample paths, where a call per sample would cost more than the
// filter itself. They work in double precision to within a few units in the
// last place of a double (far below what a float output can show) on the
// ranges the callers give them, do not depend on the rounding mode, and
// give the library's results at the ends: exp2 overflows to infinity and
// underflows to 0, sinh of a huge argument is infinite, NaN stays NaN.
#include <immintrin.h>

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


// ---- The same kinds of function on lanes ----
//
// For routines that compute many samples' coefficients at once: each
// function takes and gives GCC vectors of doubles (`Lanes<N>::D`, N = 2 for
// SSE2, 4 for a caller compiled for AVX2, 8 for AVX-512), by reference so
// that they inline into a caller of any width. The polynomials' steps are
// `MulAdd`s, which round twice (as written) or, for `Lanes<N, true>` in
// routines compiled for FMA, once; every other operation rounds as
// written. So all widths with the same choice give the same bits lane by
// lane. Their polynomials are fitted over the reduced ranges (errors below
// 4e-18 there); results are within a few units in the last place of a
// double on the ranges stated. They round in the mode in force, like any
// arithmetic; they are meant for round-to-nearest. A caller compiled for
// FMA must also be compiled with -ffp-contract=off, or the compiler may
// fuse the unfused steps (and any other a b + c) on its own.
//
// `kWideInstructions` (on by default with fusing) lets the widths of 4 and
// 8 lanes floor with AVX's rounding instruction and 8 lanes scale by powers
// of two with AVX-512's: the same bits as the portable steps, for callers
// compiled for AVX2 and FMA (4 lanes) or AVX-512 (8 lanes) that do not fuse.

template <int N, bool kFused = false, bool kWide = kFused>
struct Lanes {
    typedef double D __attribute__((vector_size(8 * N)));
    typedef int64_t I64 __attribute__((vector_size(8 * N)));
    typedef int32_t I32 __attribute__((vector_size(4 * N)));
    typedef float F __attribute__((vector_size(4 * N)));
    static constexpr bool kFusedMulAdd = kFused;
    static constexpr bool kWideInstructions = kWide && N >= 4;
};

namespace lanes_detail {

// a b + c rounded once, for the widths with FMA instructions. Not forced
// inline: the compiler inlines them once their callers sit in a routine
// compiled for FMA (a forced inline would first have to happen in the
// shared callers, compiled for any processor).
__attribute__((target("avx2,fma"))) inline void FusedMulAdd(const Lanes<4>::D& a, const Lanes<4>::D& b,
                                                             const Lanes<4>::D& c, Lanes<4>::D& out) {
    out = (Lanes<4>::D)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
__attribute__((target("avx2,fma,avx512f"))) inline void FusedMulAdd(const Lanes<8>::D& a, const Lanes<8>::D& b,
                                                                     const Lanes<8>::D& c, Lanes<8>::D& out) {
    out = (Lanes<8>::D)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}

// floor(x) by the processor's rounding instruction with the direction
// given in the instruction (not the mode in force), for lanes that allow
// wide instructions, whose routines are compiled for at least AVX2. Like FusedMulAdd, not
// forced inline.
__attribute__((target("avx2,fma"))) inline void FloorLanes(const Lanes<4>::D& x, Lanes<4>::D& out) {
    out = (Lanes<4>::D)_mm256_round_pd((__m256d)x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
__attribute__((target("avx2,fma,avx512f"))) inline void FloorLanes(const Lanes<8>::D& x, Lanes<8>::D& out) {
    out = (Lanes<8>::D)_mm512_maskz_roundscale_pd(0xFF, (__m512d)x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// p 2^k for whole numbers k given as doubles, one AVX-512 instruction:
// exact where p 2^k is a normal number, as the multiplication by
// PowerOfTwo's result is.
__attribute__((target("avx2,fma,avx512f"))) inline void ScaleLanes(const Lanes<8>::D& p, const Lanes<8>::D& k,
                                                                    Lanes<8>::D& out) {
    out = (Lanes<8>::D)_mm512_maskz_scalef_pd(0xFF, (__m512d)p, (__m512d)k);
}

// out = p z + c, the step of a polynomial in Horner's form.
template <class L>
[[gnu::always_inline]] inline void MulAdd(typename L::D& p, const typename L::D& z, double c) {
    if constexpr (L::kFusedMulAdd) {
        const typename L::D add = typename L::D{} + c;
        FusedMulAdd(p, z, add, p);
    } else {
        p = p * z + c;
    }
}

// 2^k for whole numbers k within -1022..1023 given as doubles: k + 2^52 +
// 1023 is exact and holds k + 1023 in its low bits, which the shift moves
// into the exponent field.
template <class L>
[[gnu::always_inline]] inline void PowerOfTwo(const typename L::D& k, typename L::D& out) {
    using I64 = typename L::I64;
    out = (typename L::D)(((I64)(k + 4503599627371519.0)) << 52);
}

// floor(x + 1/2) for x + 1/2 within the int32 range: by the rounding
// instruction where the lanes allow wide instructions, otherwise by truncation (the same
// in every rounding mode) and a step down where truncation rounded up.
template <class L>
[[gnu::always_inline]] inline void Nearest(const typename L::D& x, typename L::D& out) {
    using D = typename L::D;
    using I64 = typename L::I64;
    const D h = x + 0.5;
    if constexpr (L::kWideInstructions) {
        // The same floor in one instruction where the width has one.
        FloorLanes(h, out);
        return;
    }
    const D t = __builtin_convertvector(__builtin_convertvector(h, typename L::I32), D);
    const D one = D{} + 1.0;
    out = t - (D)((I64)(t > h) & (I64)one);
}

// 2^f = E(f^2) + f O(f^2) for |f| <= 1/2 (cosh and sinh of f ln 2).
template <class L>
[[gnu::always_inline]] inline void Exp2Parts(const typename L::D& z, typename L::D& even, typename L::D& odd) {
    using D = typename L::D;
    D e = D{} + 7.0742097425390251e-9;
    D o = D{} + 4.455826140874043e-10;
    MulAdd<L>(e, z, 1.3215432448999684e-6);
    MulAdd<L>(o, z, 1.0178057041408128e-7);
    MulAdd<L>(e, z, 1.5403530463893415e-4);
    MulAdd<L>(o, z, 1.5252733841646885e-5);
    MulAdd<L>(e, z, 9.6181291075871245e-3);
    MulAdd<L>(o, z, 1.33335581464064e-3);
    MulAdd<L>(e, z, 2.402265069591016e-1);
    MulAdd<L>(o, z, 5.5504108664821627e-2);
    MulAdd<L>(e, z, 1.0);
    MulAdd<L>(o, z, 6.9314718055994531e-1);
    even = e;
    odd = o;
}

}  // namespace lanes_detail

// 2^x for finite x within -1022..1023 (the caller clamps): relative error
// below 3e-16.
template <class L>
[[gnu::always_inline]] inline void Exp2Lanes(const typename L::D& x, typename L::D& out) {
    using D = typename L::D;
    D n, even, odd, scale;
    lanes_detail::Nearest<L>(x, n);
    const D f = x - n;  // exact, within [-1/2, 1/2]
    lanes_detail::Exp2Parts<L>(f * f, even, odd);
    if constexpr (L::kWideInstructions && sizeof(D) == 64) {
        lanes_detail::ScaleLanes(even + f * odd, n, out);
    } else {
        lanes_detail::PowerOfTwo<L>(n, scale);
        out = (even + f * odd) * scale;
    }
}

// sin and cos of x for 0 <= x <= pi, as SinCosHalfTurn: r = x - pi/2 (pi/2
// in two parts) in [-pi/2, pi/2], sin x = cos r, cos x = -sin r. Absolute
// errors below 4e-16 (the rounding of r).
template <class L>
[[gnu::always_inline]] inline void SinCosHalfTurnLanes(const typename L::D& x, typename L::D& sin_out,
                                                       typename L::D& cos_out) {
    using D = typename L::D;
    const D r = (x - 1.5707963267948966) - 6.123233995736766e-17;
    const D z = r * r;
    D s = D{} + 2.7215660921125598e-15;
    D c = D{} + 4.6089602423243445e-14;
    lanes_detail::MulAdd<L>(s, z, -7.6430257389643451e-13);
    lanes_detail::MulAdd<L>(c, z, -1.1462900350687043e-11);
    lanes_detail::MulAdd<L>(s, z, 1.6058940847832492e-10);
    lanes_detail::MulAdd<L>(c, z, 2.0876561781878518e-9);
    lanes_detail::MulAdd<L>(s, z, -2.5052106889975131e-8);
    lanes_detail::MulAdd<L>(c, z, -2.7557316389900044e-7);
    lanes_detail::MulAdd<L>(s, z, 2.755731921122326e-6);
    lanes_detail::MulAdd<L>(c, z, 2.4801587277402903e-5);
    lanes_detail::MulAdd<L>(s, z, -1.9841269841208639e-4);
    lanes_detail::MulAdd<L>(c, z, -1.3888888888772921e-3);
    lanes_detail::MulAdd<L>(s, z, 8.3333333333331863e-3);
    lanes_detail::MulAdd<L>(c, z, 4.166666666666388e-2);
    lanes_detail::MulAdd<L>(s, z, -1.6666666666666665e-1);
    lanes_detail::MulAdd<L>(c, z, -4.9999999999999974e-1);
    lanes_detail::MulAdd<L>(s, z, 1.0);
    lanes_detail::MulAdd<L>(c, z, 1.0);
    sin_out = c;
    cos_out = -(r * s);
}

namespace lanes_detail {
// sinh((n + f) ln 2) from n, a whole number, and f in [-1/2, 1/2]:
// 2^(n-2) and 2^(-n-2) (the second no smaller than 2^-102, past where it
// counts) around 2^f's even and odd parts; the factor 2 comes last, where
// it may overflow.
template <class L>
[[gnu::always_inline]] inline typename L::D SinhOfParts(const typename L::D& n, const typename L::D& f) {
    using D = typename L::D;
    D even, odd, high, low;
    Exp2Parts<L>(f * f, even, odd);
    PowerOfTwo<L>(n - 2.0, high);
    const D m = n < 100.0 ? n : D{} + 100.0;
    PowerOfTwo<L>(-m - 2.0, low);
    return (even * (high - low) + f * odd * (high + low)) * 2.0;
}
}  // namespace lanes_detail

// sinh(x) for x >= 0 (NaN stays NaN, infinite where the library's is):
// with x log2 e = n + f, |f| <= 1/2, sinh x = E(f^2) (2^(n-1) - 2^(-n-1)) +
// f O(f^2) (2^(n-1) + 2^(-n-1)), so for small x (n = 0) it is f O(f^2),
// with nothing cancelled. f comes from x - n ln 2 with ln 2 in two parts,
// so it keeps its precision however large x is. Relative error below
// 1e-15.
template <class L>
[[gnu::always_inline]] inline void SinhPositiveLanes(const typename L::D& x, typename L::D& out) {
    using D = typename L::D;
    D v = x * 1.4426950408889634;
    // Beyond 1025.4, 2^(v-1) overflows; n then stays small enough for the
    // exponent field.
    v = v > 1025.4 ? D{} + 1025.4 : v;
    D n;
    lanes_detail::Nearest<L>(v, n);
    // n times the high part (32 bits) is exact for n up to 2^21.
    const D f = ((x - n * 0.693147180369123816490) - n * 1.90821492927058770002e-10) * 1.4426950408889634;
    const D r = lanes_detail::SinhOfParts<L>(n, f);
    out = x != x ? x : r;
}

// sinh(v ln 2) = (2^v - 2^-v) / 2 for v >= 0 (NaN stays NaN, infinite
// where the library's sinh is), the same way as SinhPositiveLanes but with
// f = v - n exact: for callers whose argument comes in octaves. Relative
// error below 1e-15 for v up to 4, growing with v (the rounding of v
// itself) to 2e-13 near the overflow.
template <class L>
[[gnu::always_inline]] inline void SinhOctavesLanes(const typename L::D& v_in, typename L::D& out) {
    using D = typename L::D;
    const D v = v_in > 1025.4 ? D{} + 1025.4 : v_in;
    D n;
    lanes_detail::Nearest<L>(v, n);
    const D r = lanes_detail::SinhOfParts<L>(n, v - n);
    out = v_in != v_in ? v_in : r;
}

}  // namespace kv::fast_math
