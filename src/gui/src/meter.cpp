/*
 * Draws a two-bar level meter on a -60..0 dB scale, each bar showing an outer and an inner level
 * plus a hold for both. Raw readings go through meter_db to decibels, through level_y to a height,
 * and through meter_bar_geometry to coloured shapes and number texts, which Meter::show paints.
 * Meter::show keeps its drawing in three cached groups, each keyed by the inputs its callback
 * uses, so an input missing from a key would leave stale shapes on screen. The y axis points down:
 * a louder level has a smaller y.
 */
#include <velmora-gui/meter.hpp>

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/shape_cache.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velmora_gui {

using quelm_gui::Color32;
using quelm_gui::Rect;
using quelm_gui::Vec2;

namespace {

// Layout in points from the allocated rectangle's top-left corner (x0, y0).
constexpr float k_width = 56.5f;
constexpr float k_extra_height = 50.0f;  // the rectangle is bar height + this
constexpr Vec2 k_label_anchor{36.0f, -2.0f};
constexpr float k_label_size = 10.0f;
constexpr float k_bar_top_dy = 26.0f;
constexpr float k_major_tick_x0 = 16.0f;
constexpr float k_minor_tick_x0 = 18.0f;
constexpr float k_tick_x1 = 20.0f;
constexpr float k_scale_number_x = 15.0f;  // right edge of the scale numbers
constexpr float k_scale_number_size = 8.0f;
constexpr float k_minor_tick_fade = 0.4f;
constexpr float k_spine_x = 20.0f;
constexpr float k_left_bar_x = 21.5f;
constexpr float k_right_bar_x = 38.5f;
constexpr float k_channel_label_dy = 14.0f;  // below the bar bottom
constexpr float k_left_channel_x = 27.5f;
constexpr float k_right_channel_x = 44.5f;
constexpr float k_channel_label_size = 9.0f;

// Layout of one bar, from its left edge x.
constexpr float k_number_dx = 6.0f;
constexpr float k_upper_number_dy = -14.0f;  // from the bar top
constexpr float k_lower_number_dy = 2.0f;    // from the bar bottom
constexpr float k_number_size = 9.0f;
constexpr float k_well_x0 = -1.0f;
constexpr float k_well_x1 = 13.0f;
constexpr float k_well_rounding = 1.0f;
constexpr float k_column_x0 = 3.0f;
constexpr float k_column_x1 = 9.0f;
constexpr float k_left_edge_dx = 0.75f;
constexpr float k_right_edge_dx = 11.25f;
constexpr float k_edge_width = 1.5f;
constexpr float k_outer_hold_x1 = 12.0f;
constexpr float k_hold_thickness = 1.5f;

// The scale: -60..0 dB, zones above -12 and -6 dB.
constexpr float k_floor_db = -60.0f;
// About -80 dB. Readings above it but under -60 dB are clamped to the floor by meter_db, so they
// count as a value yet fill nothing.
constexpr float k_no_value_level = 0.0001f;
// The zone tops match what level_y gives: (-12 + 60) / 60 = 0.8 and (-6 + 60) / 60 = 0.9. Change
// them together with the dB limits, or fills and hold colours will disagree.
constexpr float k_low_zone_top = 0.8f;   // of the bar height, -12 dB
constexpr float k_high_zone_top = 0.9f;  // -6 dB
// Anything at or below this rounds to -60 and counts as no number: the text shows the floor and no
// hold is drawn.
constexpr float k_number_floor = -59.5f;
constexpr float k_high_db = -6.0f;
constexpr float k_middle_db = -12.0f;
constexpr double k_repaint = 0.033;
// A meter's shape caches, kept together under one id (one look-up a frame).
struct MeterShapes {
    quelm_gui::ShapeCache caption;
    quelm_gui::ShapeCache frame;  // scale, spine, wells, guides, channel labels
    quelm_gui::ShapeCache levels;
};
const quelm_gui::Id k_shapes_salt = quelm_gui::Id::from_text("velmora:meter:shapes");

constexpr Color32 k_inner_low = Color32::from_rgb(0, 160, 255);
constexpr Color32 k_outer_low = Color32::from_rgb(128, 208, 255);
constexpr Color32 k_middle = Color32::from_rgb(255, 173, 0);
constexpr Color32 k_high = Color32::from_rgb(255, 91, 0);
constexpr Color32 k_dark = Color32::from_gray(26);

// Each limit belongs to the zone above it: exactly -6 dB is k_high and exactly -12 dB is k_middle.
Color32 zone_colour(float db, Color32 low) {
    if (db >= k_high_db) return k_high;
    if (db >= k_middle_db) return k_middle;
    return low;
}

// Scales alpha along with the colour channels. f must lie in 0..1 so that the result fits a byte;
// at 0.4 a channel of 255 becomes 102.
Color32 faded(Color32 c, float f) {
    const auto m = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * f));
    };
    return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

bool has_number(std::optional<float> db) {
    return db && *db > k_number_floor;
}

// The zone fills of a column from level y down to the bottom.
void meter_zones(std::vector<MeterFill>& out, float x, float w, float y, float bottom, float low,
                 float high, Color32 low_colour) {
    // For a bar from 26 to 126, low is 46 and high is 36. A level of -3 dB gives y = 31, so the
    // fills are 46..126, 36..46 and 31..36; a level of -30 dB gives y = 76 and only the first
    // fill, 76..126.
    const float low_top = std::max(y, low);
    if (low_top < bottom) out.push_back({Rect{{x, low_top}, {x + w, bottom}}, low_colour});
    if (y < low) out.push_back({Rect{{x, std::max(y, high)}, {x + w, low}}, k_middle});
    if (y < high) out.push_back({Rect{{x, y}, {x + w, high}}, k_high});
}

// The scale's numbers, -60 to 0 in steps of 6.
std::string_view scale_label(int db) {
    static constexpr std::string_view k_labels[] = {"-60", "-54", "-48", "-42", "-36", "-30",
                                                    "-24", "-18", "-12", "-6",  "0"};
    // db must be a multiple of 6 from -60 to 0, which the tick loop ensures: -60 gives index 0,
    // -12 gives 8 and 0 gives 10.
    return k_labels[(db + 60) / 6];
}

MeterReadings read_bar(const quelm_core::EditorContext& ctx, std::uint32_t outer_level,
                       std::uint32_t outer_hold, std::uint32_t inner_level,
                       std::uint32_t inner_hold) {
    // The order is outer level, outer hold, inner level, inner hold. The ids share one type, so
    // two swapped arguments would still compile.
    return {ctx.meter(outer_level), ctx.meter(outer_hold), ctx.meter(inner_level),
            ctx.meter(inner_hold)};
}

}  // namespace

std::optional<float> meter_db(float v) {
    // A non-finite reading is no reading: it draws nothing.
    if (!std::isfinite(v) || v <= k_no_value_level) return std::nullopt;
    // A reading of 1.0 is 0 dB and louder ones stay there, so a level cannot leave the bar. A
    // reading of 0.5 gives about -6.02 dB, which prints as -6 but still has the middle colour.
    return std::clamp(20.0f * std::log10(v), k_floor_db, 0.0f);
}

float level_y(std::optional<float> db, float bar_bottom, float bar_height) {
    // A missing reading sits at the floor, so y equals bar_bottom exactly and meter_bar_geometry
    // skips the fill. At -15 dB and height 100 the level stands 75 above the bottom.
    const float d = db.value_or(k_floor_db);
    return bar_bottom - bar_height * (d - k_floor_db) / -k_floor_db;
}

std::string meter_number_text(std::optional<float> db) {
    if (!has_number(db)) return "-60 ";
    // Integer conversion: a hold just below 0 dB reads "0", never "-0".
    return fmt::format("{} ", static_cast<int>(std::round(*db)));
}

MeterBarGeometry meter_bar_geometry(float x, float bar_top, float bar_bottom,
                                    const MeterReadings& m, bool enabled, Color32 label_colour) {
    const float h = bar_bottom - bar_top;
    const float low = bar_bottom - k_low_zone_top * h;
    const float high = bar_bottom - k_high_zone_top * h;
    const auto outer_db = meter_db(m.outer_level);
    const auto outer_hold_db = meter_db(m.outer_hold);
    const auto inner_db = meter_db(m.inner_level);
    const auto inner_hold_db = meter_db(m.inner_hold);

    MeterBarGeometry g;
    g.upper_text = meter_number_text(outer_hold_db);
    g.lower_text = meter_number_text(inner_hold_db);
    // has_number is tested before the dereference. A disabled meter or a hold at the floor takes
    // the label colour here, while fills and hold bars ignore enabled and keep their zone colours.
    g.upper_colour = enabled && has_number(outer_hold_db) ? zone_colour(*outer_hold_db, k_outer_low)
                                                          : label_colour;
    g.lower_colour = enabled && has_number(inner_hold_db) ? zone_colour(*inner_hold_db, k_inner_low)
                                                          : label_colour;

    const float yi = level_y(inner_db, bar_bottom, h);
    if (yi < bar_bottom) {
        meter_zones(g.inner_fill, x + k_column_x0, k_column_x1 - k_column_x0, yi, bar_bottom, low,
                    high, k_inner_low);
    }
    const float yo = level_y(outer_db, bar_bottom, h);
    if (yo < bar_bottom) {
        // The outer level is drawn twice, once over each guide, in the same zone steps as
        // meter_zones.
        for (const float ex : {x + k_left_edge_dx, x + k_right_edge_dx}) {
            g.outer_lines.push_back({{ex, bar_bottom}, {ex, std::max(yo, low)}, k_outer_low});
            if (yo < low) g.outer_lines.push_back({{ex, low}, {ex, std::max(yo, high)}, k_middle});
            if (yo < high) g.outer_lines.push_back({{ex, high}, {ex, yo}, k_high});
        }
    }
    // The lower edge marks the level. Both edges are clamped so that near 0 dB the bar stays 1.5
    // thick and below bar_top: with the top at 26 and y at 26.5 it runs from 26 to 27.5. db must
    // hold a value, which the has_number tests before both calls ensure.
    const auto hold_bar = [&](std::optional<float> db, float x0, float x1, Color32 low_colour) {
        const float y = level_y(db, bar_bottom, h);
        return MeterFill{Rect{{x0, std::max(y - k_hold_thickness, bar_top)},
                              {x1, std::max(y, bar_top + k_hold_thickness)}},
                         zone_colour(*db, low_colour)};
    };
    if (has_number(outer_hold_db)) {
        g.outer_hold = hold_bar(outer_hold_db, x, x + k_outer_hold_x1, k_outer_low);
    }
    if (has_number(inner_hold_db)) {
        g.inner_hold = hold_bar(inner_hold_db, x + k_column_x0, x + k_column_x1, k_inner_low);
    }
    return g;
}

quelm_gui::Response Meter::show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                const MeterIds& ids, float bar_height, std::string_view label,
                                std::string_view left_label, std::string_view right_label) {
    // Requested before the visibility check, so a meter outside the visible area asks for a
    // repaint too.
    ui.ctx().request_repaint_after(k_repaint);
    // A zero, negative, infinite or NaN height becomes 0; the rectangle then keeps its 50 points
    // and no level fill is drawn.
    const float h = std::isfinite(bar_height) && bar_height > 0.0f ? bar_height : 0.0f;
    const auto r = ui.allocate_response({k_width, h + k_extra_height}, quelm_gui::Sense::hover);
    if (!ui.is_rect_visible(r.rect)) return r;
    const quelm_gui::Painter p = ui.painter().with_clip_rect(r.rect);
    const auto& visuals = ui.visuals();
    const Color32 label_colour = ui.enabled() && visuals.override_text_color
                                     ? *visuals.override_text_color
                                     : visuals.widgets.noninteractive.fg_stroke.color;
    const Vec2 o = r.rect.min;
    using quelm_gui::Align2;
    using quelm_gui::FontFamily;
    using quelm_gui::FontId;
    auto& gui = ui.ctx();
    // Keyed by the meter's place in its region's layout, as its response.
    auto& shapes = gui.temp_or_insert(r.id.with(k_shapes_salt.value), MeterShapes{});
    const float top = o.y + k_bar_top_dy;
    const float bottom = top + h;
    const bool enabled = ui.enabled();
    const float left_x = o.x + k_left_bar_x;
    const float right_x = o.x + k_right_bar_x;

    // The caption stands 2 points above the meter's own rectangle, so it is
    // clipped by the region only.
    quelm_gui::CacheKey caption_key;
    caption_key.add(o).add(label).add(label_colour);
    ui.painter().cached(shapes.caption, caption_key.value(), [&](const quelm_gui::Painter& cp) {
        cp.text(o + k_label_anchor, Align2::center_top(), label,
                FontId{k_label_size, FontFamily::proportional()}, label_colour);
    });

    // What does not move with the levels: the scale, the spine, the wells
    // and guides of both bars and the channel labels, tessellated again only
    // when the meter moves or its texts or colours change. Nothing of it
    // overlaps the numbers, fills and holds drawn after it.
    quelm_gui::CacheKey frame_key;
    // r.rect and h fix every position the callback uses. enabled is left out because it reaches
    // the callback only through label_colour.
    frame_key.add(r.rect).add(h).add(label_colour).add(left_label).add(right_label);
    p.cached(shapes.frame, frame_key.value(), [&](const quelm_gui::Painter& fp) {
        const Color32 minor_colour = faded(label_colour, k_minor_tick_fade);
        const FontId scale_font{k_scale_number_size, FontFamily::proportional()};
        // One tick per dB, longer and numbered at every sixth. The position formula is that of
        // level_y, so ticks line up with the fills: i = -12 lands at 0.8 of the height.
        for (int i = -60; i <= 0; ++i) {
            const float y = bottom - h * static_cast<float>(i + 60) / 60.0f;
            if (i % 6 == 0) {
                fp.line_segment({o.x + k_major_tick_x0, y}, {o.x + k_tick_x1, y},
                                {1.0f, label_colour});
                fp.text({o.x + k_scale_number_x, y}, Align2::right_center(), scale_label(i),
                        scale_font, label_colour);
            } else {
                fp.line_segment({o.x + k_minor_tick_x0, y}, {o.x + k_tick_x1, y},
                                {0.5f, minor_colour});
            }
        }
        fp.line_segment({o.x + k_spine_x, top}, {o.x + k_spine_x, bottom}, {1.0f, k_dark});
        for (const float x : {left_x, right_x}) {
            fp.rect_filled(Rect{{x + k_well_x0, top}, {x + k_well_x1, bottom}}, k_well_rounding,
                           k_dark);
            fp.rect_filled(Rect{{x + k_column_x0, top}, {x + k_column_x1, bottom}}, 0.0f, k_dark);
            for (const float ex : {x + k_left_edge_dx, x + k_right_edge_dx}) {
                fp.line_segment({ex, top}, {ex, bottom}, {k_edge_width, k_dark});
            }
        }
        const FontId channel_font{k_channel_label_size, FontFamily::proportional()};
        fp.text({o.x + k_left_channel_x, bottom + k_channel_label_dy}, Align2::center_top(),
                left_label, channel_font, label_colour);
        fp.text({o.x + k_right_channel_x, bottom + k_channel_label_dy}, Align2::center_top(),
                right_label, channel_font, label_colour);
    });

    // The levels: kept too while they hold still (a silent or stopped
    // input), drawn anew when any of the eight readings moves.
    const MeterReadings left =
        read_bar(ctx, ids.outer_level_l, ids.outer_hold_l, ids.inner_level_l, ids.inner_hold_l);
    const MeterReadings right =
        read_bar(ctx, ids.outer_level_r, ids.outer_hold_r, ids.inner_level_r, ids.inner_hold_r);
    // The readings are taken once, before the key, and the callback draws from the same copies, so
    // the cached shapes match their key. enabled is added because the number colours depend on it
    // even when label_colour stays the same.
    quelm_gui::CacheKey level_key;
    level_key.add(r.rect).add(h).add(label_colour).add(enabled);
    for (const MeterReadings* m : {&left, &right}) {
        level_key.add(m->outer_level).add(m->outer_hold).add(m->inner_level).add(m->inner_hold);
    }
    p.cached(shapes.levels, level_key.value(), [&](const quelm_gui::Painter& lp) {
        const FontId number_font{k_number_size, FontFamily::proportional()};
        const auto bar = [&](float x, const MeterReadings& m) {
            const MeterBarGeometry g = meter_bar_geometry(x, top, bottom, m, enabled, label_colour);
            lp.text({x + k_number_dx, top + k_upper_number_dy}, Align2::center_top(), g.upper_text,
                    number_font, g.upper_colour);
            for (const auto& f : g.inner_fill) lp.rect_filled(f.rect, 0.0f, f.colour);
            for (const auto& l : g.outer_lines) {
                lp.line_segment(l.a, l.b, {k_edge_width, l.colour});
            }
            // Holds go over the fills and lines. The inner one comes last, so it stays visible
            // across the middle when both stand at the same level.
            if (g.outer_hold) {
                lp.rect_filled(g.outer_hold->rect, 0.0f, g.outer_hold->colour);
            }
            if (g.inner_hold) {
                lp.rect_filled(g.inner_hold->rect, 0.0f, g.inner_hold->colour);
            }
            lp.text({x + k_number_dx, bottom + k_lower_number_dy}, Align2::center_top(),
                    g.lower_text, number_font, g.lower_colour);
        };
        bar(left_x, left);
        bar(right_x, right);
    });
    return r;
}

}  // namespace velmora_gui
