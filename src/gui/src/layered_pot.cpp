/*
 * Draws the textured rotary pot and the lever toggle, and turns pointer input on them into
 * parameter edits. Both widgets read the parameter, apply input, report to the optional stereo
 * link, return early when out of view, and then paint through shape caches keyed by what they
 * show. The pot stacks textured quads, one of which is a pointer layer that rotated_layer_image
 * composes on the CPU and rotated_layer_texture keeps per parameter in the context's temporary
 * memory. The toggle picks one of up to three lever images and remembers there which way a click
 * from the middle goes.
 */
#include <velmora-gui/layered_pot.hpp>

#include <velmora-gui/stereo_link.hpp>

#include "widget_support.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/shape_cache.hpp>
#include <quelm-params/param_unit.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora_gui {

using quelm_gui::Color32;
using quelm_gui::Rect;
using quelm_gui::Stroke;
using quelm_gui::Vec2;

namespace {

constexpr float k_pi = std::numbers::pi_v<float>;
constexpr float k_deg = k_pi / 180.0f;

// Pot geometry in points around its centre.
constexpr float k_pot_size = 88.2f;
constexpr float k_layer3_size = 62.5f;
constexpr float k_layer4_size = 57.5f;
constexpr float k_layer5_size = 45.2f;
constexpr float k_pot_sweep = 300.0f * k_deg;
constexpr float k_pot_offset = -150.0f * k_deg;        // turning angle at value 0
// Arc angles are measured from the positive x axis, the pot's turn from straight up, so this is
// k_pot_offset minus 90 degrees. At 0.5 the arc angle is -240 + 150 = -90 degrees, the top of the
// pot, where the turn is 0.
constexpr float k_meter_arc_offset = -240.0f * k_deg;  // screen angle at value 0
constexpr float k_meter_arc_radius = 33.75f;
constexpr float k_meter_arc_width = 2.5f;
constexpr int k_meter_arc_segments = 48;  // for the full sweep
constexpr float k_readout_dy = -40.5f;
constexpr float k_readout_size = 10.5f;
constexpr float k_readout_box_bottom_dy = -31.25f;
constexpr float k_readout_pad_x = 2.0f;
constexpr float k_readout_pad_top = 1.0f;
constexpr Color32 k_readout_box = Color32::from_rgb(43, 44, 43);
constexpr Color32 k_readout_text = Color32::from_rgb(255, 221, 153);
constexpr float k_pot_link_radius = 31.25f;
constexpr Stroke k_grey_ring{1.5f, Color32::from_gray(140)};
constexpr Color32 k_above = Color32::from_rgb(255, 91, 0);
constexpr Color32 k_below = Color32::from_rgb(0, 160, 255);
// 200 points of drag sweep the range (2000 with Shift); the wheel writes
// changes above 1e-6, a drag above 1e-5.
constexpr RotaryTuning k_pot_tuning{200.0f, 2000.0f, 1e-5f, 1e-6f, "velmora:layered_pot:acc"};
constexpr double k_meter_repaint = 0.033;
// About 0.29 degrees, or a thousandth of the 300-degree sweep. At the rim of a 209-pixel image
// that is a shift of roughly half a pixel, too little to be worth composing and uploading again.
constexpr float k_layer6_tolerance = 0.005f;  // radians
constexpr double k_percent = 100.0;

// Toggle geometry.
constexpr Vec2 k_toggle_size{64.0f, 72.0f};
constexpr float k_toggle_image = 49.0f;
constexpr float k_centre_zone_sq = 400.0f;  // radius 20, squared
constexpr float k_click_band = 12.0f;       // three positions: above/below the middle
constexpr float k_drag_band = 14.0f;
constexpr float k_toggle_link_radius = 20.0f;

// The salts of the shape caches: a pot's layers 0 and read-out 1, a
// toggle's image.
// A pot's shape caches, kept together under one id (one look-up a frame).
struct PotShapes {
    quelm_gui::ShapeCache layers;
    quelm_gui::ShapeCache readout;  // read-out box and text, meter arc
};
const quelm_gui::Id k_pot_shapes_salt = quelm_gui::Id::from_text("velmora:layered_pot:shapes");
const quelm_gui::Id k_toggle_shapes_salt = quelm_gui::Id::from_text("velmora:toggle:shapes");

constexpr Color32 k_white = Color32::white;

// The pot's layer-6 cache entry.
struct Layer6 {
    quelm_gui::TextureHandle texture;
    float angle = 0.0f;
};

// A 3-position toggle's direction memory: 0 = the last click moved up the
// positions (towards 2), 1 = down.
struct ToggleDirection {
    std::uint8_t value = 0;
};

}  // namespace

// Maps 0, 0.5 and 1 to -150, 0 and 150 degrees, so an unturned layer image shows the pot at its
// middle.
float pot_angle(float value) {
    return sanitize_unit(value) * k_pot_sweep + k_pot_offset;
}

// Runs from the smaller to the larger of the two positions, so the order does not alter the
// points; the caller picks the colour by comparing them. Value 0.25 and p 0.75 start at -240 + 75
// = -165 degrees and sweep 150 degrees in 24 segments.
std::vector<Vec2> pot_meter_arc(Vec2 centre, float value, float p) {
    value = sanitize_unit(value);
    p = sanitize_unit(p);
    const float d = std::abs(p - value);
    const int n =
        std::max(2, static_cast<int>(std::floor(d * static_cast<float>(k_meter_arc_segments))));
    std::vector<Vec2> points;
    arc_points(points, centre, k_meter_arc_radius,
               std::min(value, p) * k_pot_sweep + k_meter_arc_offset, d * k_pot_sweep, n);
    return points;
}

// Shows about three significant digits and drops needless zeros: 3.14159 gives 3.14, 2.5 stays
// 2.5, 12.34 gives 12.3 and 123.4 gives 123.
std::string format_pot_value(double x) {
    if (!std::isfinite(x)) return "---";
    // Tiny values of either sign become a plain zero, so noise around 0 does not show a minus
    // sign.
    if (std::abs(x) < 1e-6) x = 0.0;
    const auto integral = [](double v) { return std::abs(v - std::round(v)) < 1e-4; };
    if (integral(x) || std::abs(x) >= 99.95) return fixed_text(std::round(x), 0);
    // The limits sit where rounding would add a digit. 9.996 would become 10.00 with two decimals;
    // here it is rounded to 10.0, found integral and shown as 10. The 99.95 limit does the same
    // for 100.
    if (std::abs(x) >= 9.995) {
        const double x1 = std::round(x * 10.0) / 10.0;
        return integral(x1) ? fixed_text(std::round(x1), 0) : fixed_text(x1, 1);
    }
    const double x2 = std::round(x * 100.0) / 100.0;
    if (integral(x2)) return fixed_text(std::round(x2), 0);
    std::string s = fixed_text(x2, 2);
    // One check is enough, since a value with two trailing zeros was already returned as integral.
    if (s.back() == '0') s.pop_back();
    return s;
}

// Composes the pointer layer: colours come from a at the output pixel itself, and how much of them
// shows comes from b turned by the angle. The shape therefore turns while the shading stays where
// it is. The turn centre is taken from a's size, so b must match that size to turn about its own
// centre.
quelm_gui::ColorImage rotated_layer_image(const DecodedImage& a, const DecodedImage& b,
                                          float angle) {
    quelm_gui::ColorImage out;
    out.width = a.width;
    out.height = a.height;
    out.pixels.assign(std::size_t{a.width} * a.height, Color32::transparent);
    // Unusable input gives a fully transparent image of a's size. The mask needs at least two
    // pixels each way because the blend below reads a right and a lower neighbour.
    if (!std::isfinite(angle) || b.width < 2 || b.height < 2 ||
        a.rgba.size() < out.pixels.size() * 4 ||
        b.rgba.size() < std::size_t{b.width} * b.height * 4)
        return out;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float x0 = (static_cast<float>(a.width) - 1.0f) / 2.0f;
    const float y0 = (static_cast<float>(a.height) - 1.0f) / 2.0f;
    bool opaque = true;
    // A mask whose pixels are all practically opaque carries its shape in brightness, so the mean
    // of the colour channels is used; a single alpha below 250 switches the whole mask to its
    // alpha channel.
    for (std::size_t i = 3; i < b.rgba.size() && opaque; i += 4) opaque = b.rgba[i] >= 250;
    const auto sample = [&](std::uint32_t x, std::uint32_t y) -> float {
        const std::uint8_t* p = &b.rgba[(std::size_t{y} * b.width + x) * 4];
        return opaque ? (static_cast<float>(p[0]) + static_cast<float>(p[1]) +
                         static_cast<float>(p[2])) /
                            3.0f
                      : static_cast<float>(p[3]);
    };
    const float max_x = static_cast<float>(b.width) - 1.0f;
    const float max_y = static_cast<float>(b.height) - 1.0f;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const std::uint8_t* pa = &a.rgba[(std::size_t{y} * a.width + x) * 4];
            if (pa[3] == 0) continue;
            const float dx = static_cast<float>(x) - x0;
            const float dy = static_cast<float>(y) - y0;
            // Goes backwards from output to mask, so no output pixel is left as a hole. At 90
            // degrees a pixel 10 to the right of the centre reads the mask 10 above it, which
            // makes the turn clockwise on screen.
            const float sx = x0 + c * dx + s * dy;
            const float sy = y0 - s * dx + c * dy;
            // The upper bounds are strict so that ix + 1 and iy + 1 stay inside the mask. They
            // also guarantee non-negative coordinates for the unsigned casts below.
            if (!(sx >= 0.0f && sx < max_x && sy >= 0.0f && sy < max_y)) continue;
            const auto ix = static_cast<std::uint32_t>(sx);
            const auto iy = static_cast<std::uint32_t>(sy);
            const float fx = sx - static_cast<float>(ix);
            const float fy = sy - static_cast<float>(iy);
            const float top = sample(ix, iy) * (1.0f - fx) + sample(ix + 1, iy) * fx;
            const float bottom = sample(ix, iy + 1) * (1.0f - fx) + sample(ix + 1, iy + 1) * fx;
            // Bilinear blend of four mask samples, scaled to 0..1. With fx 0.25, fy 0 and upper
            // samples 0 and 255, top is 63.75 and coverage 0.25; an opaque pixel of a then gets
            // alpha 64.
            const float coverage = (top * (1.0f - fy) + bottom * fy) / 255.0f;
            if (!(coverage > 0.001f)) continue;
            const long alpha =
                std::clamp(std::lround(coverage * static_cast<float>(pa[3])), 0L, 255L);
            Color32& px = out.pixels[std::size_t{y} * a.width + x];
            if (alpha == 255) {
                px = Color32::from_rgb(pa[0], pa[1], pa[2]);
            } else if (alpha > 0) {
                px = Color32::from_rgba_unmultiplied(pa[0], pa[1], pa[2],
                                                     static_cast<std::uint8_t>(alpha));
            }
        }
    }
    return out;
}

// Reuses the parameter's texture while the angle stays within the tolerance and otherwise composes
// and uploads a new one. The comparison is with the angle the texture was built at, not last
// frame's, so slow movement adds up and does trigger a rebuild.
quelm_gui::TextureId rotated_layer_texture(quelm_gui::Ui& ui, std::uint32_t param_id, float angle,
                                           const DecodedImage& a, const DecodedImage& b) {
    auto& gui = ui.ctx();
    const quelm_gui::Id key = quelm_gui::Id::from_text("velmora:pot_dyn_l6").with(param_id);
    if (auto* entry = gui.temp<Layer6>(key);
        entry && entry->texture && std::abs(entry->angle - angle) <= k_layer6_tolerance) {
        return entry->texture.id();
    }
    Layer6 fresh{gui.load_texture(fmt::format("velmora:pot_dyn_l6_{}", param_id),
                                  rotated_layer_image(a, b, angle), k_widget_texture_options),
                 angle};
    // Read before the move below, which hands the handle on to the context.
    const quelm_gui::TextureId id = fresh.texture.id();
    gui.insert_temp(key, std::move(fresh));  // the old handle goes, and its texture
    return id;
}

// The centre is given by the caller and no layout space is allocated. Input is applied before
// painting, so a new value turns the pot in the same frame.
quelm_gui::Response LayeredPot::show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                     const UiTextures& textures, Vec2 centre,
                                     std::uint32_t param_id, std::optional<std::uint32_t> meter_id,
                                     bool meter_arc, const StereoLink* link) {
    auto& gui = ui.ctx();
    const Rect rect = Rect::from_center_size(centre, {k_pot_size, k_pot_size});
    const auto r = ui.interact(rect, ui.id().with("velmora:layered_pot").with(param_id),
                               quelm_gui::Sense::click_and_drag);

    RotaryParam rp = rotary_param(ui, r, ctx, link, param_id);
    const LinkInfo& li = rp.link;
    const std::optional<std::uint32_t>& partner = li.partner;

    rotary_wheel(ui, r, ctx, rp, k_pot_tuning);

    if (r.clicked && r.click_count == 2 && rp.info) {
        // Each side goes to its own default.
        const double v = normalized_default(*rp.info);
        edit_gesture(ctx, param_id, v);
        rp.value = sanitize_unit(v);
        if (partner) {
            // If the partner's info cannot be found, its default is unknown and it keeps its
            // value.
            if (const auto* pinfo = find_param_info(gui, ctx, *partner)) {
                edit_gesture(ctx, *partner, normalized_default(*pinfo));
            }
        }
    }

    if (link) {
        if (r.hovered) link->set_hovered(ui, param_id);
        if (r.is_pointer_button_down_on) link->set_drag_widget(ui, param_id);
        // Clearing comes before setting: a mark left over from an earlier drag goes once no button
        // is down, while a drag still under way sets it again on the next line.
        if (!ui.input().any_down()) link->clear_dragged(ui);
        if (r.drag_started || r.dragged) link->set_dragged(ui, param_id);
    }

    rotary_drag(ui, r, ctx, rp, k_pot_tuning);
    if (link && r.drag_released) link->clear_dragged(ui);
    const float value = rp.value;
    const quelm_params::ParamInfo* info = rp.info;
    const std::uint64_t steps = rp.steps;

    std::optional<float> meter;
    if (meter_id) {
        gui.request_repaint_after(k_meter_repaint);
        meter = ctx.meter(*meter_id);
    }

    if (!ui.is_rect_visible(rect)) return r;
    // Not clipped to the pot's rectangle, unlike in Knob::show: that ends 44.1 points above the
    // centre, while read-out text centred at 40.5 reaches 46.5 if it is 12 points high.
    const quelm_gui::Painter painter = ui.painter();
    const float angle = pot_angle(value);
    quelm_gui::TextureId layer6;
    if (textures.rotating_a && textures.rotating_b) {
        layer6 =
            rotated_layer_texture(ui, param_id, angle, *textures.rotating_a, *textures.rotating_b);
    }
    if (link) {
        link->register_entry(
            gui, LinkEntry{partner.has_value(), partner.value_or(0), painter.add_placeholder(),
                           centre, k_grey_ring, param_id, k_pot_link_radius, li.linked});
    }
    // Percent parameters are held as fractions, and the factor applies to meter and parameter
    // alike: 0.355 reads 35.5. Text from ctx.format is used unscaled.
    const double k = info && info->unit == quelm_params::ParamUnit::Percent ? k_percent : 1.0;
    std::string text;
    if (meter) {
        text = format_pot_value(static_cast<double>(*meter) * k);
    } else if (steps > 0) {
        text = ctx.format(param_id);
    } else {
        text = format_pot_value(static_cast<double>(static_cast<float>(ctx.plain(param_id))) * k);
    }
    const bool arc = meter && meter_arc;
    // arc implies that a meter value is present, so the dereference is valid. Without info p
    // equals value and the arc has no length.
    const float p = arc && info ? static_cast<float>(info->range.normalize(*meter)) : value;
    // A pot at rest looks the same from frame to frame: its layers, and
    // apart from them the read-out and meter arc a meter moves, are put
    // together again only when one of them changed.
    quelm_gui::CacheKey layers_key;
    // The angle is needed besides the layer-6 texture id, because a turn within the tolerance
    // keeps that texture while the notch on top must still move.
    layers_key.add(centre).add(angle).add(layer6);
    for (const auto* t : {&textures.pot_l1, &textures.pot_l2, &textures.pot_l3, &textures.pot_l4,
                          &textures.pot_l5, &textures.pot_l8}) {
        layers_key.add(t->id());
    }
    auto& shapes =
        gui.temp_or_insert(ui.id().with(k_pot_shapes_salt.value).with(param_id), PotShapes{});
    painter.cached(shapes.layers, layers_key.value(), [&](const quelm_gui::Painter& lp) {
        const auto layer = [&](const quelm_gui::TextureHandle& t, float size, float turn) {
            if (t) paint_rotated_quad(lp, centre, {size, size}, turn, t.id(), k_white);
        };
        layer(textures.pot_l1, k_pot_size, 0.0f);
        layer(textures.pot_l2, k_pot_size, 0.0f);
        layer(textures.pot_l3, k_layer3_size, 0.0f);
        layer(textures.pot_l4, k_layer4_size, 0.0f);
        layer(textures.pot_l5, k_layer5_size, 0.0f);
        // An id of 0 stands for no pointer layer. The quad itself is not turned, since the
        // rotation is already in its pixels.
        if (layer6.value != 0) {
            paint_rotated_quad(lp, centre, {k_pot_size, k_pot_size}, 0.0f, layer6, k_white);
        }
        layer(textures.pot_l8, k_pot_size, angle);
    });
    quelm_gui::CacheKey readout_key;
    readout_key.add(centre).add(std::string_view(text)).add(arc).add(value).add(p);
    painter.cached(shapes.readout, readout_key.value(), [&](const quelm_gui::Painter& lp) {
        const quelm_gui::FontId font{k_readout_size, quelm_gui::FontFamily::proportional()};
        const Vec2 anchor{centre.x, centre.y + k_readout_dy};
        const Vec2 size = lp.text_size(text, font);
        const Rect text_rect = Rect::from_center_size(anchor, size);
        // The box follows the text but its bottom never goes lower than 31.25 points above the
        // centre: text 12 points high ends at 34.5 above and is not cut, text 20 high would end at
        // 30.5 and is.
        lp.rect_filled(
            Rect{{text_rect.min.x - k_readout_pad_x, text_rect.min.y - k_readout_pad_top},
                 {text_rect.max.x + k_readout_pad_x,
                  std::min(text_rect.max.y, centre.y + k_readout_box_bottom_dy)}},
            0.0f, k_readout_box);
        if (!text.empty()) {
            lp.text(anchor, quelm_gui::Align2::center_center(), text, font, k_readout_text);
        }
        if (arc) {
            lp.polyline(pot_meter_arc(centre, value, p),
                        {k_meter_arc_width, p > value ? k_above : k_below});
        }
    });
    return r;
}

// Position 0 is lever up. Clicks near the centre step through the positions, clicks farther out
// choose one by height, and drags follow the pointer's height.
quelm_gui::Response Toggle::show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                 const UiTextures& textures, Vec2 centre, std::uint32_t param_id,
                                 std::uint32_t positions, const StereoLink* link) {
    auto& gui = ui.ctx();
    const Rect rect = Rect::from_center_size(centre, k_toggle_size);
    const auto r = ui.interact(rect, ui.id().with("velmora:toggle").with(param_id),
                               quelm_gui::Sense::click_and_drag);
    const LinkInfo li = link_info(ui, r, ctx, link, param_id);

    const bool three = positions >= 3;
    const int top = three ? 2 : 1;
    const float value = sanitize_unit(ctx.normalized(param_id));
    // Rounds to the nearest position: with three, 0.5 gives 1 and 0.8 gives 2. It is taken before
    // any edit, so the picture follows a write in a later call, not in this one.
    const int k = static_cast<int>(std::lround(value * static_cast<float>(top)));
    const auto write = [&](int position) {
        position = std::min(position, top);
        edit_both(ctx, param_id, li.partner,
                  static_cast<double>(position) / static_cast<double>(top));
    };

    if (r.clicked && r.interact_pointer_pos) {
        const Vec2 d = *r.interact_pointer_pos - centre;
        int next = 0;
        // Inside radius 20 the click steps on from the current position; outside, its height alone
        // decides.
        if (d.x * d.x + d.y * d.y <= k_centre_zone_sq) {
            if (!three) {
                next = k == 0 ? 1 : 0;
            } else {
                const quelm_gui::Id dir_id = ui.id().with("velmora:toggle:dir").with(param_id);
                const auto* stored = gui.temp<ToggleDirection>(dir_id);
                std::uint8_t dir = 0;
                if (k == 0) {
                    next = 1;
                    dir = 0;
                } else if (k == 2) {
                    next = 1;
                    // Repeated centre clicks run 0, 1, 2, 1, 0. The stored value matters at the
                    // middle alone: 1, left by position 2, leads down to 0, while 0 or nothing
                    // stored leads on to 2. The end positions set it afresh as they are left.
                    dir = 1;
                } else if (stored && stored->value == 1) {
                    next = 0;
                    dir = 0;
                } else {
                    next = 2;
                    dir = 1;
                }
                gui.insert_temp(dir_id, ToggleDirection{dir});
            }
        } else if (!three) {
            next = d.y >= 0.0f ? 1 : 0;
        } else {
            // The middle band reaches 12 points either way. A click 25 to the right and 5 below
            // the centre lies outside the radius and gives position 1.
            next = d.y < -k_click_band ? 0 : d.y > k_click_band ? 2 : 1;
        }
        write(next);
    } else if (r.dragged && r.interact_pointer_pos) {
        if (link) link->set_dragged(ui, param_id);
        const float dy = r.interact_pointer_pos->y - centre.y;
        const int next = !three ? (dy >= 0.0f ? 1 : 0)
                                : (dy < -k_drag_band  ? 0
                                   : dy > k_drag_band ? 2
                                                      : 1);
        // A drag comes through here frame after frame, so it writes when the position changes and
        // not on each call.
        if (next != k) write(next);
    }

    if (link) {
        if (r.hovered) link->set_hovered(ui, param_id);
        if (r.is_pointer_button_down_on) link->set_drag_widget(ui, param_id);
        // Runs after the drag branch above has set the mark, so the frame of the release ends with
        // it cleared.
        if (!ui.input().any_down() || r.drag_released) link->clear_dragged(ui);
        if (r.drag_started) link->set_dragged(ui, param_id);
    }

    if (!ui.is_rect_visible(rect)) return r;
    const quelm_gui::Painter painter = ui.painter();
    if (link) {
        link->register_entry(gui, LinkEntry{li.partner.has_value(), li.partner.value_or(0),
                                            painter.add_placeholder(), centre, k_grey_ring,
                                            param_id, k_toggle_link_radius, li.linked});
    }
    // With two positions, 1 is the lowest and shows the lever down; the middle image needs three.
    const quelm_gui::TextureHandle& image = k == 0            ? textures.toggle_top
                                            : three && k == 1 ? textures.toggle_middle
                                                              : textures.toggle_bottom;
    if (image) {
        quelm_gui::CacheKey key;
        // The position needs no place of its own in the key, as the image id already changes with
        // it.
        key.add(centre).add(image.id());
        auto& shapes = gui.temp_or_insert(ui.id().with(k_toggle_shapes_salt.value).with(param_id),
                                          quelm_gui::ShapeCache{});
        painter.cached(shapes, key.value(), [&](const quelm_gui::Painter& tp) {
            paint_rotated_quad(tp, centre, {k_toggle_image, k_toggle_image}, 0.0f, image.id(),
                               k_white);
        });
    }
    return r;
}

}  // namespace velmora_gui
