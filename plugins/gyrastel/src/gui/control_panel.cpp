/*
 * Draws the control panel as two halves with the same layout, one for each side's parameters. The
 * tables k_pots and k_toggles hold each control's place and a function that finds its parameter id
 * in a SideParams, so a single pass over them serves both sides. control_panel reserves the space
 * and paints the backgrounds, then calls control_panel_widgets once per half with that half's
 * origin. Meter levels and parameter values are read anew in each call, and nothing is kept here
 * between frames.
 */
#include "gui/control_panel.hpp"

#include "gui/led_ladder.hpp"

#include <velmora-gui/layered_pot.hpp>
#include <velmora-gui/textures.hpp>

namespace gyrastel {

namespace {

using quelm_params::EnumParam;

// Parameter holders of different types can share this, since it needs no more than an info() with
// an id.
template <class Holder>
std::uint32_t id_of(const Holder& h) {
    return h.info().id;
}

}  // namespace

// clang-format off
const std::array<PotPlace, 16> k_pots{{
    {{78.25f, 95.0f}, [](const SideParams& s, bool) { return id_of(s.input_gain_db); }, std::nullopt, MeterArc::none},
    {{238.25f, 95.0f}, [](const SideParams& s, bool pitch) { return pitch ? id_of(s.filter_note) : id_of(s.filter_freq_hz); }, std::nullopt, MeterArc::none},
    {{398.25f, 95.0f}, [](const SideParams& s, bool) { return id_of(s.rms_time_ms); }, std::nullopt, MeterArc::none},
    {{499.5f, 95.0f}, [](const SideParams& s, bool) { return id_of(s.feed_mix_pct); }, std::nullopt, MeterArc::none},
    {{78.25f, 240.0f}, [](const SideParams& s, bool) { return id_of(s.threshold_db); }, std::nullopt, MeterArc::none},
    {{238.25f, 240.0f}, [](const SideParams& s, bool) { return id_of(s.ratio_pct); }, k_meter_gc_slope, MeterArc::none},
    {{398.25f, 240.0f}, [](const SideParams& s, bool) { return id_of(s.knee_db); }, std::nullopt, MeterArc::none},
    {{558.25f, 240.0f}, [](const SideParams& s, bool) { return id_of(s.auto_knee_smooth); }, std::nullopt, MeterArc::none},
    {{78.25f, 385.0f}, [](const SideParams& s, bool) { return id_of(s.attack_time_ms); }, k_meter_attack_time, MeterArc::unless_attack_bypass},
    {{238.25f, 385.0f}, [](const SideParams& s, bool) { return id_of(s.release_time_ms); }, k_meter_release_time, MeterArc::unless_release_bypass},
    {{398.25f, 385.0f}, [](const SideParams& s, bool) { return id_of(s.auto_attack_pct); }, k_meter_auto_attack, MeterArc::none},
    {{499.5f, 385.0f}, [](const SideParams& s, bool) { return id_of(s.auto_release_pct); }, k_meter_auto_release, MeterArc::none},
    {{78.25f, 530.0f}, [](const SideParams& s, bool) { return id_of(s.output_gain_db); }, k_meter_makeup, MeterArc::none},
    {{238.25f, 530.0f}, [](const SideParams& s, bool) { return id_of(s.warm_gain_db); }, std::nullopt, MeterArc::none},
    {{398.25f, 530.0f}, [](const SideParams& s, bool) { return id_of(s.diff_mix_pct); }, std::nullopt, MeterArc::none},
    {{558.25f, 530.0f}, [](const SideParams& s, bool) { return id_of(s.wet_gain_db); }, k_meter_wet_gain, MeterArc::none},
}};

// Centres are offsets from the half's top left corner, so the first toggle lands at x + 162 in
// whichever half is drawn. The last number is the count of switch positions passed to Toggle::show
// and has to suit the parameter's choices. Keep the array size in step with the rows: a missing
// row would leave an empty entry whose param the drawing loop still calls.
const std::array<TogglePlace, 14> k_toggles{{
    {{162.0f, 95.0f}, [](const SideParams& s) { return id_of(s.filter_function); }, 3},
    {{314.5f, 95.0f}, [](const SideParams& s) { return id_of(s.filter_response); }, 3},
    {{158.25f, 190.0f}, [](const SideParams& s) { return id_of(s.gain_computer_input); }, 3},
    {{318.25f, 190.0f}, [](const SideParams& s) { return id_of(s.ratio_polarity); }, 2},
    {{158.25f, 267.5f}, [](const SideParams& s) { return id_of(s.upward_downward); }, 2},
    {{318.25f, 267.5f}, [](const SideParams& s) { return id_of(s.expand_compress); }, 2},
    {{474.5f, 240.0f}, [](const SideParams& s) { return id_of(s.knee_mode); }, 3},
    {{154.5f, 385.1f}, [](const SideParams& s) { return id_of(s.attack_mode); }, 3},
    {{314.5f, 385.1f}, [](const SideParams& s) { return id_of(s.release_mode); }, 3},
    {{158.25f, 480.0f}, [](const SideParams& s) { return id_of(s.output_gain_mode); }, 3},
    {{318.25f, 480.0f}, [](const SideParams& s) { return id_of(s.warm_mode); }, 3},
    {{158.25f, 557.5f}, [](const SideParams& s) { return id_of(s.stereo_mode); }, 3},
    {{318.25f, 557.5f}, [](const SideParams& s) { return id_of(s.warm_blend); }, 3},
    {{474.5f, 530.0f}, [](const SideParams& s) { return id_of(s.diff_mix_mode); }, 3},
}};
// clang-format on

void control_panel(quelm_gui::Ui& ui, const PanelContext& ctx) {
    // The space is taken before the early return, so the layout around the panel stays the same
    // when nothing is painted.
    const quelm_gui::Rect r = ui.allocate_space({k_control_panel_width, k_control_panel_height});
    if (!ui.is_rect_visible(r) || !ctx.textures) return;
    // The one half-panel image, whole and unmirrored, under each half.
    const quelm_gui::Painter painter = ui.painter().with_clip_rect(r);
    // Texture coordinates from 0 to 1 cover the full image, and the white tint leaves its colours
    // as they are.
    const quelm_gui::Rect whole_image{{0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const float left : {r.min.x, r.min.x + k_half_width}) {
        painter.image(ctx.textures->background.id(),
                      {{left, r.min.y}, {left + k_half_width, r.max.y}}, whole_image,
                      quelm_gui::Color32::white);
    }
    // Widgets follow once both backgrounds are down; drawn half by half, the right image would
    // cover whatever the left widgets paint across the middle.
    control_panel_widgets(ui, ctx, r.min.x, r.min.y, Side::Left);
    control_panel_widgets(ui, ctx, r.min.x + k_half_width, r.min.y, Side::Right);
}

// x and y are the half's top left corner. ctx.textures is dereferenced without a test here, so a
// caller must make sure it is set, as control_panel does.
void control_panel_widgets(quelm_gui::Ui& ui, const PanelContext& ctx, float x, float y,
                           Side side) {
    const quelm_gui::Painter painter = ui.painter();
    float levels[k_clip_indicators.size()];
    // The levels are all taken before the first arrow is painted; entry i belongs to indicator i
    // in both loops.
    for (std::size_t i = 0; i < k_clip_indicators.size(); ++i) {
        levels[i] = ctx.editor.meter(k_clip_indicators[i].level.of(side));
    }
    for (std::size_t i = 0; i < k_clip_indicators.size(); ++i) {
        const ClipIndicator& c = k_clip_indicators[i];
        paint_arrow_indicator(painter, {x + c.base.x, y + c.base.y}, {x + c.apex.x, y + c.apex.y},
                              c.apex_below, levels[i], ctx.theme);
    }
    LedLadder::paint(painter, x, y, ctx.editor.meter(k_meter_linked_gain.of(side)), ctx.theme);

    const SideParams& sp = ctx.side(side);
    // Read once for the half in this frame.
    const bool pitch_track = ctx.params.filter_pitch_track.value();
    // This has to stay the index of the bypass choice in both attack_mode and release_mode.
    // Indices 0 and 1 leave the arc on, 2 turns it off; were the choices reordered, the arcs would
    // vanish in the wrong mode.
    constexpr std::uint32_t k_mode_bypass = 2;
    const bool attack_arc = sp.attack_mode.index() != k_mode_bypass;
    const bool release_arc = sp.release_mode.index() != k_mode_bypass;
    for (const PotPlace& pot : k_pots) {
        // The id is looked up in every frame because a pot can change its parameter: the second
        // one edits filter_note while pitch tracking is on and filter_freq_hz otherwise.
        const std::uint32_t id = pot.param(sp, pitch_track);
        const bool arc = (pot.arc == MeterArc::unless_attack_bypass && attack_arc) ||
                         (pot.arc == MeterArc::unless_release_bypass && release_arc);
        // Stays empty for a pot without a meter. Meter and arc are separate: the ratio pot passes
        // a meter id with arc false, and a bypassed attack still passes its meter.
        std::optional<std::uint32_t> meter;
        if (pot.meter) meter = pot.meter->of(side);
        velmora_gui::LayeredPot::show(ui, ctx.editor, *ctx.textures,
                                      {x + pot.centre.x, y + pot.centre.y}, id, meter, arc,
                                      ctx.links);
    }
    // Toggles come after the pots, so a toggle is painted on top wherever the two overlap.
    for (const TogglePlace& t : k_toggles) {
        velmora_gui::Toggle::show(ui, ctx.editor, *ctx.textures, {x + t.centre.x, y + t.centre.y},
                                  t.param(sp), t.positions, ctx.links);
    }
}

}  // namespace gyrastel
