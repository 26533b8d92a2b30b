#include <quelm-params/params.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelm_params {
namespace {

ParamInfo named(std::string_view name, std::uint32_t id) {
    ParamInfo info;
    info.name = name;
    info.short_name = name;
    info.id = id;
    return info;
}

TEST(ValidateParamIds, DistinctIdsPass) {
    const std::vector<ParamInfo> infos = {named("A", 1), named("B", 2), named("C", 0xFFFFFF)};
    const std::vector<std::uint32_t> meters = {0x1000000, 0x1000001};
    validate_param_ids(infos, meters);
    validate_param_ids({}, {});
}

struct IdDeathCase {
    std::string label;
    std::vector<ParamInfo> infos;
    std::vector<std::uint32_t> meters;
    std::string message;  // a regex
};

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
        EXPECT_DEATH(validate_param_ids(c.infos, c.meters), c.message);
    }
}

// A minimal set whose get_plain answers only for odd ids: the one way to
// make values_for_ids meet an id that does not resolve.
class OddIdsOnly final : public Params {
public:
    std::vector<ParamInfo> param_infos() const override { return {}; }
    void append_param_infos(std::vector<ParamInfo>&) const override {}
    std::size_t count() const noexcept override { return 0; }
    std::vector<std::uint32_t> meter_ids() const override { return {}; }
    std::optional<double> get_normalized(std::uint32_t) const noexcept override { return {}; }
    void set_normalized(std::uint32_t, double) noexcept override {}
    std::optional<double> set_normalized_get_plain(std::uint32_t, double) noexcept override {
        return {};
    }
    std::optional<double> set_normalized_get_normalized(std::uint32_t, double) noexcept override {
        return {};
    }
    std::optional<double> get_plain(std::uint32_t id) const noexcept override {
        if (id % 2 == 1) {
            return id * 10.0;
        }
        return std::nullopt;
    }
    void set_plain(std::uint32_t, double) noexcept override {}
    std::optional<std::string> format_value(std::uint32_t, double) const override { return {}; }
    bool reserved_query() const noexcept override { return false; }
    void snap_smoothers() noexcept override {}
    void set_sample_rate(double) noexcept override {}
    CollectedValues collect_values() const override { return {}; }
    void set_plain_many(std::span<const std::pair<std::uint32_t, double>>) noexcept override {}
    std::vector<std::uint8_t> reserved_bytes() const override { return {}; }
    void reserved_action() noexcept override {}
    void validate_ids() const override {}
};

TEST(ValuesForIds, ResolvesInOrder) {
    const OddIdsOnly set;
    const std::vector<std::uint32_t> ids = {5, 1, 3};
    EXPECT_EQ(values_for_ids(ids, set), (std::vector<double>{50.0, 10.0, 30.0}));
    EXPECT_TRUE(values_for_ids({}, set).empty());
}

TEST(ValuesForIdsDeathTest, AnUnresolvedIdStops) {
    const OddIdsOnly set;
    const std::vector<std::uint32_t> ids = {1, 4, 3};
    EXPECT_DEATH((void)values_for_ids(ids, set),
                 "^parameter ID 4 emitted by the parameter set's own declaration must resolve");
}

}  // namespace
}  // namespace quelm_params
