#pragma once
// The widget kit's two textured controls, placed by their centre at
// absolute GUI coordinates:
// - LayeredPot: a rotary control drawn from stacked image layers, one of
//   which (layer 6) is rebuilt on the CPU as the pot turns, with an optional
//   meter arc and a value read-out above it; 200 points of drag sweep the
//   range (2000 with Shift).
// - Toggle: a two- or three-position switch drawn from one of three images;
//   a click in its centre steps it (three positions walk 0, 1, 2, 1, 0 ...),
//   a click or drag above or below its centre picks a position.
//
// Provides: LayeredPot::show, Toggle::show, rotated_layer_image and
// rotated_layer_texture (the turned layer), format_pot_value (the read-out
// text) and the pot's meter-arc geometry.

#include <velmora-gui/textures.hpp>

#include <quelm-core/editor_context.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-gui/texture.hpp>
#include <quelm-gui/ui.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora_gui {

class StereoLink;

struct LayeredPot {
    // One frame of the pot centred on `centre`: input, edits (one gesture
    // each, mirrored to the linked partner), then drawing unless outside the
    // clip. With a meter the read-out shows the meter's reading; the meter
    // arc is drawn when `meter_arc` is also set.
    // [main-thread] & !realtime
    static quelm_gui::Response show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                    const UiTextures& textures, quelm_gui::Vec2 centre,
                                    std::uint32_t param_id, std::optional<std::uint32_t> meter_id,
                                    bool meter_arc, const StereoLink* link);
};

struct Toggle {
    // One frame of the switch centred on `centre`; `positions` below 3 means
    // two positions, otherwise three. Every click writes one gesture (also
    // when the position stays); a drag writes when the position changes.
    // [main-thread]
    static quelm_gui::Response show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                    const UiTextures& textures, quelm_gui::Vec2 centre,
                                    std::uint32_t param_id, std::uint32_t positions,
                                    const StereoLink* link);
};

// The pot's turning angle in radians for a normalized value: value x 300
// degrees - 150 degrees, 0 upright, positive clockwise on screen.
// [any-thread]
float pot_angle(float value);

// The turned layer: colour image `a` cut by mask image `b` turned by
// `angle` about the centre (bilinear coverage of b's alpha, or of its
// brightness when b is opaque everywhere). Same size as `a`, premultiplied.
// [any-thread] & !realtime
quelm_gui::ColorImage rotated_layer_image(const DecodedImage& a, const DecodedImage& b,
                                          float angle);

// Layer 6 of the pot `param_id`: the cached texture while the angle has
// moved by at most 0.005 radians since it was built, else a new one
// ("velmora:pot_dyn_l6_{id}") that replaces it.
// [main-thread] & !realtime
quelm_gui::TextureId rotated_layer_texture(quelm_gui::Ui& ui, std::uint32_t param_id, float angle,
                                           const DecodedImage& a, const DecodedImage& b);

// The read-out text of a number: "---" when not finite, else an integer, one
// or two decimals by size (a trailing zero of two decimals dropped).
// [any-thread]
std::string format_pot_value(double x);

// The meter arc around a pot at `centre` between the value and the meter's
// position p (both normalized): radius 33.75, max(2, floor(48 d)) segments.
// [any-thread]
std::vector<quelm_gui::Vec2> pot_meter_arc(quelm_gui::Vec2 centre, float value, float p);

}  // namespace velmora_gui
