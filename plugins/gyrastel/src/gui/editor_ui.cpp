#include "gui/editor_ui.hpp"

#include "gui/control_panel.hpp"
#include "gui/header_bar.hpp"
#include "gui/main_body.hpp"
#include "gui/size_rules.hpp"

#include <gyrastel/gyrastel_params.hpp>
#include <gyrastel/link_table.hpp>
#include <quelm-gui/gui_context.hpp>
#include <velmora-gui/fonts.hpp>
#include <velmora-gui/stereo_link.hpp>
#include <velmora-gui/textures.hpp>

#include <algorithm>
#include <cmath>

namespace gyrastel {

namespace {

const quelm_gui::Id k_header_panel_id = quelm_gui::Id::from_text("gyrastel:header_panel");
constexpr std::string_view k_background_name = "gyrastel:bg";

// The stereo link every linkable widget of the editor takes.
const GyrastelStereoLink k_stereo_link;

// The width-to-zoom rule: a window resized by its user sets the zoom that
// makes the design width fill it. Answers the zoom factor to draw with.
float sync_zoom(quelm_gui::GuiContext& gui, GyrastelParams& params, float screen_width) {
    const std::uint32_t p =
        effective_zoom_percent(params.zoom_percent.load(std::memory_order_relaxed));
    float z = zoom_factor_of(p);
    const float width = gui.zoom_factor() * screen_width;
    float& reference = gui.temp_or_insert(k_reference_width_id, width);
    const std::uint8_t* settle_cell = gui.temp<std::uint8_t>(k_resize_settle_id);
    const std::uint8_t settle = settle_cell ? *settle_cell : 0;

    const auto apply_width = [&] {
        const float w = std::clamp(width / k_design_width, 0.5f, 2.0f);
        const auto q = quelm_params::round_saturate<std::uint32_t>(static_cast<double>(w) * 100.0);
        if (q == p) return;
        params.zoom_percent.store(q, std::memory_order_relaxed);
        z = w;
        reference = width;
    };

    if (settle != 0) {
        gui.insert_temp(k_resize_settle_id, static_cast<std::uint8_t>(settle - 1));
        reference = width;
        // The rest is over: a window the host or window manager sized
        // differently from what the header asked for sets the zoom once.
        if (settle == 1 && std::fabs(width - static_cast<float>(scaled_side(k_design_width, z))) >
                               k_zoom_width_tolerance) {
            apply_width();
        }
    } else if (std::fabs(width - reference) > k_zoom_width_tolerance) {
        apply_width();
    }
    if (std::fabs(gui.zoom_factor() - z) > 0.005f) gui.set_zoom_factor(z);
    return z;
}

bool central_panel_contents(quelm_gui::Ui& ui, const PanelContext& ctx, bool compact) {
    quelm_gui::Ui controls = ui.child_ui(k_control_area, quelm_gui::Id::from_text("controls"));
    controls.set_clip_rect(k_control_area);
    control_panel(controls, ctx);

    if (compact || !(ui.clip_rect().max.y > k_body_shown_below)) return false;
    quelm_gui::Ui body = ui.child_ui(k_body_area, quelm_gui::Id::from_text("body"));
    body.painter().rect_filled(k_body_area, 0.0f, ctx.theme.body_fill);
    quelm_gui::Ui inner =
        body.child_ui(k_body_area.shrink(k_body_margin), quelm_gui::Id::from_text("body_inner"));
    // The margin places the body's contents; it clips nothing (the level
    // meters' captions stand in it).
    inner.set_clip_rect(body.clip_rect());
    inner.visuals_mut().panel_fill = ctx.theme.body_fill;
    main_body(inner, ctx);
    return true;
}

}  // namespace

EditorFrame editor_frame(quelm_gui::Ui& root, const quelm_core::EditorContext& context) {
    EditorFrame frame;
    auto params = std::dynamic_pointer_cast<GyrastelParams>(context.params());
    if (!params) return frame;
    const EditorTheme& theme = editor_theme();
    quelm_gui::GuiContext& gui = root.ctx();
    gui.set_spacing(theme.spacing);
    velmora_gui::install_fonts(gui);
    velmora_gui::sync_linked_params(
        link_table(),
        link_mode_from_normalized(context.normalized(params->stereo_link_mode.info().id)), root,
        context);
    std::shared_ptr<const velmora_gui::UiTextures> textures =
        velmora_gui::UiTextures::load(gui, k_background_name, velmora_gui::panel_background_png());

    const float z = sync_zoom(gui, *params, root.max_rect().width());
    frame.zoom = z;
    const bool compact = params->compact_view.load(std::memory_order_relaxed) != 0;

    PanelContext ctx{context,
                     *params,
                     params->side(Side::Left),
                     params->side(Side::Right),
                     theme,
                     std::move(textures),
                     &k_stereo_link};

    std::uint32_t zoom_percent =
        effective_zoom_percent(params->zoom_percent.load(std::memory_order_relaxed));
    float scale = z;
    bool meters_shown = !compact;
    HeaderState header{
        zoom_percent,      scale, meters_shown, k_design_height_full, k_design_height_compact,
        k_resize_settle_id};
    // Every widget's link ring registers during the frame and the
    // highlights go on top of all of them at its end.
    velmora_gui::StereoLinkRegistry::begin_frame(root);
    root.top_panel(k_header_panel_id, k_header_height,
                   {0.0f, theme.header_fill, quelm_gui::Stroke{}},
                   [&](quelm_gui::Ui& ui) { frame.header = header_bar(ui, header, ctx); });
    root.central_panel({0.0f, theme.central_fill, quelm_gui::Stroke{}}, [&](quelm_gui::Ui& ui) {
        frame.body_shown = central_panel_contents(ui, ctx, compact);
    });
    velmora_gui::StereoLinkRegistry::paint_highlights(root);
    return frame;
}

}  // namespace gyrastel
