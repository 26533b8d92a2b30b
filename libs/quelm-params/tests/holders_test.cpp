/*
 * Checks the objects that hold one parameter value (FloatParam, EnumParam, BoolParam), the
 * Smoother inside FloatParam, and ParamRef, which forwards to whichever holder it wraps. A
 * ParamInfo from make_info supplies range and default; values then go in as plain or normalized
 * numbers and are read back. Several tables are run in order on one object, so an expected value
 * can depend on the row before it. The Smoother tests set its fields directly, which lets them
 * trace single steps without a FloatParam.
 */
#include <quelm-params/bool_param.hpp>
#include <quelm-params/enum_param.hpp>
#include <quelm-params/float_param.hpp>
#include <quelm-params/param_ref.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quelm_params {
namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

// The default is passed on unchecked, even when it is NaN or out of range, because bringing it
// into range is the holder's job and is what the default tests examine.
ParamInfo make_info(std::string_view name, ParamRange range, double default_value,
                    ParamKind kind = ParamKind::Float, ParamUnit unit = ParamUnit::None) {
    ParamInfo info;
    info.range = range;
    info.name = name;
    info.short_name = name;
    info.default_value = default_value;
    info.id = 1;
    info.kind = kind;
    info.unit = unit;
    return info;
}

// The number of labels must agree with the 7 given to enum_range and to EnumParam in the tests
// below; the last valid index is 6, "20 ms".
constexpr std::array<std::string_view, 7> k_lookahead{"Off",  "0.5 ms", "1 ms", "2 ms",
                                                      "5 ms", "10 ms",  "20 ms"};

struct FloatDefaultCase {
    std::string label;
    ParamRange range;
    double default_value;
    double stored;
};

TEST(FloatParam, DefaultIsClampedIntoTheRange) {
    // A non-finite default goes to the lower bound, not the nearest one: infinity on 0 to 10
    // stores 0, while 50 stores 10. Bounds are ordered first, so linear(10, 0) still has 0 as its
    // lower bound.
    const std::vector<FloatDefaultCase> cases = {
        {"inside", ParamRange::linear(0, 10), 4.0, 4.0},
        {"above", ParamRange::linear(0, 10), 50.0, 10.0},
        {"below", ParamRange::linear(0, 10), -5.0, 0.0},
        {"NaN gives lower bound", ParamRange::linear(0, 10), k_nan, 0.0},
        {"inf gives lower bound", ParamRange::linear(0, 10), k_inf, 0.0},
        {"range written backwards", ParamRange::linear(10, 0), 50.0, 10.0},
        {"backwards, NaN default", ParamRange::linear(10, 0), k_nan, 0.0},
        {"reversed range", ParamRange::reversed(ParamRange::log(20, 20000)), 5.0, 20.0},
        {"one NaN end", ParamRange::linear(k_nan, 3), 9.0, 3.0},
    };
    for (const FloatDefaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        const FloatParam p(make_info("F", c.range, c.default_value), SmoothingStyle::Exponential,
                           5);
        EXPECT_EQ(p.value(), c.stored);
        // The smoother starts at the clamped default, so there is no glide up from zero at the
        // start. A NaN target means that no glide has been set up yet.
        EXPECT_EQ(p.smoother().current, c.stored);
        EXPECT_EQ(p.smoother().sample_rate, 44100.0);
        EXPECT_EQ(p.smoother().step, 0.0);
        EXPECT_TRUE(std::isnan(p.smoother().target));
    }
}

TEST(FloatParam, SetPlainIgnoresNonFiniteAndClamps) {
    FloatParam p(make_info("Threshold", ParamRange::linear(-60, 0), -30), SmoothingStyle::None, 5);
    // An ignored input shows up as the previous row's result: infinity after -100 leaves -60 in
    // place instead of moving to the upper bound 0.
    const std::vector<std::pair<double, double>> steps = {
        {k_nan, -30.0}, {-100.0, -60.0}, {k_inf, -60.0}, {-k_inf, -60.0},
        {5.0, 0.0},     {-12.5, -12.5},  {-0.0, 0.0},
    };
    for (const auto& [in, out] : steps) {
        p.set_plain(in);
        EXPECT_EQ(p.value(), out) << "after " << in;
    }
}

TEST(FloatParam, NormalizedAccessFollowsTheRange) {
    FloatParam p(make_info("Freq", ParamRange::log(20, 20000), 20), SmoothingStyle::None, 5);
    // Halfway on a log range is the geometric mean: sqrt(20 * 20000) = 632.4555. Unlike set_plain,
    // set_normalized does not ignore NaN; it counts as position 0 and stores 20. The 7.0 is
    // clamped to 1.
    p.set_normalized(0.5);
    EXPECT_NEAR(p.value(), 632.4555320336759, 1e-9);
    EXPECT_NEAR(p.get_normalized(), 0.5, 1e-12);
    p.set_normalized(k_nan);
    EXPECT_EQ(p.value(), 20.0);
    p.set_normalized(7.0);
    EXPECT_NEAR(p.value(), 20000.0, 1e-9);  // exp(ln min + ln max - ln min) misses max by ulps
}

TEST(FloatParam, SetNormalizedIgnoresANonFiniteMapping) {
    // A range with an infinite end maps every t above 0 to infinity; such
    // results leave the value alone.
    FloatParam p(make_info("F", ParamRange::linear(0, k_inf), 1.0), SmoothingStyle::None, 5);
    p.set_normalized(0.5);
    EXPECT_EQ(p.value(), 1.0);
}

struct CoefficientCase {
    SmoothingStyle style;
    double time_ms;
    double coefficient_at_44100;
};

TEST(Smoother, CoefficientPerStyleAtConstruction) {
    // The time is turned into a length in samples: 5 ms at 44100 Hz is 220.5. Exponential styles
    // use 1 - exp(-1 / 220.5), about 0.00452, and Linear uses 1 / 220.5. Lengths too short to
    // smooth give 1, which reaches the target in one step. The comparison is exact, so these
    // expressions must keep the same order of operations as the implementation.
    const std::vector<CoefficientCase> cases = {
        {SmoothingStyle::Exponential, 5.0, 1.0 - std::exp(-1.0 / (5.0 / 1000.0 * 44100.0))},
        {SmoothingStyle::ExponentialAlt, 5.0, 1.0 - std::exp(-1.0 / (5.0 / 1000.0 * 44100.0))},
        {SmoothingStyle::Exponential, 0.0, 1.0},
        {SmoothingStyle::Exponential, -3.0, 1.0},
        {SmoothingStyle::Linear, 5.0, 1.0 / (5.0 / 1000.0 * 44100.0)},
        {SmoothingStyle::Linear, 0.02, 1.0},  // len 0.882 <= 1
        {SmoothingStyle::None, 5.0, 1.0},
    };
    for (const CoefficientCase& c : cases) {
        const FloatParam p(make_info("F", ParamRange::linear(0, 1), 0), c.style, c.time_ms);
        EXPECT_EQ(p.smoother().coefficient, c.coefficient_at_44100)
            << static_cast<int>(c.style) << " " << c.time_ms;
        EXPECT_EQ(p.smoother().style, c.style);
        EXPECT_EQ(p.smoother().time_ms, c.time_ms);
    }
}

TEST(Smoother, SampleRateRecomputesAndClearsTargetButKeepsCurrent) {
    FloatParam p(make_info("F", ParamRange::linear(0, 1), 0.5), SmoothingStyle::Exponential, 5);
    p.smoother().current = 0.25;
    p.smoother().target = 0.9;
    // At 48000 Hz, 5 ms is 240 samples. Clearing the target drops a glide planned with the old
    // coefficient, while keeping current avoids a jump in the output. snap_smoother then moves
    // current to the stored value 0.5.
    p.smoother().set_sample_rate(48000);
    EXPECT_EQ(p.smoother().coefficient, 1.0 - std::exp(-1.0 / 240.0));
    EXPECT_EQ(p.smoother().sample_rate, 48000.0);
    EXPECT_EQ(p.smoother().current, 0.25);
    EXPECT_TRUE(std::isnan(p.smoother().target));
    p.snap_smoother();
    EXPECT_EQ(p.smoother().current, 0.5);
}

TEST(Smoother, ExponentialStepsConverge) {
    Smoother s;
    s.style = SmoothingStyle::Exponential;
    s.coefficient = 0.5;
    s.current = 0.0;
    // A step covers the coefficient's share of the remaining distance: 0 + 0.5 * 1 = 0.5, then 0.5
    // + 0.5 * 0.5 = 0.75. These values are exact in binary, so plain equality works.
    EXPECT_EQ(s.advance(1.0), 0.5f);
    EXPECT_EQ(s.advance(1.0), 0.75f);
    EXPECT_EQ(s.current, 0.75);
}

TEST(Smoother, ExponentialAltGlidesInTheLogDomain) {
    Smoother s;
    s.style = SmoothingStyle::ExponentialAlt;
    s.coefficient = 0.5;
    s.current = 1.0;
    // Half the way from ln 1 to ln 100 is ln 10. Logarithms need both ends above zero, so from -1
    // the smoother goes straight to 4.
    EXPECT_FLOAT_EQ(s.advance(100.0), 10.0f);  // geometric midpoint
    s.current = -1.0;
    EXPECT_EQ(s.advance(4.0), 4.0f);  // a non-positive end jumps
}

TEST(Smoother, LinearStepIsFixedPerTargetAndLandsExactly) {
    Smoother s;
    s.style = SmoothingStyle::Linear;
    s.coefficient = 0.25;
    s.current = 0.0;
    // A new target fixes the step as distance times coefficient, here (1 - 0) * 0.25, and later
    // calls with the same target reuse it. Recomputing it per call would shrink the steps and turn
    // the line into an exponential curve. On the fourth call the remaining 0.25 is not larger than
    // the step, so the target itself is stored, without accumulated rounding error.
    EXPECT_EQ(s.advance(1.0), 0.25f);
    EXPECT_EQ(s.step, 0.25);
    EXPECT_EQ(s.target, 1.0);
    EXPECT_EQ(s.advance(1.0), 0.5f);
    EXPECT_EQ(s.advance(1.0), 0.75f);
    EXPECT_EQ(s.advance(1.0), 1.0f);  // remaining distance <= |step|
    EXPECT_EQ(s.current, 1.0);
    // A new target takes a new step from where the glide stands.
    EXPECT_EQ(s.advance(0.0), 0.75f);
    EXPECT_EQ(s.step, -0.25);
}

TEST(Smoother, NonFiniteInputsNeverPoisonTheState) {
    Smoother s;
    s.style = SmoothingStyle::Exponential;
    s.coefficient = 0.5;
    s.current = 2.0;
    // A non-finite target is skipped and the present value returned, since one NaN mixed into
    // current would stay in the later results.
    EXPECT_EQ(s.advance(k_nan), 2.0f);
    EXPECT_EQ(s.advance(k_inf), 2.0f);
    EXPECT_EQ(s.current, 2.0);
    // Here the state itself is bad. The smoother jumps to the finite input and resets the stored
    // target, which is set to 3 beforehand so that the reset can be seen.
    s.current = k_nan;
    s.target = 3.0;
    EXPECT_EQ(s.advance(5.0), 5.0f);
    EXPECT_EQ(s.current, 5.0);
    EXPECT_TRUE(std::isnan(s.target));
}

TEST(Smoother, ResultIsRoundedToFloat) {
    Smoother s;
    s.style = SmoothingStyle::None;
    const double v = 0.1;  // not a float value
    EXPECT_EQ(s.advance(v), static_cast<float>(v));
    EXPECT_EQ(s.current, v);  // the state keeps full precision
}

TEST(EnumParam, ValidDefaultsIncludingNegativeZero) {
    for (const auto& [d, index] :
         std::vector<std::pair<double, std::uint32_t>>{{0.0, 0}, {-0.0, 0}, {6.0, 6}, {3.0, 3}}) {
        const EnumParam p(make_info("L", ParamRange::enum_range(7), d, ParamKind::Enum), 7,
                          k_lookahead);
        EXPECT_EQ(p.index(), index) << d;
    }
}

TEST(EnumParam, SetPlainRoundsSaturatesAndLimits) {
    EnumParam p(make_info("Lookahead", ParamRange::enum_range(7), 0, ParamKind::Enum), 7,
                k_lookahead);
    // Halves round away from zero (2.5 gives 3), then the index is limited to 0 to 6. NaN stores 0
    // even though the row before left 3, so it is not ignored as FloatParam ignores it.
    const std::vector<std::pair<double, std::uint32_t>> steps = {
        {9.0, 6},  {-3.0, 0}, {2.5, 3},   {k_nan, 0}, {k_inf, 6}, {-k_inf, 0},
        {1.49, 1}, {5.5, 6},  {1e300, 6}, {-0.4, 0},  {4.0, 4},
    };
    for (const auto& [in, out] : steps) {
        p.set_plain(in);
        EXPECT_EQ(p.index(), out) << "after " << in;
    }
}

TEST(EnumParam, NormalizedIsIndexOverLast) {
    EnumParam p(make_info("Lookahead", ParamRange::enum_range(7), 0, ParamKind::Enum), 7,
                k_lookahead);
    // The index is t * 6 rounded: 0.58 * 6 = 3.48 gives 3, and 0.95 * 6 = 5.7 gives 6. Reading
    // back returns the index over 6, so 0.58 comes back as 0.5.
    const std::vector<std::pair<double, std::uint32_t>> steps = {
        {0.5, 3}, {1.0, 6}, {k_nan, 0}, {7.0, 6}, {-1.0, 0}, {3.0 / 6.0 + 0.08, 3}, {0.95, 6},
    };
    for (const auto& [t, index] : steps) {
        p.set_normalized(t);
        EXPECT_EQ(p.index(), index) << "after " << t;
        EXPECT_EQ(p.get_normalized(), index / 6.0);
    }
}

TEST(EnumParam, LabelOfOutOfRangeIsTheFirst) {
    const EnumParam p(make_info("Lookahead", ParamRange::enum_range(7), 0, ParamKind::Enum), 7,
                      k_lookahead);
    // label works on the value passed in, not on the stored index, and does not clamp as set_plain
    // does: 5.5 rounds to 6 and finds "20 ms", but 6.5 rounds to 7, past the end, and yields the
    // first label.
    const std::vector<std::pair<double, std::string_view>> cases = {
        {0.0, "Off"},   {6.0, "20 ms"}, {5.5, "20 ms"}, {6.5, "Off"},    {99.0, "Off"},
        {k_nan, "Off"}, {-2.0, "Off"},  {k_inf, "Off"}, {1.0, "0.5 ms"},
    };
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(p.label(v), text) << v;
    }
}

TEST(BoolParam, DefaultAndSetRules) {
    const ParamRange r = ParamRange::int_range(0, 1);
    EXPECT_TRUE(BoolParam(make_info("B", r, 1.0, ParamKind::Bool)).value());
    EXPECT_FALSE(BoolParam(make_info("B", r, 0.0, ParamKind::Bool)).value());
    // The constructor does not share the threshold of set_plain: 0.9 as a default is off, while a
    // plain value of 0.51 switches on.
    EXPECT_FALSE(BoolParam(make_info("B", r, 0.9, ParamKind::Bool)).value());
    EXPECT_FALSE(BoolParam(make_info("B", r, k_nan, ParamKind::Bool)).value());

    BoolParam p(make_info("B", r, 0.0, ParamKind::Bool));
    // Plain values must lie above one half, so exactly 0.5 is off. NaN switches off a parameter
    // that the row before had switched on.
    const std::vector<std::pair<double, bool>> plain = {
        {0.5, false},    {0.51, true},  {k_nan, false}, {k_inf, true},
        {-k_inf, false}, {-3.0, false}, {7.0, true},    {0.0, false},
    };
    for (const auto& [v, on] : plain) {
        p.set_plain(v);
        EXPECT_EQ(p.value(), on) << "plain " << v;
    }
    // Normalized input includes the half, so 0.5 is on here, in line with int_range(0, 1), where
    // 0.5 rounds up to 1.
    const std::vector<std::pair<double, bool>> normalized = {
        {0.5, true}, {0.49, false}, {k_nan, false}, {1.7, true}, {-1.0, false}, {k_inf, true},
    };
    for (const auto& [t, on] : normalized) {
        p.set_normalized(t);
        EXPECT_EQ(p.value(), on) << "normalized " << t;
        EXPECT_EQ(p.get_normalized(), on ? 1.0 : 0.0);
    }
    EXPECT_EQ(BoolParam::label_view(0.6), "On");
    EXPECT_EQ(BoolParam::label_view(0.5), "Off");
    EXPECT_EQ(BoolParam::label_view(k_nan), "Off");
}

TEST(ParamRef, DispatchesOnTheKind) {
    FloatParam f(
        make_info("F", ParamRange::linear(0, 1), 0.25, ParamKind::Float, ParamUnit::Percent),
        SmoothingStyle::None, 5);
    EnumParam e(make_info("E", ParamRange::enum_range(7), 2, ParamKind::Enum), 7, k_lookahead);
    BoolParam b(make_info("B", ParamRange::int_range(0, 1), 1, ParamKind::Bool));
    // A ParamRef points at the holder, so the holder must outlive it. Its own const does not
    // protect the holder: the setters below change f, e and b.
    const ParamRef rf(f);
    const ParamRef re(e);
    const ParamRef rb(b);
    EXPECT_EQ(rf.as_float(), &f);
    EXPECT_EQ(re.as_enum(), &e);
    EXPECT_EQ(rb.as_bool(), &b);
    EXPECT_EQ(rf.info().name, "F");
    EXPECT_EQ(re.info().name, "E");
    EXPECT_EQ(rb.info().name, "B");
    EXPECT_EQ(rf.get_plain(), 0.25);
    EXPECT_EQ(re.get_plain(), 2.0);
    EXPECT_EQ(rb.get_plain(), 1.0);
    // The argument is formatted, not the stored value: f holds 0.25 at this point, yet the text is
    // "50%".
    EXPECT_EQ(rf.format_value(0.5), "50%");
    EXPECT_EQ(re.format_value(1.0), "0.5 ms");
    EXPECT_EQ(rb.format_value(0.0), "Off");
    rf.set_plain(0.75);
    re.set_plain(9.0);
    rb.set_plain(0.0);
    EXPECT_EQ(f.value(), 0.75);
    EXPECT_EQ(e.index(), 6u);
    EXPECT_FALSE(b.value());
    rb.set_normalized(0.5);
    EXPECT_TRUE(b.value());
    EXPECT_EQ(rb.get_normalized(), 1.0);
    re.set_normalized(0.0);
    EXPECT_EQ(re.get_normalized(), 0.0);
    rf.set_normalized(1.0);
    EXPECT_EQ(rf.get_normalized(), 1.0);
}

}  // namespace
}  // namespace quelm_params
