// Declaration errors stop the program with their exact message on stderr,
// then abort. Input can never reach them; a mistaken declaration must.

#include <quelm-params/enum_param.hpp>
#include <quelm-params/float_param.hpp>
#include <quelm-params/param_range.hpp>
#include <quelm-params/params.hpp>

#include "odd_ids_only.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quelm_params {
namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

// Builds a descriptor for the constructor tests. The id is fixed at 1 because the constructors'
// checks under test do not look at it.
ParamInfo make_info(std::string_view name, ParamRange range, double default_value,
                    ParamKind kind = ParamKind::Float) {
    ParamInfo info;
    info.range = range;
    info.name = name;
    info.short_name = name;
    info.default_value = default_value;
    info.id = 1;
    info.kind = kind;
    return info;
}

// Sets just the name and id, the two fields validate_param_ids reads; everything else keeps its
// default.
ParamInfo named(std::string_view name, std::uint32_t id) {
    ParamInfo info;
    info.name = name;
    info.short_name = name;
    info.id = id;
    return info;
}

// Passed to every enum case whatever its variant count. The constructor's checks use the default
// and the count, so the number of labels does not affect which message appears.
constexpr std::array<std::string_view, 7> k_lookahead{"Off",  "0.5 ms", "1 ms", "2 ms",
                                                      "5 ms", "10 ms",  "20 ms"};

// Both ends must be NaN for this stop, since value_bounds replaces a single NaN end with the other
// one. EXPECT_DEATH runs the statement in a child process, so the abort does not end the test
// program.
TEST(ParamRangeBoundsDeathTest, BothEndsNaNStopsAClamp) {
    const ParamRange r = ParamRange::linear(k_nan, k_nan);
    EXPECT_DEATH((void)r.clamp(1.0), "^min > max, or either was NaN\\. min = NaN, max = NaN\n");
    const ParamRange nested = ParamRange::reversed(ParamRange::log(k_nan, k_nan));
    // A NaN value would normally give the lower bound, but clamp checks the bounds first, so it
    // stops here too. Reversal leaves the ends as they are and the message stays the same.
    EXPECT_DEATH((void)nested.clamp(k_nan),
                 "^min > max, or either was NaN\\. min = NaN, max = NaN\n");
}

TEST(FloatParamDeathTest, RangeWithBothEndsNaNStopsAtConstruction) {
    // Also with a non-finite default, which takes the lower bound without a
    // clamp: the bounds are checked at construction all the same.
    for (const double d : {1.0, k_nan, k_inf}) {
        // The default 1.0 reaches clamp directly, while NaN and infinity go through the branch of
        // initial_value that clamps the lower bound just for its check.
        EXPECT_DEATH(FloatParam(make_info("F", ParamRange::linear(k_nan, k_nan), d),
                                SmoothingStyle::None, 5),
                     "^min > max, or either was NaN\\. min = NaN, max = NaN\n")
            << d;
    }
}

// One bad enum declaration: count is used for both the range and the constructor's variant count,
// and label names the case in a failure report.
struct EnumDeathCase {
    std::string label;
    double default_value;
    std::uint64_t count;
    std::string message;  // a regex
};

// The cases also fix the order of the checks. Finiteness comes first, so -inf is reported as not
// finite rather than negative; the sign comes before the fraction, so -0.5 is reported as
// negative. 4294967295 still fits the 32-bit index and is out of range, while 4294967296
// saturates, no longer compares equal and is reported as non-integer.
TEST(EnumParamDeathTest, DeclarationErrorsStopWithTheirMessage) {
    const std::vector<EnumDeathCase> cases = {
        {"NaN", k_nan, 3, "EnumParam 'Mode' default NaN is not finite"},
        {"inf", k_inf, 3, "EnumParam 'Mode' default inf is not finite"},
        {"-inf", -k_inf, 3, "EnumParam 'Mode' default -inf is not finite"},
        {"past the end", 3.0, 3,
         "EnumParam 'Mode' default 3 is out of range; only 3 variant\\(s\\) defined"},
        {"far past the end", 4294967295.0, 2,
         "EnumParam 'Mode' default 4294967295 is out of range; only 2 variant\\(s\\) defined"},
        // An empty list is refused rather than wrapping count - 1.
        {"no variants", 0.0, 0,
         "EnumParam 'Mode' default 0 is out of range; only 0 variant\\(s\\) defined"},
        {"fraction", 2.5, 3,
         "EnumParam 'Mode' default 2\\.5 is non-integer; supply a 0-indexed variant index"},
        {"2^32", 4294967296.0, 3,
         "EnumParam 'Mode' default 4294967296 is non-integer; supply a 0-indexed variant index"},
        {"negative", -1.0, 3,
         "EnumParam 'Mode' default -1 is negative; enum variants are 0-indexed"},
        {"negative fraction", -0.5, 3,
         "EnumParam 'Mode' default -0\\.5 is negative; enum variants are 0-indexed"},
    };
    for (const EnumDeathCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The anchor and the newline are added here, so each message in the table must match the
        // whole line from the start of stderr.
        EXPECT_DEATH(EnumParam(make_info("Mode", ParamRange::enum_range(c.count), c.default_value,
                                         ParamKind::Enum),
                               c.count, k_lookahead),
                     "^" + c.message + "\n");
    }
}

// One colliding declaration. Unlike the enum cases, message carries its own anchor and line end,
// because some cases match just the start of a long text.
struct IdDeathCase {
    std::string label;
    std::vector<ParamInfo> infos;
    std::vector<std::uint32_t> meters;
    std::string message;  // a regex
};

// The three plain collisions come first, then two cases where several mistakes meet and the order
// of the checks decides which is reported. In the first case the unrelated parameter between the
// two with id 7 shows that duplicates need not be adjacent, and the message must name them in
// declaration order.
TEST(ValidateParamIdsDeathTest, CollisionsStopWithTheirMessage) {
    const std::vector<IdDeathCase> cases = {
        {"duplicate parameter",
         {named("Input Gain L", 7), named("Other", 8), named("Input Gain R", 7)},
         {},
         "^duplicate parameter ID 7: 'Input Gain L' and 'Input Gain R' \\(likely a parent / "
         "nested-struct collision; the per-struct compile-time check can't see across nested "
         "types\\)\n"},
        {"meter on a parameter",
         {named("A", 1), named("Knee", 16777216)},
         {16777216},
         "^meter ID 16777216 collides with parameter ID for 'Knee'\n"},
        {"duplicate meter",
         {named("A", 1)},
         {16777216, 16777217, 16777216},
         "^duplicate meter ID 16777216 \\("},
        // Parameter duplicates are reported before any meter problem.
        {"parameters first",
         {named("X", 5), named("Y", 5)},
         {5, 5},
         "^duplicate parameter ID 5: 'X' and 'Y'"},
        // A meter that is both a duplicate and a parameter id: the
        // parameter collision is found first.
        {"collision before duplicate",
         {named("P", 9)},
         {3, 9, 9},
         "^meter ID 9 collides with parameter ID for 'P'\n"},
    };
    for (const IdDeathCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The vectors convert to spans for the call, and the case outlives it, so the views stay
        // valid.
        EXPECT_DEATH(validate_param_ids(c.infos, c.meters), c.message);
    }
}

TEST(ValuesForIdsDeathTest, AnUnresolvedIdStops) {
    const testing::OddIdsOnly set;
    // The expected message names 4, so id 1 before it has to resolve; the stop comes before id 3
    // is looked up.
    const std::vector<std::uint32_t> ids = {1, 4, 3};
    EXPECT_DEATH((void)values_for_ids(ids, set),
                 "^parameter ID 4 emitted by the parameter set's own declaration must resolve");
}

}  // namespace
}  // namespace quelm_params
