#pragma once
// Editor sizes and aspect ratios, and the one rule that fits a requested size to an editor's
// limits.

#include <quelm-core/result.hpp>

#include <cstdint>
#include <optional>
#include <string>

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

// Why limits could not be applied.
enum class EditorSizeErrorKind : std::uint8_t {
    // A minimum above its maximum: the editor's limits are inconsistent.
    min_above_max,
};

struct EditorSizeError {
    EditorSizeErrorKind kind;
    std::string message;
};

// The one size rule for editor windows: clamps a requested size to the
// limits (a minimum of 0 counts as 1), then fits the largest box of the
// aspect ratio inside it, the derived side clamped again to its limits (so
// the ratio may break at a limit). A minimum above its maximum is a
// programming error of the editor, returned as min_above_max with "min >
// max. min = {}, max = {}", width tested first, so that the window logs it
// and leaves the size as it was instead of the whole program stopping.
// [any-thread]
Result<EditorSize, EditorSizeError> constrain_editor_size(
    std::uint32_t width, std::uint32_t height, std::uint32_t min_width, std::uint32_t min_height,
    std::uint32_t max_width, std::uint32_t max_height, std::optional<AspectRatio> aspect);

}  // namespace quelm_core
