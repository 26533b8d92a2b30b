#pragma once
// Arithmetic of the asset generator that gives the same bits on every
// platform: only IEEE +, -, *, / and sqrt (all correctly rounded), floor
// and ldexp (exact), compiled without fused multiply-add. The C library's
// sin, cos, atan2 and exp may differ in their last bit between x86-64 and
// ARM64, and one bit can flip a rounded pixel byte, so they are written
// here as plain polynomials.

#include <cmath>
#include <cstdint>

namespace velmora_art {

inline constexpr double k_pi = 3.14159265358979323846;
inline constexpr double k_two_pi = 6.28318530717958647692;

inline double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
inline double clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}
// 0 below e0, 1 above e1, a cubic in between.
inline double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// sin by reduction to [-pi/2, pi/2] and its Taylor series to x^17
// (error below 1e-12 there).
inline double sin_d(double x) {
    const double k = std::floor(x / k_two_pi + 0.5);
    double r = x - k * k_two_pi;
    if (r > k_pi / 2) r = k_pi - r;
    if (r < -k_pi / 2) r = -k_pi - r;
    const double r2 = r * r;
    double s = 1.0 / 355687428096000.0;  // 1/17!
    s = -1.0 / 1307674368000.0 + r2 * s;
    s = 1.0 / 6227020800.0 + r2 * s;
    s = -1.0 / 39916800.0 + r2 * s;
    s = 1.0 / 362880.0 + r2 * s;
    s = -1.0 / 5040.0 + r2 * s;
    s = 1.0 / 120.0 + r2 * s;
    s = -1.0 / 6.0 + r2 * s;
    s = 1.0 + r2 * s;
    return r * s;
}
inline double cos_d(double x) {
    return sin_d(x + k_pi / 2);
}

// atan of a in [0, 1]: two half-angle steps bring it below 0.2, where the
// series to a^25 is exact to 1e-18.
inline double atan01(double a) {
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    const double a2 = a * a;
    double s = 0.0;
    for (int n = 25; n >= 1; n -= 2) s = 1.0 / n - a2 * s;
    // The loop gives 1 - a2/3 + a2^2/5 ... with alternating signs.
    return 4.0 * a * s;
}
inline double atan2_d(double y, double x) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (ax == 0.0 && ay == 0.0) return 0.0;
    double t = ay <= ax ? atan01(ay / ax) : k_pi / 2 - atan01(ax / ay);
    if (x < 0.0) t = k_pi - t;
    return y < 0.0 ? -t : t;
}

// exp by x = k ln2 + r, |r| <= ln2/2, and the series of e^r to r^16.
inline double exp_d(double x) {
    if (x < -700.0) return 0.0;
    constexpr double k_ln2 = 0.69314718055994530942;
    const double k = std::floor(x / k_ln2 + 0.5);
    const double r = x - k * k_ln2;
    double s = 1.0;
    for (int n = 16; n >= 1; --n) s = 1.0 + r * s / n;
    return std::ldexp(s, static_cast<int>(k));
}

// A deterministic hash of integer coordinates to [0, 1) (splitmix64).
inline double hash01(std::uint64_t a, std::uint64_t b = 0, std::uint64_t seed = 0x5eed) {
    std::uint64_t z = a * 0x9e3779b97f4a7c15ull + b * 0xbf58476d1ce4e5b9ull + seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

// Smooth 1-D value noise in [0, 1) over a lattice of unit spacing.
inline double value_noise(double x, std::uint64_t row, std::uint64_t seed) {
    const double f = std::floor(x);
    const double t = x - f;
    const auto i = static_cast<std::uint64_t>(static_cast<std::int64_t>(f) + (1ll << 40));
    const double u = t * t * (3.0 - 2.0 * t);
    return lerp(hash01(i, row, seed), hash01(i + 1, row, seed), u);
}

}  // namespace velmora_art
