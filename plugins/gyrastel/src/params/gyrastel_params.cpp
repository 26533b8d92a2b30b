// The Params operations over the effect's set: lookup by id in
// declaration order, dispatch to the holder, and the whole-set operations.

#include <gyrastel/gyrastel_params.hpp>

namespace gyrastel {

using quelm_params::ParamInfo;
using quelm_params::ParamRef;

// Linear search: ids_ and refs_ are parallel arrays, so the position of the matching id selects
// the holder. An id that is not a parameter, a meter id for instance, gives nullopt, and the
// setters below then do nothing.
std::optional<ParamRef> GyrastelParams::find(std::uint32_t id) const noexcept {
    for (std::size_t i = 0; i < k_param_count; ++i) {
        if (ids_[i] == id) {
            return refs_[i];
        }
    }
    return std::nullopt;
}

std::vector<ParamInfo> GyrastelParams::param_infos() const {
    std::vector<ParamInfo> infos;
    append_param_infos(infos);
    return infos;
}

void GyrastelParams::append_param_infos(std::vector<ParamInfo>& out) const {
    // Appends after whatever the caller already has in the vector, hence the room for old and new
    // entries together.
    out.reserve(out.size() + k_param_count);
    for (const ParamRef& ref : refs_) {
        out.push_back(ref.info());
    }
}

std::vector<std::uint32_t> GyrastelParams::meter_ids() const {
    return {meter_ids_.begin(), meter_ids_.end()};
}

std::optional<double> GyrastelParams::get_normalized(std::uint32_t id) const noexcept {
    if (const auto ref = find(id)) {
        return ref->get_normalized();
    }
    return std::nullopt;
}

void GyrastelParams::set_normalized(std::uint32_t id, double t) noexcept {
    if (const auto ref = find(id)) {
        ref->set_normalized(t);
    }
}

std::optional<double> GyrastelParams::set_normalized_get_plain(std::uint32_t id,
                                                               double t) noexcept {
    if (const auto ref = find(id)) {
        ref->set_normalized(t);
        // Reads back from the holder instead of converting t itself, so the caller sees the value
        // that was really stored.
        return ref->get_plain();
    }
    return std::nullopt;
}

std::optional<double> GyrastelParams::set_normalized_get_normalized(std::uint32_t id,
                                                                    double t) noexcept {
    if (const auto ref = find(id)) {
        ref->set_normalized(t);
        return ref->get_normalized();
    }
    return std::nullopt;
}

std::optional<double> GyrastelParams::get_plain(std::uint32_t id) const noexcept {
    if (const auto ref = find(id)) {
        return ref->get_plain();
    }
    return std::nullopt;
}

void GyrastelParams::set_plain(std::uint32_t id, double v) noexcept {
    if (const auto ref = find(id)) {
        ref->set_plain(v);
    }
}

std::optional<std::string> GyrastelParams::format_value(std::uint32_t id, double v) const {
    if (const auto ref = find(id)) {
        return ref->format_value(v);
    }
    return std::nullopt;
}

void GyrastelParams::snap_smoothers() noexcept {
    for (const ParamRef& ref : refs_) {
        // Only float parameters carry a smoother; as_float gives null for enum and bool entries,
        // which are passed over.
        if (quelm_params::FloatParam* p = ref.as_float()) {
            p->snap_smoother();
        }
    }
}

void GyrastelParams::set_sample_rate(double rate) noexcept {
    for (const ParamRef& ref : refs_) {
        if (quelm_params::FloatParam* p = ref.as_float()) {
            // Reaches every float, including those with style None, so all smoothers share one
            // rate.
            p->smoother().set_sample_rate(rate);
        }
    }
}

quelm_params::CollectedValues GyrastelParams::collect_values() const {
    quelm_params::CollectedValues collected;
    // The ids are copied first because the values are looked up from that list; the two then match
    // by position, in declaration order.
    collected.ids.assign(ids_.begin(), ids_.end());
    collected.values = quelm_params::values_for_ids(collected.ids, *this);
    return collected;
}

void GyrastelParams::set_plain_many(
    std::span<const std::pair<std::uint32_t, double>> pairs) noexcept {
    // Pairs are applied in the order given: if an id occurs twice the later value stays, and
    // unknown ids are skipped.
    for (const auto& [id, value] : pairs) {
        set_plain(id, value);
    }
}

void GyrastelParams::validate_ids() const {
    const std::vector<ParamInfo> infos = param_infos();
    // Meter ids are checked together with the parameter ids, since both are drawn from one id
    // space.
    quelm_params::validate_param_ids(infos, meter_ids_);
}

}  // namespace gyrastel
