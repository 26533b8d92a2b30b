/*
 * Fits a requested editor size into minimum and maximum limits, then shrinks one side to match an
 * optional aspect ratio. Contradictory limits come back as an error, and where ratio and limits
 * conflict, the limits win.
 */
#include <quelm-core/editor_size.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quelm_core {

Result<EditorSize, EditorSizeError> constrain_editor_size(
    std::uint32_t width, std::uint32_t height, std::uint32_t min_width, std::uint32_t min_height,
    std::uint32_t max_width, std::uint32_t max_height, std::optional<AspectRatio> aspect) {
    // Raising the minimums to 1 rules out a zero-sized result; a maximum of 0 therefore fails the
    // checks below, which also guarantee std::clamp its ordered bounds.
    min_width = std::max<std::uint32_t>(min_width, 1);
    min_height = std::max<std::uint32_t>(min_height, 1);
    if (min_width > max_width) {
        return EditorSizeError{EditorSizeErrorKind::min_above_max,
                               fmt::format("min > max. min = {}, max = {}", min_width, max_width)};
    }
    if (min_height > max_height) {
        return EditorSizeError{
            EditorSizeErrorKind::min_above_max,
            fmt::format("min > max. min = {}, max = {}", min_height, max_height)};
    }
    std::uint32_t w = std::clamp(width, min_width, max_width);
    std::uint32_t h = std::clamp(height, min_height, max_height);
    if (!aspect || aspect->width == 0 || aspect->height == 0) {
        return EditorSize{w, h};
    }
    const std::uint64_t aw = aspect->width;
    const std::uint64_t ah = aspect->height;
    // Both products fit in 64 bits: each factor is below 2^32.
    const std::uint64_t derived_h = std::uint64_t{w} * ah / aw;
    // The width leads if its matching height fits: 800x600 at 16:9 derives 450 and gives 800x450,
    // unless the limits move the height again.
    if (derived_h <= h) {
        const std::uint64_t hh = std::max<std::uint64_t>(derived_h, 1);
        h = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(hh, min_height, max_height));
        return EditorSize{w, h};
    }
    // Otherwise the height leads: 800x300 at 16:9 derives 450, which is too tall, so the width
    // becomes 16 * 300 / 9 = 533, rounded down.
    std::uint64_t derived_w = aw * std::uint64_t{h} / ah;
    derived_w = std::min<std::uint64_t>(derived_w, std::numeric_limits<std::uint32_t>::max());
    derived_w = std::max<std::uint64_t>(derived_w, 1);
    w = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(derived_w, min_width, max_width));
    return EditorSize{w, h};
}

}  // namespace quelm_core
