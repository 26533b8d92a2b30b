/*
 * Checks that validate_param_ids accepts distinct parameter and meter ids, and that values_for_ids
 * returns values in the order of the ids requested.
 */
#include <quelm-params/params.hpp>

#include "odd_ids_only.hpp"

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

// There is nothing to compare: the test passes when both calls return without throwing. 0xFFFFFF
// and 0x1000000 are neighbours, yet distinct.
TEST(ValidateParamIds, DistinctIdsPass) {
    const std::vector<ParamInfo> infos = {named("A", 1), named("B", 2), named("C", 0xFFFFFF)};
    const std::vector<std::uint32_t> meters = {0x1000000, 0x1000001};
    validate_param_ids(infos, meters);
    validate_param_ids({}, {});
}

TEST(ValuesForIds, ResolvesInOrder) {
    const testing::OddIdsOnly set;
    const std::vector<std::uint32_t> ids = {5, 1, 3};
    EXPECT_EQ(values_for_ids(ids, set), (std::vector<double>{50.0, 10.0, 30.0}));
    EXPECT_TRUE(values_for_ids({}, set).empty());
}

}  // namespace
}  // namespace quelm_params
