#pragma once

// Two-lane double vectors for the left/right signal chain: helpers and the
// transcendental functions the per-sample path needs (exp, log, tanh).
//
// Provides: the lane types, lane helpers (splat, make, load/store, select,
// abs, copysign, any/all, max_num/min_num), and exp, log and tanh with both
// lanes fully independent.
// Leaves out: anything wider than two lanes, float lanes, other functions.
//
// Deterministic across x86-64 (SSE2) and ARM64 (NEON): only GCC vector
// extensions, IEEE +, -, *, / and integer bit work, no libm, no tables, and
// the library compiles with -ffp-contract=off so no multiply-add is fused.
// The same inputs give the same bits on both machines.
//
// Accuracy against the exact result, whole double range (bounds from the
// error analysis; the largest errors seen in dense sweeps in brackets):
//   exp  <= 1 ulp   [0.65; 0.77 for subnormal results], ~99% correctly
//                   rounded;
//   log  <= 1 ulp   [0.68], 99% correctly rounded near 1, 99.99% overall;
//   tanh <= 2 ulp   [1.31], relative accuracy kept for tiny arguments,
//                   exactly +-1 beyond ~19.1.
// Special values follow C: exp(NaN)=NaN, exp(+inf)=+inf, exp(-inf)=+0,
// overflow to +inf above ~709.78, +0 below ~-745.13; log(+-0)=-inf,
// log(x<0)=NaN, log(+inf)=+inf, log(NaN)=NaN; tanh(+-0)=+-0,
// tanh(+-inf)=+-1, tanh(NaN)=NaN (the input NaN itself).
// Subnormals: with flush-to-zero off, exp's subnormal results are computed
// (within 1 subnormal ulp) and log of a subnormal input is exact to 1 ulp;
// with the denormal guard on (FTZ|DAZ / FZ) subnormal exp results become
// +0 and subnormal inputs count as zero (exp gives 1, log gives -inf).
// tanh returns every |x| < 2^-27 unchanged, subnormals included, in both
// modes.
//
// Cost: a rare-input slow path (exp: x outside [-665, 708] or NaN; log:
// zero, negative, subnormal, inf or NaN) is taken only when a lane needs
// it; the common path has no data-dependent branches.

#include <cstdint>
#include <cstring>
#include <limits>

namespace velmora_dsp::vec2 {

using F64x2 = double __attribute__((vector_size(16)));
// Lane masks: all ones is true, as vector comparisons give after a cast.
using U64x2 = std::uint64_t __attribute__((vector_size(16)));
using I64x2 = std::int64_t __attribute__((vector_size(16)));

// ---- lane helpers ----------------------------------------------------------

[[gnu::always_inline]] inline F64x2 splat(double v) noexcept {
    return F64x2{v, v};
}
[[gnu::always_inline]] inline F64x2 make(double lane0, double lane1) noexcept {
    return F64x2{lane0, lane1};
}

// Unaligned load/store of two consecutive doubles.
[[gnu::always_inline]] inline F64x2 load(const double* p) noexcept {
    F64x2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store(double* p, F64x2 v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline U64x2 bits(F64x2 v) noexcept {
    return (U64x2)v;
}
[[gnu::always_inline]] inline F64x2 from_bits(U64x2 v) noexcept {
    return (F64x2)v;
}

// Per lane: mask lane all ones -> if_true, all zeros -> if_false (bitwise).
[[gnu::always_inline]] inline F64x2 select(U64x2 mask, F64x2 if_true, F64x2 if_false) noexcept {
    return from_bits((bits(if_true) & mask) | (bits(if_false) & ~mask));
}

inline constexpr std::uint64_t k_sign_bit = 0x8000000000000000ULL;

[[gnu::always_inline]] inline F64x2 abs(F64x2 v) noexcept {
    return from_bits(bits(v) & ~k_sign_bit);
}

[[gnu::always_inline]] inline F64x2 copysign(F64x2 magnitude, F64x2 sign) noexcept {
    return from_bits((bits(magnitude) & ~k_sign_bit) | (bits(sign) & k_sign_bit));
}

// True when some (resp. every) lane of the mask is set.
[[gnu::always_inline]] inline bool any(U64x2 m) noexcept {
    return (m[0] | m[1]) != 0;
}
[[gnu::always_inline]] inline bool all(U64x2 m) noexcept {
    return m[0] != 0 && m[1] != 0;
}

// Lane by lane `(a >= b || b != b) ? a : b`, bit for bit as that scalar
// expression: a NaN operand is ignored (both NaN gives a), and for equal
// operands a is returned, so max_num(+0, -0) = +0, max_num(-0, +0) = -0.
[[gnu::always_inline]] inline F64x2 max_num(F64x2 a, F64x2 b) noexcept {
    return select((U64x2)(a >= b) | (U64x2)(b != b), a, b);
}
// Lane by lane `(a <= b || b != b) ? a : b`.
[[gnu::always_inline]] inline F64x2 min_num(F64x2 a, F64x2 b) noexcept {
    return select((U64x2)(a <= b) | (U64x2)(b != b), a, b);
}

// ---- implementation --------------------------------------------------------

namespace detail {

inline constexpr double k_log2e = 1.4426950408889634;
// ln 2 split so that k * k_ln2_hi is exact for every |k| < 2^13.
inline constexpr double k_ln2_hi = 0x1.62e42fefa4000p-1;
inline constexpr double k_ln2_lo = -0x1.8432a1b0e2634p-43;
// 1.5 * 2^52: adding it rounds a double of magnitude < 2^51 to an integer
// held in the low mantissa bits.
inline constexpr double k_round_magic = 6755399441055744.0;

// e^r = 1 + r + r^2 Q(r) on |r| <= ln2/2; Q fitted minimax (error
// below 3e-18, under 2^-60 of e^r).
inline constexpr double k_q0 = 0.5;
inline constexpr double k_q1 = 0.16666666666666671;
inline constexpr double k_q2 = 0.041666666666666685;
inline constexpr double k_q3 = 0.0083333333333261341;
inline constexpr double k_q4 = 0.0013888888888874396;
inline constexpr double k_q5 = 0.00019841269874821957;
inline constexpr double k_q6 = 2.4801587347346783e-05;
inline constexpr double k_q7 = 2.7557255398741949e-06;
inline constexpr double k_q8 = 2.7557252905997574e-07;
inline constexpr double k_q9 = 2.5105217543350842e-08;
inline constexpr double k_q10 = 2.0921591355558057e-09;

// log(1+f) = 2 atanh(s), s = f/(2+f), |s| <= 0.1716:
// 2 atanh(s) = 2s + s z poly(z), z = s^2; poly fitted minimax (error
// < 3.2e-16, which weighs under 2^-57 of the logarithm).
inline constexpr double k_t0 = 0.66666666666666696;
inline constexpr double k_t1 = 0.39999999999898384;
inline constexpr double k_t2 = 0.28571428626427425;
inline constexpr double k_t3 = 0.22222211068255812;
inline constexpr double k_t4 = 0.18182893551853724;
inline constexpr double k_t5 = 0.15331585912281792;
inline constexpr double k_t6 = 0.14618008980788832;

// e^x = 2^k (hi + lo) for |x| <= ~745, the sum in [0.70, 1.42] to about
// 2^-60 relative: hi = 1 + r rounded, lo (< 0.07) the rest, kept as
// unsummed parts so that callers can scale them by 2^k before the last
// additions: lo = small + z (a0 + z^2 a1 + z^4 a2), z = r^2. `k` comes as a
// double and in the integer bits of `kbits` (low bits of the mantissa of
// k + k_round_magic).
struct ExpParts {
    F64x2 kd;
    U64x2 kbits;
    F64x2 hi;
    F64x2 small;
    F64x2 z, z2, z4;
    F64x2 a0, a1, a2;

    // lo * scale, summed as a shallow tree (short dependency chain). Exact
    // scaling as long as every part that counts stays normal.
    [[gnu::always_inline]] F64x2 lo_times(F64x2 scale) const noexcept {
        const F64x2 zs = z * scale;
        return ((zs * a0) + small * scale) + ((zs * z2) * a1 + (zs * z4) * a2);
    }
    [[gnu::always_inline]] F64x2 lo() const noexcept {
        return ((z * a0) + small) + ((z * z2) * a1 + (z * z4) * a2);
    }
};

[[gnu::always_inline]] inline ExpParts exp_parts(F64x2 x) noexcept {
    const F64x2 t = x * k_log2e + k_round_magic;
    const F64x2 kd = t - k_round_magic;
    // Exact: k * ln2_hi has few enough bits and lies within a factor of two
    // of x whenever k != 0.
    const F64x2 r_hi = x - kd * k_ln2_hi;
    const F64x2 k_lo = kd * k_ln2_lo;
    const F64x2 r = r_hi - k_lo;
    const F64x2 r_err = (r_hi - r) - k_lo;  // r + r_err = x - k ln2 to about 1e-25

    // e^r - 1 - r = z Q(r), Q by Estrin's scheme (short dependency chains);
    // the last level is left to lo_times.
    const F64x2 z = r * r;
    const F64x2 z2 = z * z;
    const F64x2 z4 = z2 * z2;
    const F64x2 a0 = (k_q0 + r * k_q1) + z * (k_q2 + r * k_q3);
    const F64x2 a1 = (k_q4 + r * k_q5) + z * (k_q6 + r * k_q7);
    const F64x2 a2 = (k_q8 + r * k_q9) + z * k_q10;

    const F64x2 one_r = 1.0 + r;
    const F64x2 one_r_err = (1.0 - one_r) + r;  // exact, |r| < 1
    // e^(r + r_err) ~ e^r (1 + r_err); one_r stands in for e^r there.
    const F64x2 small = one_r_err + r_err * one_r;
    return ExpParts{kd, bits(t), one_r, small, z, z2, z4, a0, a1, a2};
}

// 2^k for integer k in [-1022, 1023] given the low mantissa bits of
// k + k_round_magic.
[[gnu::always_inline]] inline F64x2 pow2_from_kbits(U64x2 kbits) noexcept {
    return from_bits((kbits + 1023u) << 52);
}

inline F64x2 exp_slow(F64x2 x) noexcept {
    // Clamp to where the result is certainly +inf or +0; the arithmetic then
    // overflows and underflows by itself (correctly rounded subnormals when
    // flushing is off).
    const F64x2 xc = min_num(max_num(x, splat(-746.0)), splat(710.0));
    const ExpParts e = exp_parts(xc);
    // 2^k as 2^k1 * 2^k2, both normal: p * 2^k1 is exact, the last product
    // rounds once.
    const F64x2 t1 = e.kd * 0.5 + k_round_magic;
    const F64x2 k1 = t1 - k_round_magic;
    const F64x2 t2 = (e.kd - k1) + k_round_magic;
    const F64x2 p = e.hi + e.lo();
    const F64x2 y = (p * pow2_from_kbits(bits(t1))) * pow2_from_kbits(bits(t2));
    return select((U64x2)(x != x), x + x, y);
}

[[gnu::always_inline]] inline F64x2 log_core(F64x2 x, F64x2 k_adjust) noexcept {
    // x = 2^k m, m in [sqrt(1/2), sqrt(2)).
    constexpr std::uint64_t k_bits_sqrt_half = 0x3fe6a09e667f3bcdULL;
    constexpr std::uint64_t k_bits_one = 0x3ff0000000000000ULL;
    const U64x2 u = bits(x) + (k_bits_one - k_bits_sqrt_half);
    const U64x2 kb = u >> 52;  // k + 1023
    const F64x2 m = from_bits((u & 0x000fffffffffffffULL) + k_bits_sqrt_half);
    constexpr std::uint64_t k_bits_two52 = 0x4330000000000000ULL;
    const F64x2 kd = (from_bits(kb | k_bits_two52) - (4503599627370496.0 + 1023.0)) - k_adjust;

    const F64x2 f = m - 1.0;        // exact
    const F64x2 s = f / (m + 1.0);  // m + 1 = 2 + f, without waiting for f
    const F64x2 z = s * s;
    const F64x2 z2 = z * z;
    const F64x2 z4 = z2 * z2;
    // poly = p0 + z^2 p1 + z^4 p2 + z^6 t6, multiplied by s z term by term
    // below so that the sum is a shallow tree.
    const F64x2 p0 = k_t0 + z * k_t1;
    const F64x2 p1 = k_t2 + z * k_t3;
    const F64x2 p2 = k_t4 + z * k_t5;
    // 2s = f - s f and s f = f^2/2 - s f^2/2, so
    // log(1+f) = f - f^2/2 + s (f^2/2 + z poly). f is exact; k ln2_hi + f
    // (|f| < 0.42 < ln 2 unless k = 0) and then - f^2/2 are formed as exact
    // sums, f^2/2 itself from 26-bit halves of f, so that neither the
    // cancellation for k = -1 nor the size of f^2/2 costs accuracy: only
    // the last addition rounds at full weight. All of it is summed while
    // the polynomial is still being evaluated.
    const F64x2 f_hi = from_bits(bits(f) & 0xfffffffff8000000ULL);
    const F64x2 f_lo = f - f_hi;
    const F64x2 hfsq_hi = (0.5 * f_hi) * f_hi;        // exact
    const F64x2 hfsq_lo = (0.5 * f_lo) * (f + f_hi);  // f^2/2 = hfsq_hi + hfsq_lo
    const F64x2 k_hi = kd * k_ln2_hi;                 // exact
    const F64x2 head = k_hi + f;
    const F64x2 head_err = (k_hi - head) + f;  // exact, |k_hi| >= |f| or k_hi = 0
    const F64x2 body = head - hfsq_hi;
    const F64x2 body_err = (head - body) - hfsq_hi;  // exact, |head| >= hfsq_hi
    const F64x2 rest =
        (((head_err + body_err) + kd * k_ln2_lo) - hfsq_lo) + s * (hfsq_hi + hfsq_lo);
    const F64x2 sz = s * z;
    const F64x2 sz4 = sz * z4;
    return body + (((rest + sz * p0) + (sz * z2) * p1) + (sz4 * p2 + (sz4 * z2) * k_t6));
}

inline F64x2 log_slow(F64x2 x) noexcept {
    constexpr double k_min_normal = std::numeric_limits<double>::min();
    constexpr double k_inf = std::numeric_limits<double>::infinity();
    // Subnormals are scaled into the normal range first. Under
    // denormals-are-zero they compare equal to zero and give -inf.
    const U64x2 tiny = (U64x2)(x < k_min_normal) & (U64x2)(x > 0.0);
    const F64x2 xs = select(tiny, x * 18014398509481984.0, x);  // 2^54
    const F64x2 k_adjust = select(tiny, splat(54.0), splat(0.0));
    F64x2 y = log_core(xs, k_adjust);
    y = select((U64x2)(x == k_inf), splat(k_inf), y);
    y = select((U64x2)(x == 0.0), splat(-k_inf), y);
    y = select((U64x2)(x < 0.0), splat(std::numeric_limits<double>::quiet_NaN()), y);
    return select((U64x2)(x != x), x + x, y);
}

}  // namespace detail

// ---- functions -------------------------------------------------------------

// e^x per lane.
// [any-thread]
[[gnu::always_inline]] inline F64x2 exp(F64x2 x) noexcept {
    // The parts are scaled by 2^k first (exact) so that the multiply is off
    // the polynomial's dependency chain. That needs every part that still
    // counts (>= 2^-62) to stay normal after scaling, so k >= -960: the
    // fast path takes x in [-665, 708]; NaN fails the test too.
    if (any(~((U64x2)(x >= -665.0) & (U64x2)(x <= 708.0)))) {
        return detail::exp_slow(x);
    }
    const detail::ExpParts e = detail::exp_parts(x);
    const F64x2 scale = detail::pow2_from_kbits(e.kbits);
    return e.hi * scale + e.lo_times(scale);
}

// Natural logarithm per lane.
// [any-thread]
[[gnu::always_inline]] inline F64x2 log(F64x2 x) noexcept {
    constexpr double k_min_normal = std::numeric_limits<double>::min();
    constexpr double k_max = std::numeric_limits<double>::max();
    if (any(~((U64x2)(x >= k_min_normal) & (U64x2)(x <= k_max)))) {
        return detail::log_slow(x);
    }
    return detail::log_core(x, splat(0.0));
}

// Hyperbolic tangent per lane.
// [any-thread]
[[gnu::always_inline]] inline F64x2 tanh(F64x2 x) noexcept {
    using namespace detail;
    // tanh|x| = n / d with n = 1 - E, d = 1 + E, E = e^(-2|x|), n and d
    // carried as exact double-double sums so that the cancellation in n
    // (small |x|) costs nothing; then one correctly rounded quotient plus
    // a first-order correction.
    // Beyond 20 the result rounds to 1, so clamp there (NaN clamps too and
    // is put back at the end).
    const F64x2 a = min_num(abs(x), splat(20.0));
    const ExpParts e = exp_parts(-(a + a));  // k in [-58, 0]
    const F64x2 lo = e.lo();
    const F64x2 p = e.hi + lo;
    const F64x2 p_lo = lo - (p - e.hi);  // exact, |lo| < |hi|
    const F64x2 scale = pow2_from_kbits(e.kbits);
    const F64x2 eh = p * scale;  // E = eh + el, eh <= 1, exact scaling
    const F64x2 el = p_lo * scale;
    const F64x2 nh = 1.0 - eh;
    const F64x2 nl = ((1.0 - nh) - eh) - el;
    const F64x2 dh = 1.0 + eh;
    const F64x2 dl = ((1.0 - dh) + eh) + el;
    // n / d = q0 + (nl - q0 dl) / dh to first order in dl / dh (< 2^-51),
    // and since n + d = 2, 1 / dh = (1 + q0) / 2 to the same order.
    const F64x2 q0 = nh / dh;
    const F64x2 q = q0 + (nl - q0 * dl) * (0.5 + 0.5 * q0);

    // q >= 0: the sign of x goes on by an or. Below 2^-27, x is tanh x
    // correctly rounded (x^3/3 is under half an ulp), where the quotient
    // would carry a rounding of its correction term; NaN fails the test
    // too and comes back as it came.
    const F64x2 y = from_bits(bits(q) | (bits(x) & k_sign_bit));
    return select((U64x2)(abs(x) >= 0x1p-27), y, x);
}

}  // namespace velmora_dsp::vec2
