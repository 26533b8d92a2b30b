#pragma once

// The effect's editor drawn offscreen the way Editor::screenshot draws it
// (the editor's font and theme, scale 1), over the rig's host, so that
// tests choose the meters and parameters it shows; kept as a PNG artefact.

#include "editor_rig.hpp"
#include "gui/editor_theme.hpp"
#include "gui/editor_ui.hpp"
#include "test_support.hpp"

#include <quelm-imvex/screenshot.hpp>
#include <velmora-gui/fonts.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace gyrastel_test {

// The picture at `width` x `height` pixels, written to `artefact` under the
// artefact folder; none without a Vulkan device.
inline std::optional<quelm_core::EditorImage> shoot_editor(EditorRig& rig, std::uint32_t width,
                                                           std::uint32_t height,
                                                           const char* artefact) {
    auto ui = quelm_imvex::make_editor_ui<gyrastel::GyrastelEditorUi>();
    auto image = quelm_imvex::capture_screenshot(*rig.context, width, height, 1.0f,
                                                 velmora_gui::default_font_bytes(),
                                                 gyrastel::editor_theme().visuals, *ui);
    if (image) {
        EXPECT_TRUE(quelm_imvex_test::write_png(quelm_imvex_test::artifact_dir() / artefact,
                                                image->pixels, image->width, image->height))
            << artefact;
    }
    return image;
}

}  // namespace gyrastel_test
