/*
 * Lays out the header row: title and zoom field from the left, then a right-aligned group of
 * drop-downs, the tuning field and the button that shows or hides the meters. Parameter changes go
 * through the editor as edit gestures, while zoom and view are written to the shared header state
 * and stored beside the parameters. Zoom and view changes both end in a window resize request
 * computed from that state, so the state has to be updated first. The group's width is known only
 * after it is drawn, so it is kept in temporary memory to place the group on the next frame.
 */
#include "gui/header_bar.hpp"

#include "gui/edit_gesture.hpp"
#include "gui/editor_ui.hpp"
#include "gui/row_layout.hpp"
#include "gui/size_rules.hpp"

#include <quelm-gui/gui_context.hpp>
#include <velmora-dsp/parse_leading_number.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace gyrastel {

namespace {

constexpr float k_lead_space = 8.0f;
constexpr float k_after_title = 14.0f;
constexpr float k_label_gap = 3.0f;
constexpr float k_group_gap = 14.0f;
constexpr float k_trailing_space = 6.0f;
constexpr float k_right_margin = 10.0f;
constexpr float k_default_group_width = 820.0f;
constexpr float k_zoom_field_width = 46.0f;
constexpr float k_zoom_field_height = 18.0f;
constexpr double k_zoom_drag_speed = 0.5;
constexpr double k_tuning_drag_speed = 0.1;
constexpr double k_tuning_min = 400.0;
constexpr double k_tuning_max = 480.0;
// Far smaller than the gap between neighbouring entries, which is 1/6 in the longest lists here,
// so at most one entry can match, while small rounding differences in a stored value are still
// accepted.
constexpr double k_selected_tolerance = 0.0001;
constexpr float k_coupling_width = 48.0f;
constexpr float k_lookahead_width = 62.0f;
constexpr float k_pitch_track_width = 44.0f;
constexpr float k_oversampling_width = 58.0f;
constexpr float k_quality_width = 68.0f;
constexpr std::string_view k_tuning_sizing_text = "A=488.88Hz";
constexpr std::string_view k_zoom_tip = "Drag or click to type UI zoom size (50% to 200%)";

const quelm_gui::Id k_group_width_id = quelm_gui::Id::from_text("gyrastel:header_group_width");

quelm_gui::FontId header_font(const EditorTheme& t) {
    return {t.header_text_size, quelm_gui::FontFamily::proportional()};
}

std::uint32_t clamp_percent(double v) {
    // Rounds before clamping, so 49.6 becomes 50, and a negative value saturates to 0 and is then
    // raised to the minimum.
    return std::clamp(quelm_params::round_saturate<std::uint32_t>(v), k_zoom_min_percent,
                      k_zoom_max_percent);
}

// A header label with its tooltip; answers its response (click sense when
// asked).
quelm_gui::Response header_label(RowLayout& row, quelm_gui::Ui& ui, std::string_view text,
                                 std::string_view tip, const PanelContext& ctx,
                                 bool clickable = false) {
    const quelm_gui::FontId font = header_font(ctx.theme);
    const quelm_gui::Vec2 size = ui.painter().text_size(text, font);
    quelm_gui::Ui cell = row.item(size);
    quelm_gui::Response r = cell.label_styled(text, font, ctx.theme.header_text);
    if (clickable) {
        // The label is drawn first and then made clickable over the rectangle it took. The text is
        // mixed into the id to tell it from other widgets in the cell.
        r = cell.interact(r.rect, cell.id().with(text), quelm_gui::Sense::click);
    }
    cell.tooltip(r, tip);
    return r;
}

// One choice of a drop-down: the text in its list and the normalized value a click on it writes.
struct Entry {
    std::string_view label;
    double normalized;
};

// A drop-down of `entries`; a click on one is one edit gesture.
quelm_gui::Rect header_dropdown(RowLayout& row, quelm_gui::Ui& ui, std::string_view salt,
                                float width, std::string_view shown, std::string_view tip,
                                std::uint32_t id, std::span<const Entry> entries, int selected,
                                const PanelContext& ctx) {
    quelm_gui::Ui cell = row.item({width, ui.spacing().interact_height});
    const quelm_gui::ComboText text{header_font(ctx.theme), ctx.theme.header_text};
    const quelm_gui::Response r = cell.combo_box(
        quelm_gui::Id::from_text(salt), width, shown,
        [&](quelm_gui::Ui& list) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // A `selected` of -1 matches no index, so the list then opens with nothing
                // highlighted. Clicking the entry already selected still writes its value.
                if (list.selectable(static_cast<int>(i) == selected, entries[i].label).clicked) {
                    edit_once(ctx.editor, id, entries[i].normalized);
                }
            }
        },
        &text);
    cell.tooltip(r, tip);
    // The closed field's cell, not the open list, which is what the layout records.
    return cell.max_rect();
}

// The entry within the tolerance of `current`, or -1.
int selected_entry(std::span<const Entry> entries, double current) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A NaN fails this comparison for every entry and ends in -1.
        if (std::fabs(current - entries[i].normalized) < k_selected_tolerance) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Entries spread evenly over 0..1 (entry i of n at i / (n - 1)), as an
// enum parameter's variants are.
template <std::size_t N>
constexpr std::array<Entry, N> even_entries(const std::array<std::string_view, N>& labels) {
    // N must be at least 2, because the step is 1 / (N - 1).
    std::array<Entry, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        // With seven labels the step is 1/6, so "2 ms" at index 3 stands for 0.5 and "20 ms" at
        // index 6 for 1.0.
        out[i] = {labels[i], static_cast<double>(i) / static_cast<double>(N - 1)};
    }
    return out;
}

// The order of the labels is the order of the parameter's steps. Inserting or moving one shifts
// the value that every evenly spaced neighbour writes, so these tables must change together with
// the parameter.
constexpr auto k_coupling_entries = even_entries<2>({"AC", "DC"});
constexpr auto k_lookahead_entries =
    even_entries<7>({"Off", "0.5 ms", "1 ms", "2 ms", "5 ms", "10 ms", "20 ms"});
constexpr auto k_pitch_track_entries = even_entries<2>({"Off", "On"});
constexpr auto k_oversampling_entries =
    even_entries<7>({"Off", "2x", "4x", "8x", "16x", "32x", "64x"});
constexpr auto k_quality_entries = even_entries<3>({"Economy", "Standard", "Ultra"});

// One of the header's drop-downs. A two-state one (off/on) shows and
// selects the entry on its parameter's side of 0.5; the others show the
// parameter's text and select the entry within the tolerance of its value.
struct HeaderDropdown {
    std::string_view salt;
    float width;
    std::string_view tip;
    // A view only: the entries must outlive the drop-down, as the namespace-level tables above do.
    std::span<const Entry> entries;
    bool two_state;
};

constexpr HeaderDropdown k_coupling_dropdown{
    "header_coupling_dropdown", k_coupling_width,
    "DC Coupling: AC engages 1.6 Hz DC blocking filters; DC allows direct DC pass-through",
    k_coupling_entries, true};
constexpr HeaderDropdown k_lookahead_dropdown{
    "header_lookahead_dropdown", k_lookahead_width,
    "Main audio lookahead: delays VCA & dry path to catch fast peaks early (PDC enabled)",
    k_lookahead_entries, false};
constexpr HeaderDropdown k_pitch_track_dropdown{
    "header_pitch_track_dropdown", k_pitch_track_width,
    "Filter pitch tracking: Off (continuous Hz) / On (discrete half-note steps & MIDI tracking)",
    k_pitch_track_entries, true};
constexpr HeaderDropdown k_oversampling_dropdown{
    "header_oversampling_dropdown", k_oversampling_width, "Internal oversampling processing rate",
    k_oversampling_entries, false};
constexpr HeaderDropdown k_quality_dropdown{
    "header_oversampling_quality_dropdown", k_quality_width,
    "Oversampling filter poles: Economy (6-pole, low CPU), Standard (8-pole), Ultra (10-pole "
    ">125dB)",
    k_quality_entries, false};

// The drop-down `d` of parameter `id`, whose normalized value read at the
// start of the frame is `current`.
quelm_gui::Rect header_dropdown(RowLayout& row, quelm_gui::Ui& ui, const HeaderDropdown& d,
                                std::uint32_t id, double current, const PanelContext& ctx) {
    if (d.two_state) {
        // Exactly 0.5 counts as off. The text shown comes from the table instead of the editor's
        // formatting, so it always agrees with the highlighted entry.
        const int on = current > 0.5 ? 1 : 0;
        return header_dropdown(row, ui, d.salt, d.width,
                               d.entries[static_cast<std::size_t>(on)].label, d.tip, id, d.entries,
                               on, ctx);
    }
    // A value between two entries still shows its own text but highlights none of them.
    return header_dropdown(row, ui, d.salt, d.width, ctx.editor.format(id), d.tip, id, d.entries,
                           selected_entry(d.entries, current), ctx);
}

// Rests the width-to-zoom rule while the host follows, then asks for the
// window size of the current zoom and view.
void request_view_resize(quelm_gui::GuiContext& gui, HeaderState& state, const PanelContext& ctx) {
    // Set before the resize is requested, so the rest period is already in place when the host
    // answers with a new window size.
    gui.insert_temp(state.resize_settle, k_resize_settle_frames);
    // Reads the scale and the view from `state`, so callers must store their change there before
    // calling. The width depends on the zoom alone; the height also depends on whether the meters
    // are shown.
    ctx.editor.request_resize(
        scaled_side(k_design_width, state.scale),
        scaled_side(state.meters_shown ? state.full_height : state.compact_height, state.scale));
}

}  // namespace

HeaderLayout header_bar(quelm_gui::Ui& ui, HeaderState& state, const PanelContext& ctx) {
    HeaderLayout layout;
    const quelm_gui::Rect area = ui.max_rect();
    const float row_h = area.height();
    // The row advances its own x with each item and space, so the order of the calls below is the
    // order on screen.
    RowLayout row(ui, area.min, row_h, ui.spacing().item_spacing_x);
    row.space(k_lead_space);
    {
        const quelm_gui::FontId title{ctx.theme.title_text_size,
                                      quelm_gui::FontFamily::proportional()};
        constexpr std::string_view k_title = "VELMORA  /  GYRASTEL";
        row.item(ui.painter().text_size(k_title, title))
            .label_styled(k_title, title, ctx.theme.header_text);
    }
    row.space(k_after_title);
    header_label(row, ui, "SIZE", k_zoom_tip, ctx);
    row.space(k_label_gap);
    {
        quelm_gui::Ui cell = row.item({k_zoom_field_width, k_zoom_field_height});
        layout.zoom_field = cell.max_rect();
        // The field edits a local double; the state keeps whole percents and is written only when
        // the value has changed.
        double value = state.zoom_percent;
        quelm_gui::DragValueOptions o;
        o.min = k_zoom_min_percent;
        o.max = k_zoom_max_percent;
        o.speed = k_zoom_drag_speed;
        o.width = k_zoom_field_width;
        o.text_size = ctx.theme.header_text_size;
        o.format = [](double v) {
            // Rounded for display because a drag at speed 0.5 passes through fractions of a
            // percent.
            return fmt::format("{}%", quelm_params::round_saturate<std::int32_t>(v));
        };
        o.parse = [](std::string_view t) { return velmora_dsp::parse_leading_number(t); };
        const quelm_gui::Response r =
            cell.drag_value(quelm_gui::Id::from_text("gyrastel:zoom_field"), value, o);
        cell.tooltip(r, k_zoom_tip);
        if (r.changed) {
            // The order matters: the factor is derived from the clamped percent, and the resize
            // request at the end reads that factor. Going from 100 to 150 percent stores 150,
            // applies the new zoom to the GUI and then asks for the matching window.
            state.zoom_percent = clamp_percent(value);
            state.scale = zoom_factor_of(state.zoom_percent);
            ctx.params.zoom_percent.store(state.zoom_percent, std::memory_order_relaxed);
            ui.ctx().set_zoom_factor(state.scale);
            request_view_resize(ui.ctx(), state, ctx);
        }
    }

    // Right-aligned, one frame late: placed by last frame's width.
    auto& gui = ui.ctx();
    const float* stored = gui.temp<float>(k_group_width_id);
    // The first frame has no stored width and uses 820 as an estimate. The value is copied here,
    // before the insert below writes to the same id.
    const float group_w = stored ? *stored : k_default_group_width;
    const float avail = area.max.x - row.x();
    // With 900 points left and a group of 820, 70 remain after the margin of 10. When the group
    // does not fit, the space is 0 and it starts right after the zoom field instead of moving back
    // over it.
    const float space = std::max(avail - group_w - k_right_margin, 0.0f);
    // Snapping to 1/32 of a point keeps tiny width differences from shifting the group: 100.02
    // becomes 100.03125.
    const float x = row.x() + std::round(space * 32.0f) / 32.0f;
    // Fills in the remaining rectangles of `layout` and returns the width just used. If the
    // group's width changes, its right edge is off for this one frame and corrected on the next.
    layout.group_width = header_dropdowns(ui, x, state, ctx, layout);
    gui.insert_temp(k_group_width_id, layout.group_width);
    return layout;
}

float header_dropdowns(quelm_gui::Ui& ui, float x, HeaderState& state, const PanelContext& ctx,
                       HeaderLayout& layout) {
    const quelm_gui::Rect area = ui.max_rect();
    const float row_h = ui.spacing().interact_height;
    // Centres the shorter row of controls in the header: with a header 30 high and controls 18
    // high it starts 6 below the top.
    RowLayout row(ui, {x, area.min.y + (area.height() - row_h) * 0.5f}, row_h,
                  ui.spacing().item_spacing_x);
    GyrastelParams& p = ctx.params;
    const auto& e = ctx.editor;
    const std::uint32_t coupling_id = p.dc_coupling.info().id;
    const std::uint32_t lookahead_id = p.lookahead.info().id;
    const std::uint32_t pitch_id = p.filter_pitch_track.info().id;
    const std::uint32_t tuning_id = p.master_tuning_hz.info().id;
    const std::uint32_t os_id = p.oversampling.info().id;
    const std::uint32_t quality_id = p.oversampling_quality.info().id;
    // Read once before any widget runs, so the label and the drop-down of a parameter work from
    // the same value during this frame.
    const double coupling = e.normalized(coupling_id);
    const double pitch = e.normalized(pitch_id);

    header_label(row, ui, "COUPLING", "AC/DC coupling switch: toggle 1.6 Hz DC blocking filters",
                 ctx);
    row.space(k_label_gap);
    layout.coupling = header_dropdown(row, ui, k_coupling_dropdown, coupling_id, coupling, ctx);
    row.space(k_group_gap);

    header_label(row, ui, "LOOKAHEAD",
                 "Discrete transient-catch lookahead with host delay compensation (PDC)", ctx);
    row.space(k_label_gap);
    layout.lookahead = header_dropdown(row, ui, k_lookahead_dropdown, lookahead_id,
                                       e.normalized(lookahead_id), ctx);
    row.space(k_group_gap);

    const quelm_gui::Response pitch_label = header_label(
        row, ui, "FILTER PITCH TRACK",
        "Enable discrete half-note note stepping on the filter knob and keyboard MIDI tracking",
        ctx, true);
    layout.pitch_track_label = pitch_label.rect;
    if (pitch_label.clicked) {
        // Uses the same side of 0.5 as the drop-down next to it, so a click always switches to the
        // entry not shown. The drop-down below still draws the old value in this frame.
        edit_once(e, pitch_id, pitch > 0.5 ? 0.0 : 1.0);
    }
    row.space(k_label_gap);
    layout.pitch_track = header_dropdown(row, ui, k_pitch_track_dropdown, pitch_id, pitch, ctx);
    row.space(k_label_gap);
    {
        // Measured from a fixed sample text and rounded up, so the field keeps its width while the
        // digits change and the controls after it stay in place.
        const float w =
            std::ceil(ui.painter().text_size(k_tuning_sizing_text, header_font(ctx.theme)).x +
                      2.0f * ui.spacing().button_padding_x + 4.0f);
        quelm_gui::Ui cell = row.item({w, ui.spacing().interact_height});
        layout.tuning = cell.max_rect();
        // Maps 0..1 linearly to 400..480 Hz, so 0.5 reads as 440 Hz.
        double v = k_tuning_min + (k_tuning_max - k_tuning_min) * e.normalized(tuning_id);
        quelm_gui::DragValueOptions o;
        o.min = k_tuning_min;
        o.max = k_tuning_max;
        o.speed = k_tuning_drag_speed;
        o.width = w;
        o.text_size = ctx.theme.header_text_size;
        o.format = [](double t) { return fmt::format("A={:.2f}Hz", t); };
        o.parse = [](std::string_view t) { return velmora_dsp::parse_leading_number(t); };
        const quelm_gui::Response r =
            cell.drag_value(quelm_gui::Id::from_text("gyrastel:tuning_field"), v, o);
        cell.tooltip(r, "Master reference tuning (default A=440 Hz)");
        if (r.changed) {
            // The way back from Hz to 0..1: 444 Hz gives 44 / 80 = 0.55. Clamping the value first
            // keeps an entry outside the range at its nearer end.
            const double t = std::clamp((std::clamp(v, k_tuning_min, k_tuning_max) - k_tuning_min) /
                                            (k_tuning_max - k_tuning_min),
                                        0.0, 1.0);
            edit_once(e, tuning_id, t);
        }
    }
    row.space(k_group_gap);

    header_label(row, ui, "OVERSAMPLING",
                 "Latency-free polyphase IIR oversampling (0 samples latency)", ctx);
    row.space(k_label_gap);
    layout.oversampling =
        header_dropdown(row, ui, k_oversampling_dropdown, os_id, e.normalized(os_id), ctx);
    row.space(k_label_gap);
    layout.quality =
        header_dropdown(row, ui, k_quality_dropdown, quality_id, e.normalized(quality_id), ctx);
    row.space(k_group_gap);
    {
        // Chosen before the click is handled, so the arrow turns on the next frame. The cell's
        // width follows this text, and with it the width of the whole group.
        const std::string_view text =
            state.meters_shown ? "v METERS & UTILITIES" : "^ METERS & UTILITIES";
        const quelm_gui::Vec2 ts = ui.painter().text_size(
            text, {ui.spacing().body_text_size, quelm_gui::FontFamily::proportional()});
        quelm_gui::Ui cell =
            row.item({ts.x + 2.0f * ui.spacing().button_padding_x, ui.spacing().interact_height});
        layout.meters_button = cell.max_rect();
        if (cell.button(text).clicked) {
            // Flipped before the resize request, which picks the full or compact height from it.
            state.meters_shown = !state.meters_shown;
            // The stored flag has the opposite sense: 1 means the meters are hidden.
            ctx.params.compact_view.store(state.meters_shown ? 0 : 1, std::memory_order_relaxed);
            request_view_resize(ui.ctx(), state, ctx);
        }
    }
    row.space(k_trailing_space);
    // Includes the trailing space and does not depend on `x`, so the width measured in one frame
    // is valid for placing the group in the next.
    return row.x() - x;
}

}  // namespace gyrastel
