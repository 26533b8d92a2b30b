/*
 * Checks ParamRange, which maps between a normalized position from 0 to 1 and a plain value for
 * seven kinds of range. Tables of known points and round trips exercise denormalize and normalize
 * against each other, then bad input and degenerate ranges are tried. The bounds tests cover the
 * ordered limits that clamp works with, and the last tests cover copying, nesting and kind
 * numbers. Table rows carry a label that SCOPED_TRACE adds to failure messages.
 */
#include <quelm-params/param_range.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quelm_params {
namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

// A row is checked in both directions, so it must be a point where the mapping can be inverted.
// One-way points belong in PointCase.
struct MapCase {
    std::string label;
    ParamRange range;
    double t;
    double plain;
};

// Known points of every kind: denormalize(t) == plain (to 1e-12 relative)
// and, where the mapping is invertible at that point, normalize(plain) == t.
TEST(ParamRangeMapping, KnownPointsOfEveryKind) {
    // The 0.25 is the centre's place within the span: (0 - (-10)) / (30 - (-10)) = 10 / 40.
    const ParamRange sym = ParamRange::symmetric_skewed(-10.0, 30.0, 2.0, 0.0);  // c = 0.25
    // Worked rows: log third is 2 * 1000^(1/3) = 20, int mid is -3 + 0.5 * 8 = 1, and enum mid is
    // 0.5 * 6 = 3. Reversed hands 1 - t to its inner range, so 0.25 on 0 to 100 gives 75; two
    // layers cancel out and three act as one.
    const std::vector<MapCase> cases = {
        {"linear start", ParamRange::linear(-10, 10), 0.0, -10.0},
        {"linear mid", ParamRange::linear(-10, 10), 0.5, 0.0},
        {"linear end", ParamRange::linear(-10, 10), 1.0, 10.0},
        {"linear quarter", ParamRange::linear(0, 60), 0.25, 15.0},
        {"log start", ParamRange::log(20, 20000), 0.0, 20.0},
        {"log mid", ParamRange::log(20, 20000), 0.5, 632.4555320336759},
        {"log end", ParamRange::log(20, 20000), 1.0, 20000.0},
        {"log third", ParamRange::log(2, 2000), 1.0 / 3.0, 20.0},
        {"skewed start", ParamRange::skewed(0, 100, 0.5), 0.0, 0.0},
        {"skewed mid", ParamRange::skewed(0, 100, 0.5), 0.5, 25.0},  // 0.5^(1/0.5)
        {"skewed end", ParamRange::skewed(0, 100, 0.5), 1.0, 100.0},
        {"skewed factor 2", ParamRange::skewed(0, 100, 2.0), 0.25, 50.0},  // 0.25^0.5
        {"symmetric start", sym, 0.0, -10.0},
        {"symmetric centre", sym, 0.5, 0.0},
        {"symmetric end", sym, 1.0, 30.0},
        // t = 0.25: u = c * (1 - 0.5^(1/2)) = 0.25 * 0.29289...
        {"symmetric lower half", sym, 0.25, -10.0 + 40.0 * 0.25 * (1.0 - std::sqrt(0.5))},
        // t = 0.75: u = c + (1 - c) * 0.5^(1/2)
        {"symmetric upper half", sym, 0.75, -10.0 + 40.0 * (0.25 + 0.75 * std::sqrt(0.5))},
        {"int start", ParamRange::int_range(-3, 5), 0.0, -3.0},
        {"int end", ParamRange::int_range(-3, 5), 1.0, 5.0},
        {"int mid", ParamRange::int_range(-3, 5), 0.5, 1.0},
        {"enum start", ParamRange::enum_range(7), 0.0, 0.0},
        {"enum mid", ParamRange::enum_range(7), 0.5, 3.0},
        {"enum end", ParamRange::enum_range(7), 1.0, 6.0},
        {"reversed start", ParamRange::reversed(ParamRange::linear(0, 100)), 0.0, 100.0},
        {"reversed quarter", ParamRange::reversed(ParamRange::linear(0, 100)), 0.25, 75.0},
        {"reversed end", ParamRange::reversed(ParamRange::linear(0, 100)), 1.0, 0.0},
        {"reversed log", ParamRange::reversed(ParamRange::log(20, 20000)), 0.5, 632.4555320336759},
        {"reversed twice", ParamRange::reversed(ParamRange::reversed(ParamRange::linear(0, 100))),
         0.25, 25.0},
        {"reversed thrice",
         ParamRange::reversed(
             ParamRange::reversed(ParamRange::reversed(ParamRange::linear(0, 100)))),
         0.25, 75.0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The tolerance grows with the expected value, to 2e-8 at 20000, since floating-point
        // error does too. The floor of 1 keeps it from vanishing for a plain value of 0.
        EXPECT_NEAR(c.range.denormalize(c.t), c.plain, 1e-12 * std::max(1.0, std::abs(c.plain)));
        EXPECT_NEAR(c.range.normalize(c.plain), c.t, 1e-12);
    }
}

// normalize(denormalize(t)) == t across the whole scale for the
// continuous kinds, and denormalize stays inside the bounds.
TEST(ParamRangeMapping, ContinuousRoundTripsAcrossTheScale) {
    const std::vector<std::pair<std::string, ParamRange>> ranges = {
        {"linear", ParamRange::linear(-60, 0)},
        {"linear written backwards", ParamRange::linear(10, 0)},
        {"log", ParamRange::log(0.2, 2000)},
        {"skewed", ParamRange::skewed(0, 1, 0.3)},
        {"symmetric", ParamRange::symmetric_skewed(-1, 1, 0.4, 0.0)},
        {"symmetric off-centre", ParamRange::symmetric_skewed(0, 10, 3.0, 7.5)},
        {"reversed log", ParamRange::reversed(ParamRange::log(20, 20000))},
        {"reversed symmetric", ParamRange::reversed(ParamRange::symmetric_skewed(-1, 1, 0.4, 0.2))},
    };
    for (const auto& [label, range] : ranges) {
        SCOPED_TRACE(label);
        // Bounds come back ordered, so the two checks below also hold for linear(10, 0), whose own
        // ends are written the other way round.
        const ValueBounds b = range.value_bounds();
        for (int i = 0; i <= 100; ++i) {
            const double t = i / 100.0;
            const double v = range.denormalize(t);
            EXPECT_GE(v, b.lo - 1e-12);
            EXPECT_LE(v, b.hi + 1e-12);
            EXPECT_NEAR(range.normalize(v), t, 1e-9) << "t = " << t;
        }
    }
}

// Int and Enum: every integer plain value maps to a t that maps back to it.
TEST(ParamRangeMapping, DiscreteRoundTripsHitEveryStep) {
    const std::vector<std::pair<std::string, ParamRange>> ranges = {
        {"int", ParamRange::int_range(-3, 5)},
        {"int 0..1", ParamRange::int_range(0, 1)},
        {"enum 7", ParamRange::enum_range(7)},
        {"enum 149", ParamRange::enum_range(149)},
        {"reversed enum", ParamRange::reversed(ParamRange::enum_range(5))},
    };
    for (const auto& [label, range] : ranges) {
        SCOPED_TRACE(label);
        const ValueBounds b = range.value_bounds();
        // Stepping a double by 1 is exact for these small integers, so the loop meets the upper
        // bound. Exact equality is possible because denormalize rounds: normalizing divides by the
        // span, and the tiny error left after multiplying back disappears in the rounding.
        for (double v = b.lo; v <= b.hi; v += 1.0) {
            EXPECT_EQ(range.denormalize(range.normalize(v)), v);
        }
    }
}

TEST(ParamRangeMapping, BadNormalizedInputIsSanitised) {
    const std::vector<std::pair<std::string, ParamRange>> ranges = {
        {"linear", ParamRange::linear(-10, 10)},
        {"log", ParamRange::log(20, 20000)},
        {"skewed", ParamRange::skewed(0, 1, 0.3)},
        {"symmetric", ParamRange::symmetric_skewed(-1, 1, 0.4, 0.0)},
        {"int", ParamRange::int_range(0, 10)},
        {"enum", ParamRange::enum_range(7)},
        {"reversed", ParamRange::reversed(ParamRange::linear(0, 100))},
    };
    for (const auto& [label, range] : ranges) {
        SCOPED_TRACE(label);
        // Comparing with the same range's own endpoint makes one rule fit the reversed range too.
        // There NaN must give 100, the value at position 0, so the NaN has to be replaced before
        // the position is flipped.
        EXPECT_EQ(range.denormalize(k_nan), range.denormalize(0.0));
        EXPECT_EQ(range.denormalize(1.7), range.denormalize(1.0));
        EXPECT_EQ(range.denormalize(k_inf), range.denormalize(1.0));
        EXPECT_EQ(range.denormalize(-0.5), range.denormalize(0.0));
        EXPECT_EQ(range.denormalize(-k_inf), range.denormalize(0.0));
        // This holds for the reversed range as well: NaN gives 0 there, not the 1 that flipping a
        // replaced 0 would produce.
        EXPECT_EQ(range.normalize(k_nan), 0.0);
        // The end reached depends on the range, since a reversed one swaps them, so the check is
        // just that the result stays within 0 to 1.
        for (const double v : {k_inf, -k_inf, 1e300, -1e300}) {
            const double t = range.normalize(v);
            EXPECT_GE(t, 0.0) << v;
            EXPECT_LE(t, 1.0) << v;
        }
    }
}

// A point tested in one direction, for places where the mapping collapses or rounds and so cannot
// be undone.
struct PointCase {
    std::string label;
    ParamRange range;
    bool denormalizing;  // true: f = denormalize, false: f = normalize
    double in;
    double out;
};

TEST(ParamRangeMapping, DegenerateAndRoundingPoints) {
    // Ranges that would lead to a division by zero or the logarithm of a non-positive number fall
    // back to fixed results: the minimum when denormalizing and 0 when normalizing. So log(0, 100)
    // gives 0 at position 0.7. A symmetric range whose centre is not strictly inside its ends
    // turns linear: 0 + 0.3 * 10 = 3. Integer halves round away from zero, so on -1 to 0 the
    // middle, -0.5, becomes -1.
    const std::vector<PointCase> cases = {
        {"log normalize below min", ParamRange::log(20, 20000), false, 10.0, 0.0},
        {"log normalize above max", ParamRange::log(20, 20000), false, 1e9, 1.0},
        {"log min 0 denormalizes to min", ParamRange::log(0, 100), true, 0.7, 0.0},
        {"log min 0 normalizes to 0", ParamRange::log(0, 100), false, 50.0, 0.0},
        {"log max <= 0", ParamRange::log(-5, -1), true, 0.5, -5.0},
        {"log min == max", ParamRange::log(3, 3), true, 0.5, 3.0},
        {"linear min == max normalize", ParamRange::linear(4, 4), false, 4.0, 0.0},
        {"skewed min == max", ParamRange::skewed(2, 2, 0.5), true, 0.3, 2.0},
        {"symmetric min == max", ParamRange::symmetric_skewed(2, 2, 0.5, 2), true, 0.3, 2.0},
        {"int 0..1 half rounds away from zero", ParamRange::int_range(0, 1), true, 0.5, 1.0},
        {"int 0..1 just below half", ParamRange::int_range(0, 1), true, 0.49, 0.0},
        {"int negative half rounds away", ParamRange::int_range(-1, 0), true, 0.5, -1.0},
        {"int min == max normalize", ParamRange::int_range(5, 5), false, 5.0, 0.0},
        {"enum 1 denormalize", ParamRange::enum_range(1), true, 0.8, 0.0},
        {"enum 1 normalize", ParamRange::enum_range(1), false, 0.0, 0.0},
        {"enum 0 denormalize", ParamRange::enum_range(0), true, 0.8, 0.0},
        {"enum normalize past end", ParamRange::enum_range(7), false, 9.0, 1.0},
        {"symmetric centre at min is linear", ParamRange::symmetric_skewed(0, 10, 3.0, 0.0), true,
         0.3, 3.0},
        {"symmetric centre below min is linear", ParamRange::symmetric_skewed(0, 10, 3.0, -5.0),
         true, 0.3, 3.0},
        {"symmetric centre at max is linear", ParamRange::symmetric_skewed(0, 10, 3.0, 10.0), true,
         0.3, 3.0},
        {"symmetric centre above max normalizes linearly",
         ParamRange::symmetric_skewed(0, 10, 3.0, 20.0), false, 3.0, 0.3},
        {"reversed normalize", ParamRange::reversed(ParamRange::linear(0, 100)), false, 75.0, 0.25},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.label);
        const double got = c.denormalizing ? c.range.denormalize(c.in) : c.range.normalize(c.in);
        EXPECT_NEAR(got, c.out, 1e-12);
    }
}

TEST(ParamRangeMapping, SymmetricCentreIsTheMidpointForAnyFactor) {
    // The skew acts on the distance from the middle position. At 0.5 that distance is 0, and 0
    // raised to a positive power stays 0, so the factor drops out and the centre remains. The
    // centres tried lie strictly between -1 and 1, because one on or beyond an end would select
    // the linear fallback.
    for (const double factor : {0.1, 0.5, 1.0, 2.0, 7.0}) {
        for (const double centre : {-0.9, 0.0, 0.3, 0.99}) {
            const ParamRange r = ParamRange::symmetric_skewed(-1, 1, factor, centre);
            EXPECT_NEAR(r.denormalize(0.5), centre, 1e-12) << factor << " " << centre;
            EXPECT_NEAR(r.normalize(centre), 0.5, 1e-12) << factor << " " << centre;
        }
    }
}

struct BoundsCase {
    std::string label;
    ParamRange range;
    double lo;
    double hi;
};

TEST(ParamRangeBounds, EveryKindOrdered) {
    // The limits are sorted, so lo is not above hi even for ranges written backwards, and Reversed
    // reports the bounds of its inner range. A NaN end takes the value of the other end:
    // linear(NaN, 7) shrinks to 7 and 7. An enum of 149 entries ends at 148, and an empty one
    // gives 0 and 0 instead of counting below zero.
    const std::vector<BoundsCase> cases = {
        {"linear", ParamRange::linear(-10, 10), -10, 10},
        {"linear backwards", ParamRange::linear(10, 0), 0, 10},
        {"log", ParamRange::log(20, 20000), 20, 20000},
        {"skewed", ParamRange::skewed(1, 3, 0.5), 1, 3},
        {"symmetric", ParamRange::symmetric_skewed(-1, 1, 0.5, 0), -1, 1},
        {"int", ParamRange::int_range(-3, 5), -3, 5},
        {"int backwards", ParamRange::int_range(5, -3), -3, 5},
        {"enum", ParamRange::enum_range(149), 0, 148},
        {"enum 0", ParamRange::enum_range(0), 0, 0},
        {"reversed", ParamRange::reversed(ParamRange::linear(2, 8)), 2, 8},
        {"nested reversed", ParamRange::reversed(ParamRange::reversed(ParamRange::log(1, 9))), 1,
         9},
        {"NaN min", ParamRange::linear(k_nan, 7), 7, 7},
        {"NaN max", ParamRange::linear(-2, k_nan), -2, -2},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ValueBounds b = value_bounds(c.range);
        EXPECT_EQ(b.lo, c.lo);
        EXPECT_EQ(b.hi, c.hi);
    }
}

TEST(ParamRangeBounds, ClampKeepsValuesInside) {
    const ParamRange r = ParamRange::linear(10, 0);
    EXPECT_EQ(r.clamp(-5), 0.0);
    EXPECT_EQ(r.clamp(50), 10.0);
    EXPECT_EQ(r.clamp(3.5), 3.5);
    // clamp sends an infinity to the bound on its side. That differs from FloatParam, which
    // ignores an infinity in set_plain and uses the lower bound for an infinite default.
    EXPECT_EQ(r.clamp(k_inf), 10.0);
    EXPECT_EQ(r.clamp(-k_inf), 0.0);
}

TEST(ParamRangeValue, CopiesAreIndependentAndEqual) {
    const ParamRange inner = ParamRange::symmetric_skewed(-1, 1, 0.4, 0.2);
    // Two layers are needed to show that copying goes all the way down. inner() peels off one
    // Reversed layer, while innermost_kind() looks through both.
    ParamRange outer = ParamRange::reversed(ParamRange::reversed(inner));
    const ParamRange copy = outer;
    EXPECT_EQ(copy, outer);
    EXPECT_EQ(copy.kind(), RangeKind::Reversed);
    EXPECT_EQ(copy.inner().kind(), RangeKind::Reversed);
    EXPECT_EQ(copy.inner().inner(), inner);
    EXPECT_EQ(copy.innermost_kind(), RangeKind::SymmetricSkewed);
    // If the copy shared its nested ranges with outer, this assignment could change or release
    // them, and the depth and centre checks below would fail.
    outer = ParamRange::linear(0, 1);  // the copy keeps its own nesting
    EXPECT_EQ(copy.reversed_depth(), 2u);
    EXPECT_EQ(copy.inner().inner().centre(), 0.2);
    EXPECT_NE(copy, outer);
}

TEST(ParamRangeValue, KindTagsAndFields) {
    // Fixes the numeric value of each kind from 0 to 6. Inserting or reordering enumerators would
    // shift these numbers and fail here, even if the mappings still worked.
    EXPECT_EQ(static_cast<std::uint64_t>(ParamRange::linear(0, 1).kind()), 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(ParamRange::log(1, 2).kind()), 1u);
    EXPECT_EQ(static_cast<std::uint64_t>(ParamRange::skewed(0, 1, 2).kind()), 2u);
    EXPECT_EQ(static_cast<std::uint64_t>(ParamRange::symmetric_skewed(0, 1, 2, 0.5).kind()), 3u);
    EXPECT_EQ(static_cast<std::uint64_t>(ParamRange::int_range(0, 1).kind()), 4u);
    EXPECT_EQ(static_cast<std::uint64_t>(ParamRange::enum_range(3).kind()), 5u);
    EXPECT_EQ(static_cast<std::uint64_t>(ParamRange::reversed(ParamRange::enum_range(3)).kind()),
              6u);
    const ParamRange i = ParamRange::int_range(-4, 9);
    EXPECT_EQ(i.int_min(), -4);
    EXPECT_EQ(i.int_max(), 9);
    // count() is the number of entries, one more than the upper bound of 148.
    EXPECT_EQ(ParamRange::enum_range(149).count(), 149u);
}

}  // namespace
}  // namespace quelm_params
