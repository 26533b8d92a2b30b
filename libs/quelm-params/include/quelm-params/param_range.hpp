#pragma once
// The plain-value range of a parameter and its mapping to and from the
// normalized scale 0..1 that editors, widgets and hosts move (0 = range
// start, 1 = range end).
//
// A ParamRange is a tagged value of seven kinds. A Reversed range owns its
// inner range, which may itself be Reversed. The nesting is stored as a
// depth over one innermost range rather than as a heap-owned chain: the
// value semantics are the same (a copy is a full, independent copy), and
// copying, comparing and mapping never allocate, so descriptors can be
// copied freely on the audio thread and built as constants.

#include <cstdint>

namespace quelm_params {

enum class RangeKind : std::uint64_t {
    Linear = 0,           // min f64, max f64
    Log = 1,              // min f64, max f64 (both > 0 to be useful)
    Skewed = 2,           // min, max, factor
    SymmetricSkewed = 3,  // min, max, factor, centre (a plain value)
    Int = 4,              // min i64, max i64
    Enum = 5,             // count u64 (number of variants)
    Reversed = 6,         // an inner range, mapped back to front
};

// The two plain ends of a range in ascending order. Both are NaN only for
// a range whose two declared ends are NaN; such a range cannot clamp.
struct ValueBounds {
    double lo;
    double hi;
};

class ParamRange {
public:
    // A Linear 0..1 range.
    constexpr ParamRange() noexcept = default;

    static constexpr ParamRange linear(double min, double max) noexcept {
        return ParamRange(RangeKind::Linear, min, max, 1.0, 0.0);
    }
    static constexpr ParamRange log(double min, double max) noexcept {
        return ParamRange(RangeKind::Log, min, max, 1.0, 0.0);
    }
    static constexpr ParamRange skewed(double min, double max, double factor) noexcept {
        return ParamRange(RangeKind::Skewed, min, max, factor, 0.0);
    }
    static constexpr ParamRange symmetric_skewed(double min, double max, double factor,
                                                 double centre) noexcept {
        return ParamRange(RangeKind::SymmetricSkewed, min, max, factor, centre);
    }
    static constexpr ParamRange int_range(std::int64_t min, std::int64_t max) noexcept {
        ParamRange r;
        r.kind_ = RangeKind::Int;
        r.max_ = 0.0;
        r.int_min_ = min;
        r.int_max_ = max;
        return r;
    }
    static constexpr ParamRange enum_range(std::uint64_t count) noexcept {
        ParamRange r;
        r.kind_ = RangeKind::Enum;
        r.max_ = 0.0;
        r.count_ = count;
        return r;
    }
    // Reversed(inner): a copy of inner, one level deeper.
    static constexpr ParamRange reversed(const ParamRange& inner) noexcept {
        ParamRange r = inner;
        ++r.reversed_depth_;
        return r;
    }

    // Reversed while any reversal level is left, else the innermost kind.
    constexpr RangeKind kind() const noexcept {
        return reversed_depth_ > 0 ? RangeKind::Reversed : kind_;
    }
    // The kind under every Reversed level.
    constexpr RangeKind innermost_kind() const noexcept { return kind_; }
    // Number of Reversed levels around the innermost range.
    constexpr std::uint32_t reversed_depth() const noexcept { return reversed_depth_; }
    // For a Reversed range, the range it wraps (one level less); for any
    // other kind, the range itself.
    constexpr ParamRange inner() const noexcept {
        ParamRange r = *this;
        if (r.reversed_depth_ > 0) {
            --r.reversed_depth_;
        }
        return r;
    }

    // Fields of the innermost range. min/max/factor/centre belong to the
    // kinds Linear..SymmetricSkewed, int_min/int_max to Int, count to Enum;
    // the others read 0.
    constexpr double min() const noexcept { return min_; }
    constexpr double max() const noexcept { return max_; }
    constexpr double factor() const noexcept { return factor_; }
    constexpr double centre() const noexcept { return centre_; }
    constexpr std::int64_t int_min() const noexcept { return int_min_; }
    constexpr std::int64_t int_max() const noexcept { return int_max_; }
    constexpr std::uint64_t count() const noexcept { return count_; }

    // Normalized t to plain. NaN counts as 0, t is clamped to 0..1, and each
    // Reversed level maps t to 1 - t. Int and Enum results are rounded
    // (halves away from zero). Never allocates.
    // [any-thread]
    double denormalize(double t) const noexcept;

    // Plain v to normalized, always within 0..1 (NaN gives 0); the inverse
    // of denormalize. Never allocates.
    // [any-thread]
    double normalize(double v) const noexcept;

    // The two plain ends of the innermost range in ascending order: Int ends
    // converted to f64, Enum 0..max(count - 1, 0). A NaN end takes the
    // other end's value, so a range written with max below min is accepted
    // and ordered; only both ends NaN leave lo <= hi false.
    // [any-thread]
    ValueBounds value_bounds() const noexcept;

    // v clamped into value_bounds(). Stops the program with
    // "min > max, or either was NaN. min = {}, max = {}" when the bounds
    // cannot clamp (both ends NaN), a declaration error.
    // [any-thread]
    double clamp(double v) const noexcept;

    friend constexpr bool operator==(const ParamRange&, const ParamRange&) noexcept = default;

private:
    constexpr ParamRange(RangeKind kind, double min, double max, double factor,
                         double centre) noexcept
        : kind_(kind), min_(min), max_(max), factor_(factor), centre_(centre) {}

    RangeKind kind_ = RangeKind::Linear;
    std::uint32_t reversed_depth_ = 0;
    double min_ = 0.0;
    double max_ = 1.0;
    double factor_ = 1.0;
    double centre_ = 0.0;
    std::int64_t int_min_ = 0;
    std::int64_t int_max_ = 0;
    std::uint64_t count_ = 0;
};

// The free forms of the three mappings.
// [any-thread]
inline double denormalize(const ParamRange& range, double t) noexcept {
    return range.denormalize(t);
}
inline double normalize(const ParamRange& range, double v) noexcept {
    return range.normalize(v);
}
inline ValueBounds value_bounds(const ParamRange& range) noexcept {
    return range.value_bounds();
}

}  // namespace quelm_params
