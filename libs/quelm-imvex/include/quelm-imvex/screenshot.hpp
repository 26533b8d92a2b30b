#pragma once
// Offscreen screenshots of an editor on a GPU device of their own.

#include <quelm-core/editor.hpp>
#include <quelm-gui/visuals.hpp>
#include <quelm-imvex/editor_ui.hpp>

#include <cstdint>
#include <optional>
#include <span>

namespace quelm_imvex {

// Draws the editor offscreen on a GPU device of its own and reads the
// pixels back: three GUI passes (fonts and zoom set in a pass apply at the
// next one, and new windows show from their second frame), the last one
// drawn over the clear colour (31, 31, 36). The image is trunc(width *
// scale) x trunc(height * scale) physical pixels. None when no GPU is
// available, the size truncates to 0 or exceeds the device's largest
// texture, or the read-back fails.
// [any-thread] & !realtime
std::optional<quelm_core::EditorImage> capture_screenshot(
    const quelm_core::EditorContext& context, std::uint32_t width, std::uint32_t height,
    float scale, std::optional<std::span<const std::uint8_t>> font,
    const std::optional<quelm_gui::Visuals>& theme, GuardedEditorUi& ui);

}  // namespace quelm_imvex
