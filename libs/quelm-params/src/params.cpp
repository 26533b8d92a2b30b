/*
 * Supplies two helpers around a parameter set: one reads plain values for a list of ids, the other
 * checks that ids are unique. Both treat a failure as a mistaken declaration and stop the program,
 * so callers get no error result to handle.
 */
#include <quelm-params/params.hpp>

#include "fatal_stop.hpp"

#include <fmt/format.h>

namespace quelm_params {

// The result runs parallel to ids: values[k] belongs to ids[k], and a repeated id is simply read
// again. An empty list gives an empty vector.
std::vector<double> values_for_ids(std::span<const std::uint32_t> ids, const Params& params) {
    std::vector<double> values;
    values.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        const std::optional<double> value = params.get_plain(id);
        if (!value) {
            detail::fatal_stop(fmt::format(
                "parameter ID {} emitted by the parameter set's own declaration must resolve, "
                "but no parameter of the set has it",
                id));
        }
        values.push_back(*value);
    }
    return values;
}

// All parameter pairs are checked before any meter, so a set with both kinds of mistake reports
// the parameter one. Empty lists pass.
void validate_param_ids(std::span<const ParamInfo> infos,
                        std::span<const std::uint32_t> meter_ids) {
    // Quadratic on purpose: it runs once per set at start-up over a few
    // hundred ids, and reports the earlier parameter by name.
    for (std::size_t i = 0; i < infos.size(); ++i) {
        // Looking only at earlier entries compares each pair once and never an entry with itself,
        // and it puts the earlier name first in the message.
        for (std::size_t j = 0; j < i; ++j) {
            if (infos[j].id == infos[i].id) {
                detail::fatal_stop(fmt::format(
                    "duplicate parameter ID {}: '{}' and '{}' (likely a parent / nested-struct "
                    "collision; the per-struct compile-time check can't see across nested types)",
                    infos[i].id, infos[j].name, infos[i].name));
            }
        }
    }
    for (std::size_t i = 0; i < meter_ids.size(); ++i) {
        const std::uint32_t meter = meter_ids[i];
        // The parameter check precedes the duplicate check for each meter: with parameter 9 and
        // meters 3, 9, 9, the first 9 already stops as a collision.
        for (const ParamInfo& info : infos) {
            if (info.id == meter) {
                detail::fatal_stop(fmt::format("meter ID {} collides with parameter ID for '{}'",
                                               meter, info.name));
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (meter_ids[j] == meter) {
                detail::fatal_stop(fmt::format(
                    "duplicate meter ID {} (two nested parameter groups each declared a meter; "
                    "meters of nested groups are not supported, so declare every meter in one "
                    "parameter set)",
                    meter));
            }
        }
    }
}

}  // namespace quelm_params
