#pragma once
// Params: the framework's interface of a parameter set. Hosts, editors,
// the block driver and the preset code reach parameters by id through it
// without knowing the set's layout.
//
// Lookup by id compares the id with each parameter's id in declaration
// order and acts on the first equal one. An id that names no parameter
// leaves the set unchanged and gives std::nullopt. No operation reports an
// error: non-finite values are ignored (floats) or mapped (enums, bools).
//
// The value operations (get/set plain and normalized) may run on the main
// thread and the audio thread at once without a lock: each touches one
// value cell with one whole atomic load or store, and allocates nothing.

#include <quelm-params/param_info.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelm_params {

// collect_values' result: ids and plain values in declaration order.
struct CollectedValues {
    std::vector<std::uint32_t> ids;
    std::vector<double> values;
};

// Operations in their fixed order.
class Params {
public:
    virtual ~Params() = default;

    // 0. Copies of every descriptor in declaration order.
    // [any-thread] & !realtime
    virtual std::vector<ParamInfo> param_infos() const = 0;

    // 1. Appends the same copies to out.
    // [any-thread] & !realtime
    virtual void append_param_infos(std::vector<ParamInfo>& out) const = 0;

    // 2. Number of parameters.
    // [any-thread]
    virtual std::size_t count() const noexcept = 0;

    // 3. The meter ids the plugin publishes, in order.
    // [any-thread] & !realtime
    virtual std::vector<std::uint32_t> meter_ids() const = 0;

    // 4. Float: normalize(range, value); enum: index / (count - 1); bool 1 or 0.
    // [any-thread]
    virtual std::optional<double> get_normalized(std::uint32_t id) const noexcept = 0;

    // 5. Float: denormalize, non-finite ignored, else clamped; enum: rounded,
    // limited to the last variant; bool: on when denormalize(Int 0..1, t) > 0.5.
    // [any-thread]
    virtual void set_normalized(std::uint32_t id, double t) noexcept = 0;

    // 6. set_normalized, then get_plain.
    // [any-thread]
    virtual std::optional<double> set_normalized_get_plain(std::uint32_t id, double t) noexcept = 0;

    // 7. set_normalized, then get_normalized.
    // [any-thread]
    virtual std::optional<double> set_normalized_get_normalized(std::uint32_t id,
                                                                double t) noexcept = 0;

    // 8. Float value; enum index as f64; bool 1.0 or 0.0.
    // [any-thread]
    virtual std::optional<double> get_plain(std::uint32_t id) const noexcept = 0;

    // 9. Float: non-finite ignored, else clamped; enum: min(round(v)
    // saturated to u32, count - 1); bool: on when v > 0.5.
    // [any-thread]
    virtual void set_plain(std::uint32_t id, double v) noexcept = 0;

    // 10. Display text of the plain value v (not the stored value): floats by
    // format_param_value, enums by their label (out of range: first label),
    // bools "On"/"Off".
    // [main-thread] & !realtime
    virtual std::optional<std::string> format_value(std::uint32_t id, double v) const = 0;

    // 11. Reserved query; always false.
    // [any-thread]
    virtual bool reserved_query() const noexcept = 0;

    // 12. Every smoother jumps to its value (current = value, no target).
    // Call under the plugin lock, never during a block.
    // [main-thread]
    virtual void snap_smoothers() noexcept = 0;

    // 13. Every smoother takes the rate: coefficient recomputed, target
    // cleared, current kept. Call under the plugin lock.
    // [main-thread]
    virtual void set_sample_rate(double rate) noexcept = 0;

    // 14. Ids and get_plain values of every parameter, declaration order.
    // [main-thread] & !realtime
    virtual CollectedValues collect_values() const = 0;

    // 15. set_plain for each (id, value) pair, in order.
    // [any-thread]
    virtual void set_plain_many(
        std::span<const std::pair<std::uint32_t, double>> pairs) noexcept = 0;

    // 16. Reserved byte query; always empty.
    // [any-thread] & !realtime
    virtual std::vector<std::uint8_t> reserved_bytes() const = 0;

    // 17. Reserved action; does nothing.
    // [any-thread]
    virtual void reserved_action() noexcept = 0;

    // 18. Stops the program on a duplicate parameter id, a meter id equal to
    // a parameter id, or a duplicate meter id (see validate_param_ids).
    // [main-thread] & !realtime
    virtual void validate_ids() const = 0;
};

// get_plain of each id, in order. An id that gives none stops the program:
// a set's own declared ids must always resolve.
// [main-thread] & !realtime
std::vector<double> values_for_ids(std::span<const std::uint32_t> ids, const Params& params);

// The id checks of Params::validate_ids over explicit lists. Stops the
// program with the first of:
//   "duplicate parameter ID {}: '{}' and '{}' (likely a parent / nested-struct
//    collision; the per-struct compile-time check can't see across nested types)"
//   "meter ID {} collides with parameter ID for '{}'"
//   "duplicate meter ID {} (two nested parameter groups ...)"
// [main-thread] & !realtime
void validate_param_ids(std::span<const ParamInfo> infos, std::span<const std::uint32_t> meter_ids);

}  // namespace quelm_params
