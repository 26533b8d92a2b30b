/*
 * Holds an enum parameter as a variant index and converts it to and from plain values, normalized
 * values and labels. Construction checks the declared default and stops the program on a bad one,
 * which also guarantees at least one variant. Both setters round their input and pass through
 * store_index, so the stored index stays below the variant count. Labels are looked up from a
 * value given by the caller, not from the stored index.
 */
#include <quelm-params/enum_param.hpp>

#include <quelm-params/saturating_round.hpp>

#include "fatal_stop.hpp"
#include "number_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelm_params {

namespace {

// The declared default as a variant index, or a stop naming the mistake.
std::uint32_t checked_default_index(const ParamInfo& info, std::uint64_t variant_count) {
    const double d = info.default_value;
    if (!std::isfinite(d)) {
        detail::fatal_stop(fmt::format("EnumParam '{}' default {} is not finite", info.name,
                                       detail::number_text(d)));
    }
    if (d >= 0.0) {
        // Converting to an index and comparing back catches two cases at once: 2.5 becomes 2 and
        // differs, and 4294967296 saturates to 4294967295 and differs. Both end in the non-integer
        // message below.
        const std::uint32_t index = saturate_to<std::uint32_t>(std::trunc(d));
        if (static_cast<double>(index) == d) {
            // index >= count rather than index > count - 1, so an empty
            // variant list is refused instead of wrapping.
            if (index >= variant_count) {
                detail::fatal_stop(fmt::format(
                    "EnumParam '{}' default {} is out of range; only {} variant(s) defined",
                    info.name, index, variant_count));
            }
            return index;
        }
        detail::fatal_stop(fmt::format(
            "EnumParam '{}' default {} is non-integer; supply a 0-indexed variant index", info.name,
            detail::number_text(d)));
    }
    detail::fatal_stop(
        fmt::format("EnumParam '{}' default {} is negative; enum variants are 0-indexed", info.name,
                    detail::number_text(d)));
}

}  // namespace

EnumParam::EnumParam(const ParamInfo& info, std::uint64_t variant_count,
                     std::span<const std::string_view> labels)
    : info_(info),
      variant_count_(variant_count),
      labels_(labels),
      index_(checked_default_index(info, variant_count)) {}

void EnumParam::store_index(std::uint32_t i) noexcept {
    // variant_count_ >= 1 (construction refuses an empty list).
    const std::uint64_t last = variant_count_ - 1;
    // The minimum is taken in 64 bits because the count is 64-bit; the result never exceeds i, so
    // the cast back loses nothing.
    index_.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(i, last)),
                 std::memory_order_relaxed);
}

void EnumParam::set_plain(double v) noexcept {
    // NaN and negative values become index 0; with three variants, 1.5 rounds to 2 and 7 is
    // limited to 2.
    store_index(round_saturate<std::uint32_t>(v));
}

double EnumParam::get_normalized() const noexcept {
    return info_.range.normalize(static_cast<double>(index()));
}

void EnumParam::set_normalized(double t) noexcept {
    store_index(round_saturate<std::uint32_t>(info_.range.denormalize(t)));
}

std::string_view EnumParam::label_view(double v) const noexcept {
    // Without this return, the fallback to index 0 below would read past an empty list.
    if (labels_.empty()) {
        return {};
    }
    std::uint64_t i = round_saturate<std::uint64_t>(v);
    // A value past the end falls back to the first label, whereas store_index would limit it to
    // the last variant.
    if (i >= labels_.size()) {
        i = 0;
    }
    return labels_[i];
}

}  // namespace quelm_params
