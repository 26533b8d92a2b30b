// Two-lane exp, log and tanh against a long double reference over the whole
// double range, the special values C defines, lane independence, the
// lane helpers, and all of it again with the denormal guard on.

#include <velmora-dsp/vec2.hpp>

#include <quelm-core/denormal_guard.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The wide vector types are used only inside this file's own functions
// (no calling convention between differently built code applies).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

namespace v2 = velmora_dsp::vec2;
using v2::F64x2;

constexpr double k_inf = std::numeric_limits<double>::infinity();
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_min_normal = std::numeric_limits<double>::min();
constexpr double k_min_sub = std::numeric_limits<double>::denorm_min();

std::uint64_t bits_of(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Error of y in units of the last place at the reference's magnitude
// (subnormal spacing below the normal range).
long double ulp_error(double y, long double ref) {
    if (std::isnan(ref)) {
        return std::isnan(y) ? 0.0L : std::numeric_limits<long double>::infinity();
    }
    if (std::isinf(ref) || ref == 0.0L) {
        return static_cast<long double>(y) == ref ? 0.0L
                                                  : std::numeric_limits<long double>::infinity();
    }
    int e = 0;
    (void)std::frexp(ref, &e);
    const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return std::fabs(static_cast<long double>(y) - ref) / ulp;
}

// Deterministic 64-bit generator (splitmix64).
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53;
    }
    // m 2^e with m uniform in [1, 2) and e uniform in [e_min, e_min + count).
    // (Draws in sequence: the order of function arguments is unspecified,
    // and every machine must see the same inputs.)
    double binade(int e_min, int count) {
        const double m = uniform(1.0, 2.0);
        const int e = e_min + static_cast<int>(next() % static_cast<std::uint64_t>(count));
        return std::ldexp(m, e);
    }
    double either_sign(double m) { return (next() & 1) != 0 ? m : -m; }
};

struct Worst {
    long double ulps = 0.0L;
    double at = 0.0;
    double got = 0.0;
    void see(double x, double y, long double ref) {
        const long double u = ulp_error(y, ref);
        if (!(u <= ulps)) {  // NaN error counts as worst
            ulps = u;
            at = x;
            got = y;
        }
    }
};

using VecFn = F64x2 (*)(F64x2);
using RefFn = long double (*)(long double);

long double ref_exp(long double x) {
    return std::exp(x);
}
long double ref_log(long double x) {
    return std::log(x);
}
long double ref_tanh(long double x) {
    return std::tanh(x);
}

// Runs the inputs through f two at a time, each value once in lane 0 and
// once in lane 1 beside a different neighbour, and measures both lanes.
Worst sweep(const std::vector<double>& xs, VecFn f, RefFn ref) {
    Worst w;
    const std::size_t n = xs.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double a = xs[i];
        const double b = xs[n - 1 - i];
        const F64x2 y = f(v2::make(a, b));
        w.see(a, y[0], ref(a));
        w.see(b, y[1], ref(b));
    }
    return w;
}

void report(const char* what, const Worst& w) {
    std::printf("  %-34s max %.3Lf ulp at %.17g (got %.17g)\n", what, w.ulps, w.at, w.got);
}

// Sweeps one range of inputs, prints its worst error and expects it within
// max_ulps.
void expect_within(const char* what, const std::vector<double>& xs, VecFn f, RefFn ref,
                   long double max_ulps) {
    const Worst w = sweep(xs, f, ref);
    report(what, w);
    EXPECT_LE(w.ulps, max_ulps) << what << " at " << w.at;
}

// The same suite with the caller's denormal guard off and on.
class Vec2Math : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            guard_.emplace();
        }
    }
    void TearDown() override { guard_.reset(); }
    bool flushing() const { return GetParam(); }

private:
    std::optional<quelm_core::DenormalGuard> guard_;
};

TEST_P(Vec2Math, ExpIsWithinOneUlpOverItsRange) {
    Rng rng{1};
    std::vector<double> main_range;
    const double lo = flushing() ? -708.39 : -745.13;
    for (int i = 0; i < 60000; ++i) main_range.push_back(rng.uniform(lo, 709.78));
    std::vector<double> small;  // |x| where e^x is close to 1 + x
    for (int i = 0; i < 20000; ++i) {
        small.push_back(rng.either_sign(rng.binade(-60, 60)));
    }
    std::vector<double>
        reduction_edges;  // near multiples of ln2/2, where the reduced argument peaks
    for (int k = flushing() ? -2043 : -2150; k <= 2047; k += 3) {
        const double c = k * 0.34657359027997264;
        reduction_edges.push_back(std::nextafter(c, -k_inf));
        reduction_edges.push_back(std::nextafter(c, k_inf));
    }

    expect_within("exp [-745.13, 709.78]", main_range, v2::exp, ref_exp, 1.0L);
    expect_within("exp |x| in [2^-60, 1)", small, v2::exp, ref_exp, 1.0L);
    expect_within("exp near (k+1/2) ln2", reduction_edges, v2::exp, ref_exp, 1.0L);
}

TEST_P(Vec2Math, ExpSubnormalResultsAreExactOrFlushed) {
    Rng rng{2};
    Worst w;
    for (int i = 0; i < 20000; ++i) {
        const double x = rng.uniform(-745.13, -708.4);
        const double y = v2::exp(v2::make(x, 1.0))[0];
        if (flushing()) {
            EXPECT_EQ(bits_of(y), 0u) << x;
        } else {
            w.see(x, y, std::exp(static_cast<long double>(x)));
        }
    }
    if (!flushing()) {
        report("exp subnormal results", w);
        EXPECT_LE(w.ulps, 1.0L) << w.at;
    }
}

TEST_P(Vec2Math, LogIsWithinOneUlpOverEveryBinade) {
    Rng rng{3};
    std::vector<double> binades;
    for (int e = -1022; e <= 1023; ++e) {
        for (int i = 0; i < 40; ++i) binades.push_back(std::ldexp(rng.uniform(1.0, 2.0), e));
    }
    std::vector<double> near_one;  // log is tiny: relative accuracy matters
    for (int i = 0; i < 20000; ++i) {
        const double d = rng.binade(-56, 54);
        near_one.push_back((rng.next() & 1) != 0 ? 1.0 + d : 1.0 - d);
    }
    std::vector<double> reduction_edges;  // around 2^k sqrt(1/2), where the reduction switches
    for (int e = -1021; e <= 1023; e += 2) {
        const double c = std::ldexp(0.70710678118654752, e);
        reduction_edges.push_back(std::nextafter(c, 0.0));
        reduction_edges.push_back(c);
        reduction_edges.push_back(std::nextafter(c, k_inf));
    }
    expect_within("log 2^-1022 .. 2^1024", binades, v2::log, ref_log, 1.0L);
    expect_within("log 1 +- [2^-56, 2^-2]", near_one, v2::log, ref_log, 1.0L);
    expect_within("log near 2^k sqrt(1/2)", reduction_edges, v2::log, ref_log, 1.0L);
}

TEST_P(Vec2Math, LogOfSubnormalsIsExactOrMinusInfinity) {
    Rng rng{4};
    std::vector<double> subnormals{k_min_sub, 2 * k_min_sub, 3 * k_min_sub,
                                   std::nextafter(k_min_normal, 0.0)};
    for (int i = 0; i < 5000; ++i) {
        subnormals.push_back(rng.binade(-1073, 51));
    }
    Worst w;
    for (double x : subnormals) {
        const double y = v2::log(v2::make(2.0, x))[1];
        if (flushing()) {
            EXPECT_EQ(y, -k_inf) << x;
        } else {
            w.see(x, y, std::log(static_cast<long double>(x)));
        }
    }
    if (!flushing()) {
        report("log subnormal inputs", w);
        EXPECT_LE(w.ulps, 1.0L) << w.at;
    }
}

TEST_P(Vec2Math, TanhIsWithinTwoUlpIncludingTinyAndSaturated) {
    Rng rng{5};
    std::vector<double> main_range;
    for (int i = 0; i < 60000; ++i) main_range.push_back(rng.uniform(-20.0, 20.0));
    std::vector<double> near_zero;  // |x| < 1 at every scale down to the normal limit
    for (int i = 0; i < 20000; ++i) {
        near_zero.push_back(rng.either_sign(rng.binade(-1021, 1021)));
    }
    std::vector<double> tiny;  // 1e-300 .. 1e-8, logarithmically
    for (int i = 0; i < 10000; ++i) {
        tiny.push_back(rng.either_sign(std::pow(10.0, rng.uniform(-300.0, -8.0))));
    }
    expect_within("tanh [-20, 20]", main_range, v2::tanh, ref_tanh, 2.0L);
    expect_within("tanh |x| in [2^-1021, 1)", near_zero, v2::tanh, ref_tanh, 2.0L);
    expect_within("tanh |x| in [1e-300, 1e-8]", tiny, v2::tanh, ref_tanh, 2.0L);

    // Saturation: exactly +-1 from where 1 - tanh drops below half an ulp.
    for (double x : {19.1, 19.5, 20.0, 25.0, 710.0, 1e300, std::numeric_limits<double>::max()}) {
        const F64x2 y = v2::tanh(v2::make(x, -x));
        EXPECT_EQ(y[0], 1.0) << x;
        EXPECT_EQ(y[1], -1.0) << x;
    }
}

struct Special {
    double x;
    double expected;  // compared bit for bit, NaN by kind
};

void check_specials(VecFn f, const char* name, const std::vector<Special>& table) {
    for (const Special& s : table) {
        for (int lane = 0; lane < 2; ++lane) {
            const double other = 0.75;
            const F64x2 in = lane == 0 ? v2::make(s.x, other) : v2::make(other, s.x);
            const F64x2 y = f(in);
            const double got = y[lane];
            SCOPED_TRACE(std::string(name) + "(" + std::to_string(s.x) + ") in lane " +
                         std::to_string(lane));
            if (std::isnan(s.expected)) {
                EXPECT_TRUE(std::isnan(got)) << got;
            } else {
                EXPECT_EQ(bits_of(got), bits_of(s.expected)) << got;
            }
            // The neighbour lane gives exactly what it gives beside itself.
            EXPECT_EQ(bits_of(y[1 - lane]), bits_of(f(v2::splat(other))[0]));
        }
    }
}

TEST_P(Vec2Math, SpecialValuesFollowC) {
    check_specials(v2::exp, "exp",
                   {{k_nan, k_nan},
                    {-k_nan, k_nan},
                    {k_inf, k_inf},
                    {-k_inf, 0.0},
                    {0.0, 1.0},
                    {-0.0, 1.0},
                    {709.79, k_inf},
                    {800.0, k_inf},
                    {1e308, k_inf},
                    {-745.14, 0.0},
                    {-1000.0, 0.0},
                    {-1e308, 0.0},
                    {k_min_sub, 1.0},
                    {1.0, 2.718281828459045},
                    {709.782712893384, 1.7976931348622732e308}});
    check_specials(v2::log, "log",
                   {{k_nan, k_nan},
                    {-k_nan, k_nan},
                    {k_inf, k_inf},
                    {-k_inf, k_nan},
                    {0.0, -k_inf},
                    {-0.0, -k_inf},
                    {-1.0, k_nan},
                    {-1e-300, k_nan},
                    {1.0, 0.0},
                    {std::numeric_limits<double>::max(), 709.782712893384},
                    {k_min_normal, -708.39641853226408},
                    {2.718281828459045, 1.0}});
    check_specials(v2::tanh, "tanh",
                   {{k_nan, k_nan},
                    {-k_nan, k_nan},
                    {0.0, 0.0},
                    {-0.0, -0.0},
                    {k_inf, 1.0},
                    {-k_inf, -1.0},
                    {k_min_normal, k_min_normal},
                    {-k_min_normal, -k_min_normal}});
}

TEST_P(Vec2Math, SubnormalInputsFollowTheFlushMode) {
    // Flushing counts a subnormal input as a zero of the same sign; tanh
    // returns every tiny input unchanged either way.
    for (double x : {k_min_sub, -k_min_sub, 0x1.8p-1070, std::nextafter(k_min_normal, 0.0)}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(v2::exp(v2::make(x, x))[0], 1.0);
        if (x < 0.0) {
            // log of a negative subnormal: NaN, or log(-0) = -inf when flushed.
            const double l = v2::log(v2::make(x, 1.0))[0];
            if (flushing()) {
                EXPECT_EQ(l, -k_inf);
            } else {
                EXPECT_TRUE(std::isnan(l)) << l;
            }
        }
        EXPECT_EQ(bits_of(v2::tanh(v2::make(1.0, x))[1]), bits_of(x));
    }
}

INSTANTIATE_TEST_SUITE_P(DenormalGuard, Vec2Math, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Flushing" : "Off";
                         });

// A lane needing the slow path (special, huge or subnormal input) must not
// change the other lane's bits, in either position.
TEST(Vec2Lanes, SlowPathLanesLeaveTheOtherLaneUnchanged) {
    const double slow_exp[] = {k_nan, k_inf, -k_inf, 709.0, -709.0, -745.0, 1e300};
    const double slow_log[] = {k_nan, k_inf, 0.0, -0.0, -2.0, k_min_sub, 1e-310};
    const double slow_tanh[] = {k_nan, k_inf, -k_inf, 1e300, k_min_sub};
    const double normal[] = {-700.0, -3.25, -1e-9, 0.5, 1.0, 2.0, 100.0, 700.0};
    const auto check = [&normal](VecFn f, const double* slow, std::size_t n_slow,
                                 const char* name) {
        const bool positive_only = std::string(name) == "log";
        for (std::size_t i = 0; i < n_slow; ++i) {
            for (double x : normal) {
                if (positive_only && x <= 0.0) continue;
                SCOPED_TRACE(std::string(name) + " slow " + std::to_string(slow[i]) + " beside " +
                             std::to_string(x));
                const double alone = f(v2::splat(x))[0];
                EXPECT_EQ(bits_of(f(v2::make(slow[i], x))[1]), bits_of(alone));
                EXPECT_EQ(bits_of(f(v2::make(x, slow[i]))[0]), bits_of(alone));
            }
        }
    };
    check(v2::exp, slow_exp, std::size(slow_exp), "exp");
    check(v2::log, slow_log, std::size(slow_log), "log");
    check(v2::tanh, slow_tanh, std::size(slow_tanh), "tanh");
}

// The results are meant to be the same bits on x86-64 and ARM64. A digest of
// many outputs, fixed here from one machine, is checked on the other; it
// changes only when the algorithms change (then update it on purpose).
TEST(Vec2Lanes, OutputBitsAreTheSameOnEveryMachine) {
    const auto digest = [](VecFn f, auto draw) {
        Rng rng{42};
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (int i = 0; i < 4096; ++i) {
            const double a = draw(rng);
            const double b = draw(rng);
            const F64x2 y = f(v2::make(a, b));
            for (int lane = 0; lane < 2; ++lane) {
                h = (h ^ bits_of(y[lane])) * 0x100000001b3ULL;
            }
        }
        return h;
    };
    const std::uint64_t d_exp = digest(v2::exp, [](Rng& r) { return r.uniform(-745.0, 709.0); });
    const std::uint64_t d_log = digest(v2::log, [](Rng& r) { return r.binade(-1022, 2046); });
    const std::uint64_t d_tanh =
        digest(v2::tanh, [](Rng& r) { return r.either_sign(r.binade(-40, 45)); });
    std::printf("  digests exp %016llx log %016llx tanh %016llx\n",
                static_cast<unsigned long long>(d_exp), static_cast<unsigned long long>(d_log),
                static_cast<unsigned long long>(d_tanh));
    EXPECT_EQ(d_exp, 0x7a2bd7c5cf9ecac2ULL);
    EXPECT_EQ(d_log, 0x854d823abf508bd7ULL);
    EXPECT_EQ(d_tanh, 0x2028e0d030813042ULL);
}

// Blocks of values run in four- and eight-lane vectors; every lane must
// give the two-lane function's bits, special values and slow paths
// included (one slow lane sends the whole wide vector down the slow path).
TEST(Vec2Lanes, WideVectorsGiveTheTwoLaneBits) {
    Rng rng{7};
    std::vector<double> in;
    for (int i = 0; i < 4000; ++i) in.push_back(rng.either_sign(rng.binade(-60, 12)));
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               708.5,
                               -700.0,
                               1e-310,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (const double x : specials) {
        in.push_back(x);
        in.push_back(rng.uniform(-5.0, 5.0));
    }
    while (in.size() % 8 != 0) in.push_back(0.5);
    // f(x, y) writes the function of x to y, for each vector type (wide
    // vectors go by reference: no calling convention applies then).
    const auto check = [&](const char* name, auto f) {
        for (std::size_t i = 0; i < in.size(); i += 8) {
            v2::F64x8 y8;
            f(v2::load<v2::F64x8>(&in[i]), y8);
            for (std::size_t half = 0; half < 2; ++half) {
                v2::F64x4 y4;
                f(v2::load<v2::F64x4>(&in[i + 4 * half]), y4);
                for (std::size_t pair = 0; pair < 2; ++pair) {
                    const std::size_t k = i + 4 * half + 2 * pair;
                    F64x2 y2;
                    f(v2::load(&in[k]), y2);
                    for (std::size_t lane = 0; lane < 2; ++lane) {
                        const std::size_t at = 4 * half + 2 * pair + lane;
                        ASSERT_EQ(bits_of(y2[lane]), bits_of(y4[2 * pair + lane]))
                            << name << " of " << in[k + lane];
                        ASSERT_EQ(bits_of(y2[lane]), bits_of(y8[at]))
                            << name << " of " << in[k + lane];
                    }
                }
            }
        }
    };
    check("exp", [](const auto& x, auto& y) { y = v2::exp(x); });
    check("log", [](const auto& x, auto& y) { y = v2::log(x); });
    check("tanh", [](const auto& x, auto& y) { y = v2::tanh(x); });
}

// Two pairs at once give each pair's own bits, also when a lane of one
// pair needs the slow path and the other pair does not.
TEST(Vec2Lanes, PairsGiveEachPairsOwnBits) {
    Rng rng{11};
    std::vector<double> in;
    for (int i = 0; i < 4000; ++i) in.push_back(rng.either_sign(rng.binade(-60, 12)));
    for (const double x : {0.0, -0.0, 708.5, -700.0, -745.0, 1e-310, 1e300, k_inf, -k_inf, k_nan}) {
        for (int i = 0; i < 3; ++i) in.push_back(rng.uniform(-5.0, 5.0));
        in.push_back(x);
    }
    while (in.size() % 4 != 0) in.push_back(0.5);
    using PairFn = void (*)(F64x2, F64x2, F64x2&, F64x2&);
    const auto check = [&in](const char* name, PairFn pair, VecFn alone) {
        for (std::size_t i = 0; i < in.size(); i += 4) {
            const F64x2 a = v2::load(&in[i]), b = v2::load(&in[i + 2]);
            F64x2 fa, fb;
            pair(a, b, fa, fb);
            const F64x2 ga = alone(a), gb = alone(b);
            for (std::size_t lane = 0; lane < 2; ++lane) {
                ASSERT_EQ(bits_of(fa[lane]), bits_of(ga[lane])) << name << " of " << a[lane];
                ASSERT_EQ(bits_of(fb[lane]), bits_of(gb[lane])) << name << " of " << b[lane];
            }
        }
    };
    check("exp", v2::exp_pair<true>, v2::exp<F64x2>);
    check("log", v2::log_pair<true>, v2::log<F64x2>);
    check("tanh", v2::tanh_pair<true>, v2::tanh<F64x2>);
    check("exp", v2::exp_pair<false>, v2::exp<F64x2>);
    check("log", v2::log_pair<false>, v2::log<F64x2>);
    check("tanh", v2::tanh_pair<false>, v2::tanh<F64x2>);
}

TEST(Vec2Lanes, MaxNumAndMinNumMatchTheScalarRuleBitForBit) {
    const double values[] = {k_nan, -k_nan, k_inf,  -k_inf, 0.0,  -0.0,
                             1.0,   -1.0,   1e-310, -2.5,   3e300};
    for (double a : values) {
        for (double b : values) {
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            const double want_max = (a >= b || b != b) ? a : b;
            const double want_min = (a <= b || b != b) ? a : b;
            // Lane 1 holds the swapped pair so both lanes are exercised at once.
            const F64x2 mx = v2::max_num(v2::make(a, b), v2::make(b, a));
            const F64x2 mn = v2::min_num(v2::make(a, b), v2::make(b, a));
            EXPECT_EQ(bits_of(mx[0]), bits_of(want_max));
            EXPECT_EQ(bits_of(mn[0]), bits_of(want_min));
            EXPECT_EQ(bits_of(mx[1]), bits_of((b >= a || a != a) ? b : a));
            EXPECT_EQ(bits_of(mn[1]), bits_of((b <= a || a != a) ? b : a));
        }
    }
}

TEST(Vec2Lanes, HelpersWorkPerLane) {
    const F64x2 v = v2::make(-0.0, 3.5);
    EXPECT_EQ(bits_of(v2::abs(v)[0]), bits_of(0.0));
    EXPECT_EQ(v2::abs(v2::make(-k_inf, -2.0))[1], 2.0);
    EXPECT_EQ(bits_of(v2::copysign(v2::make(2.0, -3.0), v2::make(-0.0, 1.0))[0]), bits_of(-2.0));
    EXPECT_EQ(v2::copysign(v2::make(2.0, -3.0), v2::make(-0.0, 1.0))[1], 3.0);
    EXPECT_TRUE(std::signbit(v2::copysign(v2::make(k_nan, 0.0), v2::make(-1.0, 0.0))[0]));

    const v2::U64x2 lane1 = (v2::U64x2)(v2::make(1.0, 5.0) > v2::splat(2.0));
    EXPECT_TRUE(v2::any(lane1));
    EXPECT_FALSE(v2::all(lane1));
    EXPECT_TRUE(v2::all((v2::U64x2)(v2::make(3.0, 5.0) > v2::splat(2.0))));
    EXPECT_FALSE(v2::any((v2::U64x2)(v2::make(k_nan, 1.0) > v2::splat(2.0))));
    const F64x2 s = v2::select(lane1, v2::splat(10.0), v2::splat(20.0));
    EXPECT_EQ(s[0], 20.0);
    EXPECT_EQ(s[1], 10.0);

    // Unaligned round trip through load/store.
    alignas(16) double buf[4] = {0.0, 1.25, -7.5, 0.0};
    const F64x2 l = v2::load(buf + 1);
    EXPECT_EQ(l[0], 1.25);
    EXPECT_EQ(l[1], -7.5);
    v2::store(buf + 2, v2::splat(9.0));
    EXPECT_EQ(buf[1], 1.25);
    EXPECT_EQ(buf[2], 9.0);
    EXPECT_EQ(buf[3], 9.0);
}

}  // namespace
