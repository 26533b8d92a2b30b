#pragma once
// Two-lane double vectors and the exp, log and tanh of the left/right signal chain.

// Two-lane double vectors for the left/right signal chain: helpers and the
// transcendental functions the per-sample path needs (exp, log, tanh).
//
// Provides: the lane types, lane helpers (splat, make, load/store, select,
// abs, copysign, any/all, max_num/min_num), and exp, log and tanh with both
// lanes fully independent.
// Also: the same functions of two independent pairs at once (exp_pair,
// log_pair, tanh_pair), in one four-lane vector or as two calls.
// Leaves out: float lanes, other functions.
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
#include <utility>

namespace velmora_dsp::vec2 {

using F64x2 = double __attribute__((vector_size(16)));
// Lane masks: all ones is true, as vector comparisons give after a cast.
using U64x2 = std::uint64_t __attribute__((vector_size(16)));
using I64x2 = std::int64_t __attribute__((vector_size(16)));
// Wider vectors for work that runs over many independent values (a block
// of samples): the same lane-by-lane arithmetic, so the same bits; the
// compiler splits them into two-lane halves where the processor has no
// wider registers.
using F64x4 = double __attribute__((vector_size(32)));
using U64x4 = std::uint64_t __attribute__((vector_size(32)));
using I64x4 = std::int64_t __attribute__((vector_size(32)));
using F64x8 = double __attribute__((vector_size(64)));
using U64x8 = std::uint64_t __attribute__((vector_size(64)));
using I64x8 = std::int64_t __attribute__((vector_size(64)));

// The mask and signed types of a vector type, and the vector type of a mask.
template <class V>
struct LaneTraits;
template <>
struct LaneTraits<F64x2> {
    using U = U64x2;
    using I = I64x2;
};
template <>
struct LaneTraits<F64x4> {
    using U = U64x4;
    using I = I64x4;
};
template <>
struct LaneTraits<F64x8> {
    using U = U64x8;
    using I = I64x8;
};
template <class U>
struct FloatOf;
template <>
struct FloatOf<U64x2> {
    using type = F64x2;
};
template <>
struct FloatOf<U64x4> {
    using type = F64x4;
};
template <>
struct FloatOf<U64x8> {
    using type = F64x8;
};
template <class V>
using MaskOf = typename LaneTraits<V>::U;

// The wide types are only ever used inside always-inline functions, where
// the calling convention of vector arguments does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// ---- lane helpers ----------------------------------------------------------

[[gnu::always_inline]] inline F64x2 splat(double v) noexcept {
    return F64x2{v, v};
}
// Every lane v, for any of the vector types.
template <class V>
[[gnu::always_inline]] inline V splat_as(double v) noexcept {
    return V{} + v;
}
[[gnu::always_inline]] inline F64x2 make(double lane0, double lane1) noexcept {
    return F64x2{lane0, lane1};
}

// Unaligned load/store of consecutive doubles (two for F64x2).
template <class V = F64x2>
[[gnu::always_inline]] inline V load(const double* p) noexcept {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
[[gnu::always_inline]] inline void store(double* p, V v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline MaskOf<V> bits(V v) noexcept {
    return (MaskOf<V>)v;
}
template <class U>
[[gnu::always_inline]] inline typename FloatOf<U>::type from_bits(U v) noexcept {
    return (typename FloatOf<U>::type)v;
}

// Per lane: mask lane all ones -> if_true, all zeros -> if_false (bitwise).
template <class V>
[[gnu::always_inline]] inline V select(MaskOf<V> mask, V if_true, V if_false) noexcept {
    return from_bits((bits(if_true) & mask) | (bits(if_false) & ~mask));
}

inline constexpr std::uint64_t k_sign_bit = 0x8000000000000000ULL;

template <class V>
[[gnu::always_inline]] inline V abs(V v) noexcept {
    return from_bits(bits(v) & ~k_sign_bit);
}

template <class V>
[[gnu::always_inline]] inline V copysign(V magnitude, V sign) noexcept {
    return from_bits((bits(magnitude) & ~k_sign_bit) | (bits(sign) & k_sign_bit));
}

// True when some (resp. every) lane of the mask is set. A mask lane is
// all ones or all zeros (a compare's result), so on x86-64 its sign bit
// tells: one movmskpd on the lanes folded into one 128-bit vector, where
// the lanes would otherwise travel one by one through general registers.
[[gnu::always_inline]] inline int lane_signs(U64x2 m) noexcept {
#if defined(__x86_64__)
    return __builtin_ia32_movmskpd((F64x2)m);
#else
    return int(m[0] >> 63) | int(m[1] >> 63) << 1;
#endif
}
[[gnu::always_inline]] inline U64x2 or_halves(U64x4 m) noexcept {
    return __builtin_shufflevector(m, m, 0, 1) | __builtin_shufflevector(m, m, 2, 3);
}
[[gnu::always_inline]] inline U64x2 and_halves(U64x4 m) noexcept {
    return __builtin_shufflevector(m, m, 0, 1) & __builtin_shufflevector(m, m, 2, 3);
}
[[gnu::always_inline]] inline U64x4 or_halves(U64x8 m) noexcept {
    return __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline U64x4 and_halves(U64x8 m) noexcept {
    return __builtin_shufflevector(m, m, 0, 1, 2, 3) & __builtin_shufflevector(m, m, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline bool any(U64x2 m) noexcept {
    return lane_signs(m) != 0;
}
[[gnu::always_inline]] inline bool any(U64x4 m) noexcept {
    return any(or_halves(m));
}
[[gnu::always_inline]] inline bool any(U64x8 m) noexcept {
    return any(or_halves(m));
}
[[gnu::always_inline]] inline bool all(U64x2 m) noexcept {
    return lane_signs(m) == 3;
}
[[gnu::always_inline]] inline bool all(U64x4 m) noexcept {
    return all(and_halves(m));
}
[[gnu::always_inline]] inline bool all(U64x8 m) noexcept {
    return all(and_halves(m));
}

// Lane by lane `(a >= b || b != b) ? a : b`, bit for bit as that scalar
// expression: a NaN operand is ignored (both NaN gives a), and for equal
// operands a is returned, so max_num(+0, -0) = +0, max_num(-0, +0) = -0.
template <class V>
[[gnu::always_inline]] inline V max_num(V a, V b) noexcept {
    return select((MaskOf<V>)(a >= b) | (MaskOf<V>)(b != b), a, b);
}
// Lane by lane `(a <= b || b != b) ? a : b`.
template <class V>
[[gnu::always_inline]] inline V min_num(V a, V b) noexcept {
    return select((MaskOf<V>)(a <= b) | (MaskOf<V>)(b != b), a, b);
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

// The constants of the fast paths as whole vectors of V's width. On
// x86-64 they are read through a pointer the compiler does not see
// through, so that each becomes the memory operand of its arithmetic: a
// constant the compiler knows is broadcast into a register first, one
// instruction more per use and one register fewer in chains that are
// short of them. The values are the named constants above, so the
// arithmetic is the same.
template <class V>
struct alignas(sizeof(V)) FastConstants {
    V log2e, round_magic, ln2_hi, ln2_lo, one, half;
    V q[11];
    // log: the bias of k + 1023 read as a double, and the polynomial.
    V log_bias;
    V t[7];
    // tanh: where the argument is clamped, and below which x is tanh x.
    V tanh_clamp, tanh_tiny;
    // The fast paths' ranges: exp's, and log's (the normal numbers).
    V exp_low, exp_high, log_low, log_high;
    // exp's exponent bias; log's bit patterns: the offset that puts the
    // mantissa in [sqrt(1/2), sqrt(2)), the mantissa's bits, sqrt(1/2),
    // 2^52, the high half of f; the sign bit.
    MaskOf<V> exp_bias, log_offset, mantissa, sqrt_half, two52, f_hi, sign;
};
template <class V, std::size_t... I>
constexpr V splat_constant(double c, std::index_sequence<I...>) noexcept {
    return V{((void)I, c)...};
}
template <class V>
constexpr V splat_constant(double c) noexcept {
    return splat_constant<V>(c, std::make_index_sequence<sizeof(V) / sizeof(double)>{});
}
template <class V, std::size_t... I>
constexpr MaskOf<V> splat_bits(std::uint64_t c, std::index_sequence<I...>) noexcept {
    return MaskOf<V>{((void)I, c)...};
}
template <class V>
constexpr MaskOf<V> splat_bits(std::uint64_t c) noexcept {
    return splat_bits<V>(c, std::make_index_sequence<sizeof(V) / sizeof(double)>{});
}
inline constexpr std::uint64_t k_bits_sqrt_half = 0x3fe6a09e667f3bcdULL;
inline constexpr std::uint64_t k_bits_one = 0x3ff0000000000000ULL;
template <class V>
inline constexpr FastConstants<V> k_fast_constants = {
    splat_constant<V>(k_log2e),
    splat_constant<V>(k_round_magic),
    splat_constant<V>(k_ln2_hi),
    splat_constant<V>(k_ln2_lo),
    splat_constant<V>(1.0),
    splat_constant<V>(0.5),
    {splat_constant<V>(k_q0), splat_constant<V>(k_q1), splat_constant<V>(k_q2),
     splat_constant<V>(k_q3), splat_constant<V>(k_q4), splat_constant<V>(k_q5),
     splat_constant<V>(k_q6), splat_constant<V>(k_q7), splat_constant<V>(k_q8),
     splat_constant<V>(k_q9), splat_constant<V>(k_q10)},
    splat_constant<V>(4503599627370496.0 + 1023.0),
    {splat_constant<V>(k_t0), splat_constant<V>(k_t1), splat_constant<V>(k_t2),
     splat_constant<V>(k_t3), splat_constant<V>(k_t4), splat_constant<V>(k_t5),
     splat_constant<V>(k_t6)},
    splat_constant<V>(20.0),
    splat_constant<V>(0x1p-27),
    splat_constant<V>(-665.0),
    splat_constant<V>(708.0),
    splat_constant<V>(std::numeric_limits<double>::min()),
    splat_constant<V>(std::numeric_limits<double>::max()),
    splat_bits<V>(1023),
    splat_bits<V>(k_bits_one - k_bits_sqrt_half),
    splat_bits<V>(0x000fffffffffffffULL),
    splat_bits<V>(k_bits_sqrt_half),
    splat_bits<V>(0x4330000000000000ULL),
    splat_bits<V>(0xfffffffff8000000ULL),
    splat_bits<V>(k_sign_bit),
};
template <class V>
[[gnu::always_inline]] inline const FastConstants<V>* fast_constants() noexcept {
    const FastConstants<V>* k = &k_fast_constants<V>;
#if defined(__x86_64__)
    asm("" : "+r"(k));
#endif
    return k;
}

// e^x = 2^k (hi + lo) for |x| <= ~745, the sum in [0.70, 1.42] to about
// 2^-60 relative: hi = 1 + r rounded, lo (< 0.07) the rest, kept as
// unsummed parts so that callers can scale them by 2^k before the last
// additions: lo = small + z (a0 + z^2 a1 + z^4 a2), z = r^2. `k` comes as a
// double and in the integer bits of `kbits` (low bits of the mantissa of
// k + k_round_magic).
template <class V>
struct ExpParts {
    V kd;
    MaskOf<V> kbits;
    V hi;
    V small;
    V z, z2, z4;
    V a0, a1, a2;

    // lo * scale, summed as a shallow tree (short dependency chain). Exact
    // scaling as long as every part that counts stays normal.
    [[gnu::always_inline]] V lo_times(V scale) const noexcept {
        const V zs = z * scale;
        return ((zs * a0) + small * scale) + ((zs * z2) * a1 + (zs * z4) * a2);
    }
    [[gnu::always_inline]] V lo() const noexcept {
        return ((z * a0) + small) + ((z * z2) * a1 + (z * z4) * a2);
    }
};

template <class V>
[[gnu::always_inline]] inline ExpParts<V> exp_parts(V x) noexcept {
    const FastConstants<V>* const k = fast_constants<V>();
    const V t = x * k->log2e + k->round_magic;
    const V kd = t - k->round_magic;
    // Exact: k * ln2_hi has few enough bits and lies within a factor of two
    // of x whenever k != 0.
    const V r_hi = x - kd * k->ln2_hi;
    const V k_lo = kd * k->ln2_lo;
    const V r = r_hi - k_lo;
    const V r_err = (r_hi - r) - k_lo;  // r + r_err = x - k ln2 to about 1e-25

    // e^r - 1 - r = z Q(r), Q by Estrin's scheme (short dependency chains);
    // the last level is left to lo_times.
    const V z = r * r;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V a0 = (k->q[0] + r * k->q[1]) + z * (k->q[2] + r * k->q[3]);
    const V a1 = (k->q[4] + r * k->q[5]) + z * (k->q[6] + r * k->q[7]);
    const V a2 = (k->q[8] + r * k->q[9]) + z * k->q[10];

    const V one_r = k->one + r;
    const V one_r_err = (k->one - one_r) + r;  // exact, |r| < 1
    // e^(r + r_err) ~ e^r (1 + r_err); one_r stands in for e^r there.
    const V small = one_r_err + r_err * one_r;
    return ExpParts<V>{kd, bits(t), one_r, small, z, z2, z4, a0, a1, a2};
}

// 2^k for integer k in [-1022, 1023] given the low mantissa bits of
// k + k_round_magic.
template <class U>
[[gnu::always_inline]] inline typename FloatOf<U>::type pow2_from_kbits(U kbits) noexcept {
    return from_bits((kbits + fast_constants<typename FloatOf<U>::type>()->exp_bias) << 52);
}

template <class V>
inline V exp_slow(V x) noexcept {
    // Clamp to where the result is certainly +inf or +0; the arithmetic then
    // overflows and underflows by itself (correctly rounded subnormals when
    // flushing is off).
    const V xc = min_num(max_num(x, splat_as<V>(-746.0)), splat_as<V>(710.0));
    const ExpParts<V> e = exp_parts(xc);
    // 2^k as 2^k1 * 2^k2, both normal: p * 2^k1 is exact, the last product
    // rounds once.
    const V t1 = e.kd * 0.5 + k_round_magic;
    const V k1 = t1 - k_round_magic;
    const V t2 = (e.kd - k1) + k_round_magic;
    const V p = e.hi + e.lo();
    const V y = (p * pow2_from_kbits(bits(t1))) * pow2_from_kbits(bits(t2));
    return select((MaskOf<V>)(x != x), x + x, y);
}

template <class V>
[[gnu::always_inline]] inline V log_core(V x, V k_adjust) noexcept {
    // x = 2^k m, m in [sqrt(1/2), sqrt(2)).
    const FastConstants<V>* const k = fast_constants<V>();
    const MaskOf<V> u = bits(x) + k->log_offset;
    const MaskOf<V> kb = u >> 52;  // k + 1023
    const V m = from_bits((u & k->mantissa) + k->sqrt_half);
    const V kd = (from_bits(kb | k->two52) - k->log_bias) - k_adjust;

    const V f = m - k->one;        // exact
    const V s = f / (m + k->one);  // m + 1 = 2 + f, without waiting for f
    const V z = s * s;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    // poly = p0 + z^2 p1 + z^4 p2 + z^6 t6, multiplied by s z term by term
    // below so that the sum is a shallow tree.
    const V p0 = k->t[0] + z * k->t[1];
    const V p1 = k->t[2] + z * k->t[3];
    const V p2 = k->t[4] + z * k->t[5];
    // 2s = f - s f and s f = f^2/2 - s f^2/2, so
    // log(1+f) = f - f^2/2 + s (f^2/2 + z poly). f is exact; k ln2_hi + f
    // (|f| < 0.42 < ln 2 unless k = 0) and then - f^2/2 are formed as exact
    // sums, f^2/2 itself from 26-bit halves of f, so that neither the
    // cancellation for k = -1 nor the size of f^2/2 costs accuracy: only
    // the last addition rounds at full weight. All of it is summed while
    // the polynomial is still being evaluated.
    const V f_hi = from_bits(bits(f) & k->f_hi);
    const V f_lo = f - f_hi;
    const V hfsq_hi = (k->half * f_hi) * f_hi;        // exact
    const V hfsq_lo = (k->half * f_lo) * (f + f_hi);  // f^2/2 = hfsq_hi + hfsq_lo
    const V k_hi = kd * k->ln2_hi;                    // exact
    const V head = k_hi + f;
    const V head_err = (k_hi - head) + f;  // exact, |k_hi| >= |f| or k_hi = 0
    const V body = head - hfsq_hi;
    const V body_err = (head - body) - hfsq_hi;  // exact, |head| >= hfsq_hi
    const V rest = (((head_err + body_err) + kd * k->ln2_lo) - hfsq_lo) + s * (hfsq_hi + hfsq_lo);
    const V sz = s * z;
    const V sz4 = sz * z4;
    return body + (((rest + sz * p0) + (sz * z2) * p1) + (sz4 * p2 + (sz4 * z2) * k->t[6]));
}

template <class V>
inline V log_slow(V x) noexcept {
    constexpr double k_min_normal = std::numeric_limits<double>::min();
    constexpr double k_inf = std::numeric_limits<double>::infinity();
    // Subnormals are scaled into the normal range first. Under
    // denormals-are-zero they compare equal to zero and give -inf.
    const MaskOf<V> tiny = (MaskOf<V>)(x < k_min_normal) & (MaskOf<V>)(x > 0.0);
    const V xs = select(tiny, x * 18014398509481984.0, x);  // 2^54
    const V k_adjust = select(tiny, splat_as<V>(54.0), splat_as<V>(0.0));
    V y = log_core(xs, k_adjust);
    y = select((MaskOf<V>)(x == k_inf), splat_as<V>(k_inf), y);
    y = select((MaskOf<V>)(x == 0.0), splat_as<V>(-k_inf), y);
    y = select((MaskOf<V>)(x < 0.0), splat_as<V>(std::numeric_limits<double>::quiet_NaN()), y);
    return select((MaskOf<V>)(x != x), x + x, y);
}

// The parts are scaled by 2^k first (exact) so that the multiply is off
// the polynomial's dependency chain. That needs every part that still
// counts (>= 2^-62) to stay normal after scaling, so k >= -960: the fast
// path takes x in [-665, 708]; NaN fails the test too.
template <class V>
[[gnu::always_inline]] inline bool exp_fast_range(V x) noexcept {
    const FastConstants<V>* const k = fast_constants<V>();
    return all((MaskOf<V>)(x >= k->exp_low) & (MaskOf<V>)(x <= k->exp_high));
}
template <class V>
[[gnu::always_inline]] inline V exp_fast(V x) noexcept {
    const ExpParts<V> e = exp_parts(x);
    const V scale = pow2_from_kbits(e.kbits);
    return e.hi * scale + e.lo_times(scale);
}

[[gnu::always_inline]] inline F64x4 join(F64x2 a, F64x2 b) noexcept {
    return F64x4{a[0], a[1], b[0], b[1]};
}
[[gnu::always_inline]] inline void split(F64x4 v, F64x2& a, F64x2& b) noexcept {
    a = F64x2{v[0], v[1]};
    b = F64x2{v[2], v[3]};
}

// f of two pairs, as one four-lane vector (Four) or as two calls.
template <bool Four, class Fn>
[[gnu::always_inline]] inline void pair_of(Fn f, F64x2 a, F64x2 b, F64x2& fa, F64x2& fb) noexcept {
    if constexpr (Four) {
        split(f(join(a, b)), fa, fb);
    } else {
        fa = f(a);
        fb = f(b);
    }
}

}  // namespace detail

// ---- functions -------------------------------------------------------------

// e^x per lane.
// [any-thread]
template <class V>
[[gnu::always_inline]] inline V exp(V x) noexcept {
    if (!detail::exp_fast_range(x)) {
        return detail::exp_slow(x);
    }
    return detail::exp_fast(x);
}

// Natural logarithm per lane.
// [any-thread]
template <class V>
[[gnu::always_inline]] inline V log(V x) noexcept {
    const detail::FastConstants<V>* const k = detail::fast_constants<V>();
    if (!all((MaskOf<V>)(x >= k->log_low) & (MaskOf<V>)(x <= k->log_high))) {
        return detail::log_slow(x);
    }
    return detail::log_core(x, splat_as<V>(0.0));
}

// Hyperbolic tangent per lane.
// [any-thread]
template <class V>
[[gnu::always_inline]] inline V tanh(V x) noexcept {
    using namespace detail;
    // tanh|x| = n / d with n = 1 - E, d = 1 + E, E = e^(-2|x|), n and d
    // carried as exact double-double sums so that the cancellation in n
    // (small |x|) costs nothing; then one correctly rounded quotient plus
    // a first-order correction.
    // Beyond 20 the result rounds to 1, so clamp there (NaN clamps too and
    // is put back at the end).
    const FastConstants<V>* const k = fast_constants<V>();
    const V a = min_num(abs(x), k->tanh_clamp);
    const ExpParts<V> e = exp_parts(-(a + a));  // k in [-58, 0]
    const V lo = e.lo();
    const V p = e.hi + lo;
    const V p_lo = lo - (p - e.hi);  // exact, |lo| < |hi|
    const V scale = pow2_from_kbits(e.kbits);
    const V eh = p * scale;  // E = eh + el, eh <= 1, exact scaling
    const V el = p_lo * scale;
    const V nh = k->one - eh;
    const V nl = ((k->one - nh) - eh) - el;
    const V dh = k->one + eh;
    const V dl = ((k->one - dh) + eh) + el;
    // n / d = q0 + (nl - q0 dl) / dh to first order in dl / dh (< 2^-51),
    // and since n + d = 2, 1 / dh = (1 + q0) / 2 to the same order.
    const V q0 = nh / dh;
    const V q = q0 + (nl - q0 * dl) * (k->half + k->half * q0);

    // q >= 0: the sign of x goes on by an or. Below 2^-27, x is tanh x
    // correctly rounded (x^3/3 is under half an ulp), where the quotient
    // would carry a rounding of its correction term; NaN fails the test
    // too and comes back as it came.
    const V y = from_bits(bits(q) | (bits(x) & k->sign));
    return select((MaskOf<V>)(abs(x) >= k->tanh_tiny), y, x);
}

// Two independent pairs at once: with Four, in one four-lane vector (half
// the instructions of two calls where the processor has 256-bit vectors);
// without, as two calls (on two-lane machines the four-lane vector's
// halves cost more than two calls). Each pair gives exactly the bits of the
// function of that pair alone. For exp that holds because a pair whose
// lanes all lie in the fast range takes the fast path in both forms; when
// any lane of the four needs the slow path, each pair is computed alone.
// log's slow path gives its normal lanes the fast path's bits, and tanh
// has one path.
// [any-thread]
template <bool Four>
[[gnu::always_inline]] inline void exp_pair(F64x2 a, F64x2 b, F64x2& ea, F64x2& eb) noexcept {
    if constexpr (Four) {
        const F64x4 x = detail::join(a, b);
        if (detail::exp_fast_range(x)) [[likely]] {
            detail::split(detail::exp_fast(x), ea, eb);
            return;
        }
    }
    ea = exp(a);
    eb = exp(b);
}
// [any-thread]
template <bool Four>
[[gnu::always_inline]] inline void log_pair(F64x2 a, F64x2 b, F64x2& la, F64x2& lb) noexcept {
    detail::pair_of<Four>(
        [](auto v) __attribute__((always_inline)) { return log(v); }, a, b, la, lb);
}
// [any-thread]
template <bool Four>
[[gnu::always_inline]] inline void tanh_pair(F64x2 a, F64x2 b, F64x2& ta, F64x2& tb) noexcept {
    detail::pair_of<Four>(
        [](auto v) __attribute__((always_inline)) { return tanh(v); }, a, b, ta, tb);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace velmora_dsp::vec2
