#pragma once
// The editor's per-frame UI: fonts, textures, zoom sync, link sync and the
// two root panels (the 32-point header and the central area).

#include "gui/header_bar.hpp"

#include <quelm-core/editor_context.hpp>
#include <quelm-gui/id.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/editor_ui.hpp>

namespace gyrastel {

// Root layout of the 1521-point design canvas.
inline constexpr float k_header_height = 32.0f;
inline constexpr quelm_gui::Rect k_control_area{{0.0f, 32.0f}, {1521.0f, 674.5f}};
inline constexpr quelm_gui::Rect k_body_area{{0.0f, 674.5f}, {1521.0f, 974.5f}};
// The body shows only while the central area reaches below this line.
inline constexpr float k_body_shown_below = 714.5f;
inline constexpr float k_body_margin = 8.0f;

// Keys of the root's per-frame memory in the toolkit's temporary store.
inline const quelm_gui::Id k_resize_settle_id = quelm_gui::Id::from_text("gyrastel:resize_settle");
inline const quelm_gui::Id k_reference_width_id =
    quelm_gui::Id::from_text("gyrastel:reference_width");
// Frames the width-to-zoom rule rests after the header resized the window.
inline constexpr std::uint8_t k_resize_settle_frames = 30;
// A width change the zoom rule ignores (logical pixels).
inline constexpr float k_zoom_width_tolerance = 2.0f;

// What one frame laid out where, for the code that drives it (tests).
struct EditorFrame {
    HeaderLayout header;
    float zoom = 1.0f;        // the zoom factor the frame asked for
    bool body_shown = false;  // the body area was laid out
};

// One frame of the editor in `root`. Does nothing when the context's
// parameter set is not a GyrastelParams.
// [main-thread]
EditorFrame editor_frame(quelm_gui::Ui& root, const quelm_core::EditorContext& context);

// [main-thread]
inline void editor_ui(quelm_gui::Ui& root, const quelm_core::EditorContext& context) {
    (void)editor_frame(root, context);
}

// The UI object the framework editor calls.
class GyrastelEditorUi final : public quelm_imvex::EditorUi {
public:
    // [main-thread]
    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext& context) override {
        editor_ui(root, context);
    }
};

}  // namespace gyrastel
