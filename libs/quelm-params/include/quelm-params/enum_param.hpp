#pragma once
// EnumParam: a parameter that selects one of a fixed list of variants.
//
// The selected index is one atomic 32-bit cell (see FloatParam for the
// threading contract).

#include <quelm-params/param_info.hpp>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelm_params {

class EnumParam {
public:
    // Builds the holder with index = the descriptor's default, which must be
    // a variant index. Stops the program (declaration error) with the first
    // message that applies, name and default filled in:
    //   "EnumParam '{}' default {} is not finite"
    //   "EnumParam '{}' default {} is out of range; only {} variant(s) defined"
    //   "EnumParam '{}' default {} is non-integer; supply a 0-indexed variant index"
    //   "EnumParam '{}' default {} is negative; enum variants are 0-indexed"
    // labels are the display texts in variant order; the span and its texts
    // must outlive the holder (static tables).
    // [main-thread] & !realtime
    EnumParam(const ParamInfo& info, std::uint64_t variant_count,
              std::span<const std::string_view> labels);

    EnumParam(const EnumParam&) = delete;
    EnumParam& operator=(const EnumParam&) = delete;

    // [any-thread]
    const ParamInfo& info() const noexcept { return info_; }
    std::uint64_t variant_count() const noexcept { return variant_count_; }
    std::span<const std::string_view> labels() const noexcept { return labels_; }

    // The selected variant, 0-based, always below variant_count().
    // [any-thread]
    std::uint32_t index() const noexcept { return index_.load(std::memory_order_relaxed); }

    // index = min(round(v) saturated to u32, count - 1): NaN and negative
    // values give 0, +inf the last variant. Never ignores a value.
    // [any-thread]
    void set_plain(double v) noexcept;

    // index / (count - 1); 0 for fewer than two variants.
    // [any-thread]
    double get_normalized() const noexcept;

    // index = round(denormalize(range, t)) saturated, limited to count - 1.
    // [any-thread]
    void set_normalized(double t) noexcept;

    // The label of the plain value v: i = round(v) saturated to u64 (NaN
    // and negatives give 0); an i past the list shows the first label.
    // [any-thread]
    std::string_view label_view(double v) const noexcept;

    // label_view(v) as a new text.
    // [main-thread] & !realtime
    std::string label(double v) const { return std::string(label_view(v)); }

private:
    void store_index(std::uint32_t i) noexcept;

    ParamInfo info_;
    std::uint64_t variant_count_;
    std::span<const std::string_view> labels_;
    std::atomic<std::uint32_t> index_;
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};

}  // namespace quelm_params
