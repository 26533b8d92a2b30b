// The one size rule for editor windows.

#include <quelm-core/editor_size.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using quelm_core::AspectRatio;
using quelm_core::EditorSize;

// With the largest 32-bit value as a side and as a ratio term, the products in the size rule no
// longer fit 32 bits.
constexpr std::uint32_t k_max = std::numeric_limits<std::uint32_t>::max();

struct Case {
    // Also becomes the test's name, so it must stay unique after the name generator below has
    // replaced its spaces and signs.
    const char* name;
    std::uint32_t w, h, min_w, min_h, max_w, max_h;
    // Without a ratio the two sides are clamped independently of each other.
    std::optional<AspectRatio> aspect;
    EditorSize want;
};

class ConstrainEditorSize : public ::testing::TestWithParam<Case> {};

TEST_P(ConstrainEditorSize, Settles) {
    const Case c = GetParam();
    const auto got =
        quelm_core::constrain_editor_size(c.w, c.h, c.min_w, c.min_h, c.max_w, c.max_h, c.aspect);
    // The value may be read only after this check; on failure the message of the error is printed
    // with the case.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
    EXPECT_EQ(got.value(), c.want) << c.name;
}

// The ratio is 1.56. The limits used with it below are about half this size, 761 x 488, and
// exactly twice it, 3042 x 1950.
constexpr AspectRatio k_design{1521, 975};

// With a ratio, the height is derived from the width if it fits the request, else the width from
// the height. For 2000 x 2000, 2000 / 1.56 gives 1282, which fits. For 2000 x 600 the same 1282 is
// too tall, so the width becomes 600 * 1.56 = 936. For 1500 x 500, 961 is too tall and the width
// becomes 780.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConstrainEditorSize,
    ::testing::Values(
        Case{"min 0 counts as 1", 0, 0, 0, 0, 100, 100, std::nullopt, {1, 1}},
        Case{"clamps without aspect", 5000, 10, 761, 488, 3042, 1950, std::nullopt, {3042, 488}},
        Case{"height from width", 2000, 2000, 761, 488, 3042, 1950, k_design, {2000, 1282}},
        Case{"width from height", 2000, 600, 761, 488, 3042, 1950, k_design, {936, 600}},
        Case{"exact ratio stays", 1521, 975, 761, 488, 3042, 1950, k_design, {1521, 975}},
        Case{"zero ratio term ignored",
             2000,
             600,
             1,
             1,
             3000,
             3000,
             AspectRatio{0, 975},
             {2000, 600}},
        Case{"zero ratio height ignored",
             2000,
             600,
             1,
             1,
             3000,
             3000,
             AspectRatio{1521, 0},
             {2000, 600}},
        // 10 * 1 / 1000 = 0 -> 1 before the clamp to the minimum 0 -> 1.
        Case{"derived side below 1 becomes 1",
             10,
             50,
             0,
             0,
             100,
             100,
             AspectRatio{1000, 1},
             {10, 1}},
        Case{"derived side clamped to its minimum",
             10,
             50,
             0,
             5,
             100,
             100,
             AspectRatio{1000, 1},
             {10, 5}},
        // The window case: 3000 x 1000 physical at scale 2 -> 1500 x 500 logical.
        Case{"window case", 1500, 500, 761, 488, 3042, 1950, k_design, {780, 500}},
        Case{"huge ratio saturates",
             k_max,
             1,
             1,
             1,
             k_max,
             k_max,
             AspectRatio{k_max, 1},
             {k_max, 1}},
        Case{"wide ratio saturates the derived width",
             1,
             k_max,
             1,
             1,
             k_max,
             k_max,
             AspectRatio{k_max, 1},
             {1, 1}}),
    [](const ::testing::TestParamInfo<Case>& p) {
        std::string n = p.param.name;
        for (auto& ch : n) {
            // isalnum is undefined for negative values, hence the cast. GoogleTest accepts only
            // letters, digits and underscores in these names.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return n;
    });

TEST(ConstrainEditorSizeContract, MinAboveMaxIsAProgrammingError) {
    struct Limits {
        const char* name;
        std::uint32_t min_w, min_h, max_w, max_h;
        const char* message;
    };
    // The limits are checked width first, and the message carries the numbers of the side that
    // failed. With both wrong, it reports 20 and 10, not the height's 30.
    const Limits cases[] = {
        {"width fails", 20, 1, 10, 10, "min > max. min = 20, max = 10"},
        {"width passes, height fails", 1, 30, 10, 10, "min > max. min = 30, max = 10"},
        {"both fail: width first", 20, 30, 10, 10, "min > max. min = 20, max = 10"},
    };
    for (const Limits& c : cases) {
        SCOPED_TRACE(c.name);
        // The request and the missing ratio are the same in each case, so only the limits can
        // cause the error.
        const auto got = quelm_core::constrain_editor_size(10, 10, c.min_w, c.min_h, c.max_w,
                                                           c.max_h, std::nullopt);
        // error() is meaningful only without a value, so the test stops here if the call
        // succeeded.
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind, quelm_core::EditorSizeErrorKind::min_above_max);
        EXPECT_EQ(got.error().message, c.message);
    }
}

}  // namespace
