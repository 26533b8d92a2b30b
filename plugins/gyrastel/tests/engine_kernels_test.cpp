// Golden values of the engine's curves and conversions, from the worked
// examples of the effect's documentation.

#include <gyrastel/engine_coefficients.hpp>
#include <gyrastel/engine_kernels.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gyrastel {
namespace {

using namespace kernels;
// NaN compares unequal even to itself, so a NaN result has to be checked with isnan or by its
// bits, not with EXPECT_EQ.
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

TEST(EngineKernels, InputClipperPoints) {
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {0.0, 0.0},
        {1.0, 1.0},
        {1.15, 1.15},
        {-1.15, -1.15},
        {1.3, 1.3 - 0.15 * 0.15 / 0.9},  // 1.275
        {1.45, 1.35},
        {1.4499999999, 1.35},
        {2.2, 1.6},
        {-2.2, -1.6},
        {2.0, (2.0 - 1.3) / 3.0 + 1.3},
    };
    for (const Case& c : cases) EXPECT_NEAR(input_clipper(c.in), c.out, 1e-9) << c.in;
    EXPECT_TRUE(std::isnan(input_clipper(k_nan)));
    // The clip residue of a 2.0 peak is 0.4667.
    EXPECT_NEAR(2.0 - input_clipper(2.0), 0.46666666666666667, 1e-12);
}

// One-sided difference quotients on both sides of each join. The slope should be 1 at 1.15 and 1/3
// at 1.45. With h = 1e-7 the knee's curvature shifts a quotient by about 1e-7, well inside the
// tolerance of 1e-5, while a real kink would exceed it.
TEST(EngineKernels, InputClipperJoinsWithMatchingSlope) {
    const double h = 1e-7;
    for (double at : {1.15, 1.45}) {
        const double left = (input_clipper(at) - input_clipper(at - h)) / h;
        const double right = (input_clipper(at + h) - input_clipper(at)) / h;
        EXPECT_NEAR(left, right, 1e-5) << at;
    }
}

// Identity up to a magnitude of 1, then 1 + tanh(|x| - 1) with the input's sign, so the output
// approaches 2. For an infinite input tanh is exactly 1, which is why that check can ask for
// equality.
TEST(EngineKernels, OverloadCurve) {
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {0.5, 0.5},
        {1.0, 1.0},
        {-1.0, -1.0},
        {3.0, 1.0 + std::tanh(2.0)},
        {-3.0, -(1.0 + std::tanh(2.0))},
        {1e6, 2.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(overload_curve(c.in), c.out, 1e-12) << c.in;
    EXPECT_NEAR(overload_curve(3.0), 1.964, 5e-4);
    EXPECT_TRUE(std::isnan(overload_curve(k_nan)));
    EXPECT_EQ(overload_curve(k_inf), 2.0);
}

// The two-lane curves the sample loop uses give, lane by lane, what the
// scalar curves give: bit for bit for the clipper and the knee, within the
// vector library's accuracy for the curves with tanh or a logarithm. Every
// value meets every other in the other lane, so a special value in one
// lane cannot disturb its neighbour.
TEST(EngineKernels, TwoLaneCurvesMatchTheScalarOnes) {
    // Both zeros, values on and just past the limits 1.0 and 1.15, the level floor at 1e-12 with a
    // value below it, and huge, infinite and NaN inputs. Negative entries check that the sign
    // survives the lane-wise selection.
    const double values[] = {0.0,   -0.0,   0.5,   -0.9,   1.0,   -1.0,  1.0000001, 1.15,
                             -1.15, 1.2,    1.45,  -1.45,  1.7,   2.0,   -3.0,      30.0,
                             1e300, -1e300, k_inf, -k_inf, k_nan, 1e-13, 1e-12,     0.001};
    // Bit-exact on purpose, NaN and -0 included.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    const auto bits_equal = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // The equality test must come before the relative one: two equal infinities differ by NaN,
    // which would fail the comparison. The tolerance is relative, a few units in the last place at
    // most, and shrinks to nothing when the scalar result is 0, so there the lanes must match
    // exactly.
    const auto close = [](double a, double b) {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        if (a == b) return true;
        return std::fabs(a - b) <= 4e-16 * std::fabs(b);
    };
    for (const double a : values) {
        for (const double b : values) {
            const F64x2 x = {a, b};
            const F64x2 clipped = input_clipper(x);
            const F64x2 over = overload_curve(x);
            // The level curve is given magnitudes, in the vector call as in the scalar one, so
            // negative entries never reach its logarithm.
            const F64x2 level = level_db(F64x2{std::fabs(a), std::fabs(b)});
            const U64x2 clip_mask = clipping(x);
            const U64x2 over_mask = overloading(x);
            for (int lane = 0; lane < 2; ++lane) {
                const double v = lane == 0 ? a : b;
                SCOPED_TRACE(testing::Message()
                             << "lane " << lane << " value " << v << " beside " << (lane ? a : b));
                EXPECT_TRUE(bits_equal(clipped[lane], input_clipper(v)));
                // The limits themselves do not count as clipping or overloading. A NaN compares
                // false here, so its mask lane must be zero even when the neighbouring lane is
                // set.
                EXPECT_EQ(clip_mask[lane] != 0, std::fabs(v) > 1.15);
                EXPECT_EQ(over_mask[lane] != 0, std::fabs(v) > 1.0);
                EXPECT_TRUE(close(over[lane], overload_curve(v))) << over[lane];
                EXPECT_TRUE(close(level[lane], level_db(std::fabs(v)))) << level[lane];
            }
            // Width 0 is the hard knee, where the quadratic formula would divide by zero; the
            // other two widths use the curved part as well. Here the values stand for overshoots
            // in dB.
            for (const double w : {0.0, 20.0, 48.0}) {
                const F64x2 e = knee_overshoot(x, F64x2{w, w});
                EXPECT_TRUE(bits_equal(e[0], knee_overshoot(a, w))) << a << " " << w;
                EXPECT_TRUE(bits_equal(e[1], knee_overshoot(b, w))) << b << " " << w;
            }
        }
    }
}

// With positive polarity the slope is 1 / (1.001 - r), so r = 0.75 gives 1 / 0.251 and r = 1 gives
// 1000 rather than infinity. With negative polarity it is -1 / r, with r kept from 0 at the low
// end and bent by a tanh above 0.95: r = 1 becomes about 0.9697, hence -1.031.
TEST(EngineKernels, RatioSlope) {
    struct Case {
        double ratio;
        bool negative;
        double slope;
        double tol;
    };
    const Case cases[] = {
        {0.75, false, 1.0 / 0.251, 1e-12},  // 3.98
        {1.0, false, 1000.0, 1e-9},
        {0.0, false, 1.0 / 1.0, 1e-3},  // r limited to 0.001: 1/1.0 = 1
        {1.0, true, -1.0 / (0.95 + 0.020000000000000018 * std::tanh(2.5)), 1e-12},
        {0.5, true, -2.0, 1e-12},
        {0.0, true, -1000.0, 1e-9},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ratio_slope(c.ratio, c.negative), c.slope, c.tol) << c.ratio << c.negative;
    EXPECT_NEAR(ratio_slope(0.75, false), 3.98, 0.005);
    EXPECT_NEAR(ratio_slope(1.0, true), -1.031, 0.0005);
}

// Fixed modes give plus or minus the gain, and Auto derives it from threshold and slope. With t =
// -30 and slope 1 / 0.251, t - t / slope is -22.47, so downward compression gets 22.47 * 0.8 =
// 17.976 dB. Negative polarity drops the slope term and gives 30 * 0.8 = 24 dB. The upward side
// flips the sign.
TEST(EngineKernels, MakeupRules) {
    const double t = -30.0, slope = ratio_slope(0.75, false);
    using enum OutputGainMode;
    struct Case {
        OutputGainMode mode;
        bool down, comp, neg;
        double expect;
    };
    // The automatic makeup is scaled by the gain's share of the 60 dB range, here 0.8, so the gain
    // control still sets how much of it is applied.
    const double j = 48.0 / 60.0;
    const Case cases[] = {
        {Plus60dB, true, true, false, 48.0},
        {Minus60dB, true, true, false, -48.0},
        {Plus60dB, false, true, false, -48.0},  // upward side negates
        {Auto, true, true, false, -(t - t / slope) * j},
        {Auto, true, true, true, -t * j},
        {Auto, false, false, false, (t - t / slope) * j},  // upward expansion, negated
        {Auto, true, false, false, 0.0},                   // downward expansion: no auto makeup
        {Auto, false, true, false, 0.0},                   // upward compression
    };
    for (const Case& c : cases)
        EXPECT_NEAR(makeup_db(48.0, c.mode, c.down, c.comp, c.neg, t, slope), c.expect, 1e-12)
            << static_cast<int>(c.mode) << c.down << c.comp << c.neg;
}

// The law meets its input at both ends of the range but not between them: the midpoint, -22.5 dB,
// comes out at -10.12 dB, a gain of about 0.312. The lower end is a gain of about 0.0056, not
// silence.
TEST(EngineKernels, WetGainDividerLaw) {
    struct Case {
        double db_in, db_out, tol;
    };
    const Case cases[] = {{0.0, 0.0, 1e-8}, {-45.0, -45.0, 1e-6}, {-22.5, -10.12, 0.005}};
    for (const Case& c : cases)
        EXPECT_NEAR(20.0 * std::log10(wet_gain_divider(c.db_in)), c.db_out, c.tol) << c.db_in;
    EXPECT_NEAR(wet_gain_divider(0.0), 1.0, 3e-10);
    // Outside the range the fraction is clamped.
    EXPECT_EQ(wet_gain_divider(10.0), wet_gain_divider(0.0));
    // Equality can be exact because a clamped input gives the very fraction of the end point, and
    // so the same arithmetic from there on.
    EXPECT_EQ(wet_gain_divider(-100.0), wet_gain_divider(-45.0));
}

// Without the sidechain flag, wet stays at 1 up to x = 0.5 while rest rises as 2x (0.25 gives
// 0.5); at x = 1 wet has gone to 0 and rest is still 1. With the flag the points follow a plain
// crossfade, wet = 1 - |x| and rest = x. A negative x makes rest negative, which inverts that
// part.
TEST(EngineKernels, DiffWeights) {
    struct Case {
        double x;
        bool sc;
        double wet, rest;
    };
    const Case cases[] = {
        {0.5, false, 1.0, 1.0},   {0.0, false, 1.0, 0.0},  {1.0, false, 0.0, 1.0},
        {-1.0, false, 0.0, -1.0}, {0.25, false, 1.0, 0.5}, {0.5, true, 0.5, 0.5},
        {-1.0, true, 0.0, -1.0},  {0.0, true, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        const DiffWeights w = diff_weights(c.x, c.sc);
        EXPECT_DOUBLE_EQ(w.wet, c.wet) << c.x << c.sc;
        EXPECT_DOUBLE_EQ(w.rest, c.rest) << c.x << c.sc;
    }
}

// The shape keeps 0 and 1 in place and bends the middle down to 1/3. For the blend, the amount
// counts only in Blend mode: Warm gives 1 and Clean gives 0 whatever amount is selected.
TEST(EngineKernels, AutoShapeAndWarmBlend) {
    EXPECT_DOUBLE_EQ(auto_shape(0.0), 0.0);
    EXPECT_NEAR(auto_shape(0.5), 1.0 / 3.0, 1e-15);
    EXPECT_DOUBLE_EQ(auto_shape(1.0), 1.0);
    struct Case {
        WarmMode mode;
        WarmBlend blend;
        double expect;
    };
    const Case cases[] = {
        {WarmMode::Warm, WarmBlend::Half, 1.0},   {WarmMode::Warm, WarmBlend::Tenth, 1.0},
        {WarmMode::Blend, WarmBlend::Half, 0.5},  {WarmMode::Blend, WarmBlend::Quarter, 0.25},
        {WarmMode::Blend, WarmBlend::Tenth, 0.1}, {WarmMode::Clean, WarmBlend::Quarter, 0.0}};
    for (const Case& c : cases) EXPECT_EQ(warm_blend(c.mode, c.blend), c.expect);
    // Warm Gain 6 dB on 0.5: tanh(0.998) = 0.761.
    EXPECT_NEAR(std::tanh(0.5 * db_to_gain(6.0)), 0.761, 5e-4);
}

TEST(EngineKernels, KneeWidthAndShape) {
    // Soft knee: -2 T kf, so -30 dB and 48 dB give 48 dB.
    EXPECT_DOUBLE_EQ(knee_width(KneeMode::Soft, -30.0, 48.0 / 60.0, 0.0, true), 48.0);
    // The hard knee ignores the state, here 5, and the threshold.
    EXPECT_EQ(knee_width(KneeMode::Hard, -30.0, 0.8, 5.0, true), 0.0);
    // Auto: min(3 k kf, -2T), k = state (downward) or -state (upward).
    EXPECT_DOUBLE_EQ(knee_width(KneeMode::Auto, -30.0, 0.8, 10.0, true), 24.0);
    // 3 * 100 * 0.8 would be 240 dB, so the cap of -2 * -30 = 60 dB decides.
    EXPECT_DOUBLE_EQ(knee_width(KneeMode::Auto, -30.0, 0.8, 100.0, true), 60.0);
    EXPECT_DOUBLE_EQ(knee_width(KneeMode::Auto, -30.0, 0.8, -10.0, false), 24.0);
    // A NaN threshold makes the cap NaN, and the width must then be the uncapped 24, not NaN.
    // Comparisons with NaN are false, so std::min gives this only with the cap as its second
    // argument; swapping the two would let the NaN through.
    EXPECT_DOUBLE_EQ(knee_width(KneeMode::Auto, k_nan, 0.8, 10.0, true), 24.0);

    struct Case {
        double o, w, e;
    };
    // Inside the knee the overshoot is (o + W/2)^2 / 2W. With W = 20 the knee runs from -10 to 10,
    // and at the upper edge 20^2 / 40 = 10 equals o, so the curve joins the straight part without
    // a step.
    const Case cases[] = {
        {-30.0, 20.0, 0.0},         // below the knee
        {-10.0, 20.0, 0.0},         // at its lower edge
        {0.0, 20.0, 100.0 / 40.0},  // the middle: (W/2)^2 / 2W
        {10.0, 20.0, 10.0},         // upper edge: o
        {25.0, 20.0, 25.0},         // above
        {5.0, 0.0, 5.0},            // hard knee
        {-5.0, 0.0, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(knee_overshoot(c.o, c.w), c.e, 1e-12) << c.o;
}

TEST(EngineKernels, StaticCompressionPoints) {
    // Downward compression, threshold -30, Ratio 0.75 (slope 3.98), hard
    // knee: a level of 0 dB is 30 dB over and is reduced by 30 (1 - 1/3.98).
    const double slope = ratio_slope(0.75, false);
    // The two flags together choose the side of the threshold that is worked on: above it when
    // they are equal (downward compression, upward expansion), below it when they differ. The
    // distance to the threshold is then multiplied by 1 - 1/slope.
    struct Case {
        double level;
        bool comp, down;
        double reduction;
    };
    // With this slope the factor is 1 - 0.251 = 0.749, so 10 dB from the threshold gives 7.49 dB.
    // The amount is positive for upward modes too; the direction is not in its sign.
    const Case cases[] = {
        {0.0, true, true, 30.0 * (1.0 - 1.0 / slope)},      // 22.46 dB
        {-40.0, true, true, 0.0},                           // below threshold
        {-40.0, false, true, 10.0 * (1.0 - 1.0 / slope)},   // downward expansion below
        {-40.0, false, false, 0.0},                         // upward expansion below: none
        {-20.0, false, false, 10.0 * (1.0 - 1.0 / slope)},  // upward expansion above
        {-40.0, true, false, 10.0 * (1.0 - 1.0 / slope)},   // upward compression below
    };
    for (const Case& c : cases)
        EXPECT_NEAR(static_reduction(c.level, -30.0, 0.0, slope, c.comp, c.down), c.reduction, 1e-9)
            << c.level << c.comp << c.down;
    EXPECT_NEAR(static_reduction(0.0, -30.0, 0.0, slope, true, true), 22.5, 0.05);
    // Ratio 4:1 in classic terms is slope 4.
    EXPECT_NEAR(static_reduction(-10.0, -30.0, 0.0, 4.0, true, true), 15.0, 1e-12);
}

// The level is 10 log10 of its input, as 0.001 gives -30, so the input counts as a power. Zero and
// anything down at 1e-12 rest on the floor of -120 dB, which keeps minus infinity out of the later
// arithmetic.
TEST(EngineKernels, LevelAndRounding) {
    EXPECT_EQ(level_db(0.0), -120.0);
    EXPECT_EQ(level_db(1e-12), -120.0);
    EXPECT_NEAR(level_db(1.0), 0.0, 1e-15);
    EXPECT_NEAR(level_db(0.001), -30.0, 1e-12);

    struct Case {
        double in;
        std::uint64_t out;
    };
    // Halves round up, negative and NaN inputs give 0, and too large ones saturate. Adding 0.5 and
    // truncating would fail twice here: 0.49999999999999994 + 0.5 rounds to 1.0, and 2^52 + 1 plus
    // 0.5 rounds to 2^52 + 2. The last three inputs are the largest double below 2^63, 2^63
    // itself, which no longer fits a signed conversion, and the largest double below 2^64.
    const Case cases[] = {
        {0.5, 1},
        {1.5, 2},
        {2.4999, 2},
        {-0.5, 0},
        {-3.0, 0},
        {k_nan, 0},
        {-k_inf, 0},
        {k_inf, ~std::uint64_t{0}},
        {1e30, ~std::uint64_t{0}},
        {960.0, 960},
        {0.49999999999999994, 0},
        {4503599627370495.5, 4503599627370496},
        {4503599627370497.0, 4503599627370497},
        {9223372036854774784.0, 9223372036854774784u},
        {9223372036854775808.0, 9223372036854775808u},
        {18446744073709549568.0, 18446744073709549568u},
    };
    for (const Case& c : cases) EXPECT_EQ(round_count(c.in), c.out) << c.in;
    // Exactly the C library's round, halves and their neighbours included,
    // over the whole range of counts.
    for (int e = -3; e < 64; ++e) {
        for (const double m : {0.5, 1.0, 1.5, 2.5}) {
            const double h = std::ldexp(m, e);
            for (const double x : {std::nextafter(h, 0.0), h, std::nextafter(h, k_inf)}) {
                const double r = std::round(x);
                // The range test has to come before the cast, because converting a double of 2^64
                // or more to this type is undefined. The largest input, about 2.5 * 2^63, does
                // reach that branch.
                const std::uint64_t want =
                    r >= 18446744073709551616.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(r);
                EXPECT_EQ(round_count(x), want) << x;
            }
        }
    }

    // The two-lane form against the scalar one, each value beside each
    // other (a lane outside the fast range sends both to the scalar path)
    // and against limits that bind, that bind only above 2^52, and that
    // cannot bind.
    std::vector<double> xs;
    for (const Case& c : cases) xs.push_back(c.in);
    for (const double x : {-0.0, 1e-300, 0.25, 0.75, 2.5, 3.5, 1048574.4, 1048574.5, 1048575.0,
                           4503599627370495.0, 4503599627370496.0})
        xs.push_back(x);
    // Coarser steps than the scalar sweep, since each value is run against four limits and five
    // neighbours.
    for (int e = -3; e < 56; e += 4) {
        for (const double m : {0.5, 1.5, 2.5}) {
            const double h = std::ldexp(m, e);
            xs.insert(xs.end(), {std::nextafter(h, 0.0), h, std::nextafter(h, k_inf)});
        }
    }
    // 1048574 binds just where the inputs around it lie: 1048574.4 rounds to the limit, while
    // 1048574.5 rounds to 1048575 and is pulled back. The third limit is 2^52 + 1, and the last is
    // the saturated count itself.
    for (const std::uint64_t limit : {std::uint64_t{1048574}, std::uint64_t{5},
                                      std::uint64_t{4503599627370497}, ~std::uint64_t{0}}) {
        for (const double a : xs) {
            // The neighbours are a small value, one above the first limit, NaN, one beyond 2^52,
            // and the value itself, so that a pair can also hold two ordinary values of the same
            // size.
            for (const double b : {0.5, 1048575.0, k_nan, 4503599627370497.0, a}) {
                const F64x2 got = round_counts(F64x2{a, b}, limit);
                // The limit is applied to the integer count and the result converted afterwards. A
                // saturated count has no exact double and becomes 2^64 in the conversion, so that
                // is the value expected from the lane.
                EXPECT_EQ(got[0], static_cast<double>(std::min(round_count(a), limit)))
                    << a << " beside " << b << " limit " << limit;
                EXPECT_EQ(got[1], static_cast<double>(std::min(round_count(b), limit)))
                    << b << " beside " << a << " limit " << limit;
            }
        }
    }

    // An index out of range falls back to 0 and not to the last valid value. This also covers the
    // saturated count that an infinite value rounds to, so a broken parameter selects the first
    // mode.
    EXPECT_EQ(three_valued(0), 0);
    EXPECT_EQ(three_valued(1), 1);
    EXPECT_EQ(three_valued(2), 2);
    EXPECT_EQ(three_valued(3), 0);
    EXPECT_EQ(three_valued(~std::uint64_t{0}), 0);
    EXPECT_EQ(six_valued(5), 5);
    EXPECT_EQ(six_valued(6), 0);
    EXPECT_EQ(enum_index(k_nan), 0u);
    EXPECT_EQ(enum_index(-1.0), 0u);
}

TEST(EngineCoefficients, CacheMatchesDirectComputation) {
    // A sequence of value changes: each step the cached record must equal
    // the freshly computed one member for member.
    SideValues v;
    SideModes m;
    // One cache lives through all steps, as do the values and modes, because the test is about
    // what is kept from one step to the next.
    CoefficientCache cache;
    using enum FilterFunction;
    struct Step {
        double ratio, wet, hz, rate;
        bool neg;
        FilterFunction func;
    };
    // The second step repeats the first, so nothing may change. The last flips just the polarity:
    // at ratio 1 the slope must go from about -1.031 to 1000, which a cache that watches the ratio
    // alone would miss.
    const Step steps[] = {
        {0.75, 0.0, 20.0, 48000.0, false, Sidechain},
        {0.75, 0.0, 20.0, 48000.0, false, Sidechain},
        {0.9, -10.0, 20.0, 48000.0, false, Sidechain},
        {0.9, -10.0, 1000.0, 48000.0, true, Multiband},
        {1.0, -45.0, 1000.0, 96000.0, true, DynEq},
        {1.0, -45.0, 1000.0, 96000.0, false, DynEq},
    };
    for (const Step& s : steps) {
        v.ratio = s.ratio;
        v.wet_gain_db = s.wet;
        m.negative_polarity = s.neg;
        m.filter_function = s.func;
        const ChannelCoefficients a = channel_coefficients(v, m, s.hz, s.rate);
        const ChannelCoefficients& b = cache.update(v, m, s.hz, s.rate);
        // Equality is exact, so the cache has to use the same arithmetic as the direct
        // computation; a rearranged formula with other rounding would fail.
        EXPECT_EQ(a.slope, b.slope);
        EXPECT_EQ(a.filter_coefficient, b.filter_coefficient);
        EXPECT_EQ(a.rms_coefficient, b.rms_coefficient);
        EXPECT_EQ(a.auto_knee_coefficient, b.auto_knee_coefficient);
        EXPECT_EQ(a.wet_gain, b.wet_gain);
        EXPECT_EQ(a.wet_gain_db, b.wet_gain_db);
        EXPECT_EQ(a.makeup_db, b.makeup_db);
        EXPECT_EQ(a.diff_wet_weight, b.diff_wet_weight);
        EXPECT_EQ(a.diff_rest_weight, b.diff_rest_weight);
        EXPECT_EQ(a.input_gain, b.input_gain);
        EXPECT_EQ(a.modes.filter_function, b.modes.filter_function);
    }
}

// update_filter takes nothing but the frequency, so the sample rate, values and modes come from
// the last full update, which must therefore run first.
TEST(EngineCoefficients, FilterOnlyUpdateMatchesFullRecord) {
    // A modulated filter with settled values: after one full update, each
    // new frequency must give exactly the record a full computation gives,
    // every member (the other members must not go stale or change).
    struct Case {
        double ratio, wet, rate;
        FilterFunction func;
        KneeMode knee;
    };
    const Case cases[] = {
        {0.75, 0.0, 48000.0, FilterFunction::Sidechain, KneeMode::Hard},
        {0.9, -10.0, 96000.0, FilterFunction::Multiband, KneeMode::Soft},
        {1.0, -45.0, 3072000.0, FilterFunction::DynEq, KneeMode::Auto},
    };
    // A repeated frequency, a change of one millionth of a hertz and a return to the first value:
    // a cache that compares loosely or mixes up old and new keys would show it.
    const double freqs[] = {20.0, 20.0, 1234.5, 20000.0, 19999.999999, 20.0};
    for (const Case& c : cases) {
        SideValues v;
        SideModes m;
        v.ratio = c.ratio;
        v.wet_gain_db = c.wet;
        m.filter_function = c.func;
        m.knee_mode = c.knee;
        CoefficientCache cache;
        // 440 Hz is not in the list, so the first filter-only update has a real change to make.
        cache.update(v, m, 440.0, c.rate);
        for (double hz : freqs) {
            const ChannelCoefficients want = channel_coefficients(v, m, hz, c.rate);
            const ChannelCoefficients& got = cache.update_filter(hz);
            EXPECT_EQ(got.filter_coefficient, want.filter_coefficient) << hz;
            // Collects the record's numbers so that one comparison covers them all. The list is
            // kept by hand: a new number in the record is not checked until it is added here and
            // the array size raised. The modes are compared separately.
            const auto members = [](const ChannelCoefficients& r) {
                return std::array<double, 19>{r.input_gain,        r.filter_coefficient,
                                              r.feed_mix,          r.rms_coefficient,
                                              r.threshold_db,      r.slope,
                                              r.knee_fraction,     r.auto_knee_coefficient,
                                              r.attack_ms,         r.release_ms,
                                              r.auto_attack_shape, r.auto_release_shape,
                                              r.makeup_db,         r.warm_blend,
                                              r.warm_gain,         r.wet_gain,
                                              r.wet_gain_db,       r.diff_wet_weight,
                                              r.diff_rest_weight};
            };
            EXPECT_EQ(members(got), members(want)) << c.ratio << " " << hz;
            EXPECT_EQ(got.modes.filter_function, want.modes.filter_function);
            EXPECT_EQ(got.modes.knee_mode, want.modes.knee_mode);
            // A full update afterwards agrees with the filter-only one.
            EXPECT_EQ(members(cache.update(v, m, hz, c.rate)), members(want));
        }
    }
}

// The filter coefficient is exp(-2 pi f / rate), about 0.99738 for 20 Hz at 48 kHz. The RMS one
// has a time constant of 0.3 s, which is 14400 samples.
TEST(EngineCoefficients, DefaultRecord) {
    const SideValues v;
    const SideModes m;
    const ChannelCoefficients c = channel_coefficients(v, m, 20.0, 48000.0);
    EXPECT_DOUBLE_EQ(c.input_gain, 1.0);
    EXPECT_NEAR(c.filter_coefficient, std::exp(-6.283185307179586 * 20.0 / 48000.0), 1e-15);
    EXPECT_NEAR(c.rms_coefficient, std::exp(-1.0 / (48000.0 * 0.3)), 1e-15);
    EXPECT_DOUBLE_EQ(c.knee_fraction, 0.8);
    EXPECT_DOUBLE_EQ(c.attack_ms, 20.0);
    EXPECT_DOUBLE_EQ(c.release_ms, 200.0);
    EXPECT_NEAR(c.makeup_db, -(-30.0 + 30.0 / c.slope) * 0.8, 1e-12);
    EXPECT_EQ(c.warm_blend, 0.0);
    // The wet gain passes through the divider, which at 0 dB is 1 only to within 3e-10, or about
    // 3e-9 dB, so this is not an exact comparison.
    EXPECT_NEAR(c.wet_gain_db, 0.0, 1e-8);
    // Working on a copy leaves the two time modes as the sole difference: Times10 turns 20 ms into
    // 200, and Bypass turns the release into 0 whatever its value.
    SideModes x10 = m;
    x10.attack_mode = TimeMode::Times10;
    x10.release_mode = TimeMode::Bypass;
    const ChannelCoefficients d = channel_coefficients(v, x10, 20.0, 48000.0);
    EXPECT_DOUBLE_EQ(d.attack_ms, 200.0);
    EXPECT_DOUBLE_EQ(d.release_ms, 0.0);
}

}  // namespace
}  // namespace gyrastel
