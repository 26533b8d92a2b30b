#pragma once
// What every panel of the editor draws from in one frame: the host's
// editor context, the parameter set with its two sides, the theme, the
// frame's texture set and the stereo-link highlight registry. Built by the
// editor root once per frame; the references live for that frame.

#include <gyrastel/side_params.hpp>
#include "gui/editor_theme.hpp"

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/editor_context.hpp>

#include <memory>

namespace velmora_gui {
struct UiTextures;
class StereoLink;
}  // namespace velmora_gui

namespace gyrastel {

struct PanelContext {
    const quelm_core::EditorContext& editor;
    GyrastelParams& params;
    const SideParams& left;
    const SideParams& right;
    const EditorTheme& theme;
    // The frame's texture set (background, pot and toggle layers); empty
    // while the widget kit has none.
    std::shared_ptr<const velmora_gui::UiTextures> textures;
    // The stereo link every linkable widget takes (the effect's link table);
    // null draws the widgets without link work.
    const velmora_gui::StereoLink* links = nullptr;

    const SideParams& side(Side s) const { return s == Side::Left ? left : right; }
    // The mono-bus flag the engine writes every block.
    bool mono_bus() const { return params.mono_bus.load(std::memory_order_relaxed) != 0; }
};

}  // namespace gyrastel
