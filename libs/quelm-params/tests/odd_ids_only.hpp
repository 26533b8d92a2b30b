/*
 * Supplies a stub with no data members whose answers depend on the arguments alone, so one const
 * instance can serve a whole test. Apart from get_plain, its overrides return empty, zero or
 * false, or do nothing. The set therefore reports no parameters and a count of 0 while get_plain
 * still returns values, which makes it unfit for code that first enumerates the ids. The setters
 * drop their input, so a later get_plain is unaffected.
 */
#pragma once
// A minimal parameter set whose get_plain answers only for odd ids: the one
// way to make values_for_ids meet an id that does not resolve (a real set's
// own ids always resolve).

#include <quelm-params/params.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quelm_params::testing {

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
    // The value is ten times the id, so a result reveals which id produced it: 5 gives 50, while 4
    // gives nullopt.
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

}  // namespace quelm_params::testing
