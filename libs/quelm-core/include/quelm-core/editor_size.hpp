#pragma once

#include <cstdint>
#include <optional>

namespace quelm_core {

// A size in logical pixels (or physical ones where a caller says so).
struct EditorSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

// A width:height ratio; a ratio with a 0 term means "no ratio".
struct AspectRatio {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const AspectRatio&, const AspectRatio&) = default;
};

// The one size rule for editor windows: clamps a requested size to the
// limits (a minimum of 0 counts as 1), then fits the largest box of the
// aspect ratio inside it, the derived side clamped again to its limits (so
// the ratio may break at a limit). A minimum above its maximum is a
// programming error: it throws std::logic_error("min > max. min = {}, max =
// {}"), width tested first, so that the window's event guard contains it
// instead of the whole program stopping.
// [any-thread]
EditorSize constrain_editor_size(std::uint32_t width, std::uint32_t height, std::uint32_t min_width,
                                 std::uint32_t min_height, std::uint32_t max_width,
                                 std::uint32_t max_height, std::optional<AspectRatio> aspect);

}  // namespace quelm_core
