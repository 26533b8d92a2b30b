/*
 * Lays out and draws the wet feedback delay controls for both sides: a row of two time knobs, then
 * rows for source, amount, pitch and sync, and a last row while at least one side is synced. Each
 * frame first reads both sides into a SideState, and the helpers draw from that snapshot. The sync
 * mode in it steers the rest: it picks the parameter the time knob edits, the list in the last row
 * and that row's label. Edits go out through the editor context and show when a later frame reads
 * the parameters again.
 */
#include "gui/feedback_delay_section.hpp"

#include "gui/edit_gesture.hpp"
#include "gui/feedback_delay_times.hpp"
#include "gui/section_rows.hpp"

#include <gyrastel/engine_meters.hpp>
#include <quelm-params/saturating_round.hpp>
#include <velmora-dsp/tempo_division.hpp>
#include <velmora-gui/knob.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace gyrastel {

namespace {

using L = FeedbackDelayLayout;

// Half-width of the match around a sync value. The values lie 0.5 apart, so at most one entry
// matches: 0.6 selects the middle entry, while 0.3 is 0.2 away from it and selects none.
constexpr float k_sync_tolerance = 0.15f;
// Only absorbs the rounding of i / last in float; a value between two steps leaves the list
// without a selected entry.
constexpr float k_list_tolerance = 0.0001f;
constexpr float k_free_text_size = 10.0f;
constexpr std::array<double, 3> k_sync_mode_values{0.0, 0.5, 1.0};
// Indexed like the mode values above. The switch is on for the host entry alone; free and pitch
// both turn it off.
constexpr std::array<double, 3> k_sync_switch_values{0.0, 1.0, 0.0};
// The right side's meter id is the left's plus one, so the two must stay neighbours in the
// engine's list. Indexed by side_index.
constexpr std::array<std::uint32_t, 2> k_live_time_meter{meters::k_feedback_ms_l,
                                                         meters::k_feedback_ms_l + 1};

constexpr std::string_view k_title = "WET FEEDBACK DELAY";
constexpr std::string_view k_source_tip =
    "Feedback delay operating mode & modulation source (Right-click controls to toggle Stereo "
    "Link)";
constexpr std::string_view k_amount_tip =
    "Auto modulation amount: -100% reduces delay time, +100% increases delay time";
constexpr std::string_view k_pitch_tip =
    "Pitch glide slew intensity: 0% = instant snap, 100% = full analog tape glide";
constexpr std::string_view k_sync_tip =
    "Delay sync mode: Free running ms, host tempo-sync, or musical pitch notes";
constexpr std::string_view k_bottom_tip =
    "Stepped division or musical pitch note tuning for delay time";

// What one side shows this frame, read at its start.
struct SideState {
    // Not owned; points at the side's parameters and is used within the frame only.
    const SideParams* p;
    ModMode mode;
    SyncMode sync;
    // Kept beside the decoded mode because the sync drop-down marks its entry by distance from the
    // raw value.
    double sync_normalized;
    double division_normalized;
    double pitch_normalized;
};

SideState read_side(const PanelContext& ctx, Side s) {
    const SideParams& p = ctx.side(s);
    const auto n = [&](std::uint32_t id) { return ctx.editor.normalized(id); };
    // Read once, so the decoded mode and the raw value in the result come from the same reading.
    const double sync = n(p.feedback_delay_sync_mode.info().id);
    return {&p,
            mod_mode_from_normalized(n(p.feedback_delay_mode.info().id)),
            sync_mode_from_normalized(sync),
            sync,
            n(p.feedback_delay_division.info().id),
            n(p.feedback_delay_pitch.info().id)};
}

// Entries i / last of a list of labels, built once.
template <std::size_t N>
const std::array<DropdownEntry, N>& list_entries(std::span<const std::string_view> labels) {
    // There is one table per N, not per list: labels is read on the first call only, so two lists
    // of equal length would both show the first one's labels. N must be at least 2, since the step
    // is 1 / (N - 1); with N = 5 the values are 0, 0.25, 0.5, 0.75 and 1.
    static const std::array<DropdownEntry, N> entries = [&] {
        std::array<DropdownEntry, N> e{};
        for (std::size_t i = 0; i < N; ++i) {
            e[i] = {labels[i], static_cast<double>(i) / static_cast<double>(N - 1)};
        }
        return e;
    }();
    return entries;
}

std::function<bool(std::size_t)> within_list(double normalized, std::size_t last) {
    // Narrowed to float so that both sides of the comparison have the same precision. The lambda
    // holds copies, as it outlives this call. With last = 4, a value of 0.5 selects entry 2.
    const auto current = static_cast<float>(normalized);
    return [current, last](std::size_t i) {
        return std::fabs(current - static_cast<float>(i) / static_cast<float>(last)) <
               k_list_tolerance;
    };
}

// One knob serves three parameters. Free mode edits the time in milliseconds and leaves text and
// marker empty; host and pitch modes edit the division or note instead, show the time computed
// from tempo or tuning, and convert the live meter reading to a marker with the same reference.
void delay_time_knob(quelm_gui::Ui& ui, const PanelContext& ctx, const SideState& s, Side side,
                     double tempo, double tuning) {
    const std::uint32_t meter = k_live_time_meter[side_index(side)];
    const double live = static_cast<double>(ctx.editor.meter(meter));
    std::uint32_t id = s.p->feedback_delay_time_ms.info().id;
    std::optional<double> text_ms;
    std::optional<float> marker;
    if (s.sync == SyncMode::Host) {
        id = s.p->feedback_delay_division.info().id;
        text_ms = host_time_ms(s.division_normalized, tempo);
        marker = host_marker(live, tempo);
    } else if (s.sync == SyncMode::Pitch) {
        id = s.p->feedback_delay_pitch.info().id;
        text_ms = pitch_time_ms(s.pitch_normalized, tuning);
        marker = pitch_marker(live, tuning);
    }
    // With the source off the knob is still drawn, but in a disabled scope.
    ui.enabled_scope(s.mode != ModMode::Off, [&](quelm_gui::Ui& scope) {
        velmora_gui::Knob::show(scope, ctx.editor, id, meter, text_ms, marker,
                                side == Side::Left ? "Time L" : "Time R", ctx.links);
    });
}

void sync_dropdown(quelm_gui::Ui& cell, const PanelContext& ctx, float width, const SideState& s,
                   std::string_view salt) {
    static constexpr std::array<DropdownEntry, 3> k_entries{
        {{k_feedback_delay_sync_mode_labels[0], 0.0},
         {k_feedback_delay_sync_mode_labels[1], 0.5},
         {k_feedback_delay_sync_mode_labels[2], 1.0}}};
    // This local and the two ids below are captured by reference in the spec's callbacks, so the
    // spec must not be kept after this function returns.
    const auto current = static_cast<float>(s.sync_normalized);
    const std::uint32_t mode_id = s.p->feedback_delay_sync_mode.info().id;
    const std::uint32_t switch_id = s.p->feedback_delay_sync.info().id;
    DropdownSpec spec;
    spec.salt = salt;
    spec.param_id = mode_id;
    // The enum value is the label index, so the order of SyncMode and of the labels must agree.
    spec.shown = k_feedback_delay_sync_mode_labels[static_cast<std::size_t>(s.sync)];
    spec.selected = [&](std::size_t i) {
        return std::fabs(current - static_cast<float>(k_sync_mode_values[i])) < k_sync_tolerance;
    };
    // The mode and the engine's sync switch, each its own gesture.
    spec.on_click = [&](std::size_t i) {
        // Both parameters are written on every click, which keeps them in step: the host entry
        // sends 0.5 and then 1.0, the pitch entry 1.0 and then 0.0.
        edit_once(ctx.editor, mode_id, k_sync_mode_values[i]);
        edit_once(ctx.editor, switch_id, k_sync_switch_values[i]);
    };
    section_dropdown(cell, ctx, width, k_entries, spec);
}

void division_or_pitch_cell(quelm_gui::Ui& cell, const PanelContext& ctx, float width,
                            const SideState& s, Side side) {
    const bool left = side == Side::Left;
    // A free-running side has nothing to step through, but its cell still exists when the other
    // side is synced, so it gets a placeholder.
    if (s.sync == SyncMode::Free) {
        const quelm_gui::Rect box = cell.max_rect();
        cell.painter().text(box.center(), quelm_gui::Align2::center_center(), "---",
                            {k_free_text_size, quelm_gui::FontFamily::proportional()},
                            ctx.theme.weak_text);
        return;
    }
    DropdownSpec spec;
    if (s.sync == SyncMode::Host) {
        const std::uint32_t id = s.p->feedback_delay_division.info().id;
        const std::string shown = ctx.editor.format(id);
        // Turns the normalized value back into a list index: with a last index of 20, 0.26 gives
        // 5.2 and so entry 5.
        const auto raw = quelm_params::round_saturate<std::uint32_t>(
            static_cast<double>(k_division_last) * s.division_normalized);
        spec.salt = left ? "fdbk_div_l_combo" : "fdbk_div_r_combo";
        spec.param_id = id;
        spec.shown = shown;
        // The range test must come first; its short circuit keeps an index past the end from
        // reaching the label table.
        spec.shown_strong = raw < velmora_dsp::k_tempo_division_count &&
                            is_common_division(velmora_dsp::k_tempo_division_labels[raw]);
        spec.selected = within_list(s.division_normalized, k_division_last);
        spec.strong = [](std::size_t i) {
            return is_common_division(velmora_dsp::k_tempo_division_labels[i]);
        };
        section_dropdown(
            cell, ctx, width,
            list_entries<velmora_dsp::k_tempo_division_count>(velmora_dsp::k_tempo_division_labels),
            spec);
        return;
    }
    // Neither free nor host, so the side is in pitch mode and lists notes.
    const std::uint32_t id = s.p->feedback_delay_pitch.info().id;
    const std::string shown = ctx.editor.format(id);
    spec.salt = left ? "fdbk_pitch_l_combo" : "fdbk_pitch_r_combo";
    spec.param_id = id;
    spec.shown = shown;
    spec.selected = within_list(s.pitch_normalized, k_note_last);
    section_dropdown(cell, ctx, width, list_entries<k_note_count_from_c8>(note_labels_from_c8()),
                     spec);
}

// Both sides share one label, so pitch wins over host: left on host and right on pitch reads
// "Pitch Note", even though the left cell lists divisions.
std::string_view bottom_label(const SideState& l, const SideState& r) {
    if (l.sync == SyncMode::Pitch || r.sync == SyncMode::Pitch) return "Pitch Note";
    if (l.sync == SyncMode::Host || r.sync == SyncMode::Host) return "Div";
    return "Step Value";
}

}  // namespace

// Computes the row tops without drawing. Each top is the previous one plus that row's height, the
// item gap and the extra space, so a changed row or space in feedback_delay_section must be
// changed here too. bottom_top is filled in even when both sides are free and that row is absent.
FeedbackDelayLayout feedback_delay_layout(float top) noexcept {
    const float gap = k_section_item_spacing;
    const float row = k_section_cell_height;
    FeedbackDelayLayout l{};
    l.knob_top = top + L::k_title_height + gap + L::k_after_title;
    l.source_top = l.knob_top + L::k_knob_row_height + gap + L::k_after_knobs;
    l.amount_top = l.source_top + row + gap + L::k_after_source;
    l.pitch_top = l.amount_top + row + gap + L::k_after_amount;
    l.sync_top = l.pitch_top + row + gap + L::k_after_pitch;
    l.bottom_top = l.sync_top + row + gap + L::k_before_bottom;
    return l;
}

void feedback_delay_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx) {
    (void)rect;
    // Both sides are read before anything is drawn, so a click on the sync drop-down cannot change
    // the set of rows halfway through the frame.
    const SideState left = read_side(ctx, Side::Left);
    const SideState right = read_side(ctx, Side::Right);
    // Host-synced times follow the transport's tempo, as the engine's do.
    const double tempo = ctx.editor.transport().tempo;
    const double tuning = ctx.editor.plain(ctx.params.master_tuning_hz.info().id);

    SectionLayout s(ui, ctx);
    const float side = s.widths().side;
    s.title(k_title);
    s.space(L::k_after_title);

    {
        quelm_gui::Ui row = s.row(L::k_knob_row_height);
        // The gap below is 0 when the row is narrower than two knobs. As an example of the
        // snapping, 100.02 points left over become 3201 / 32 = 100.03125.
        const quelm_gui::Rect r = row.max_rect();
        // The right knob ends at the right edge; the space between snaps to
        // 1/32 point as the layout places items.
        const float gap =
            std::round(std::max(r.width() - 2.0f * L::k_knob_width, 0.0f) * 32.0f) / 32.0f;
        // The salt gives each knob cell its own id under the row's, so the two must differ.
        const auto knob_cell = [&](float x, std::uint64_t salt) {
            return row.child_ui(quelm_gui::Rect::from_min_size(
                                    {x, r.min.y}, {L::k_knob_width, L::k_knob_row_height}),
                                row.id().with(salt));
        };
        quelm_gui::Ui lk = knob_cell(r.min.x, 1);
        delay_time_knob(lk, ctx, left, Side::Left, tempo, tuning);
        quelm_gui::Ui rk = knob_cell(r.min.x + L::k_knob_width + gap, 2);
        delay_time_knob(rk, ctx, right, Side::Right, tempo, tuning);
    }
    s.space(L::k_after_knobs);

    // Reads the parameter at the moment the cell is drawn, not from the snapshot.
    const auto n = [&](const auto& param) { return ctx.editor.normalized(param.info().id); };
    s.three_cells(
        "Source", k_source_tip,
        [&](quelm_gui::Ui& c) {
            mod_mode_dropdown(c, ctx, side, "fdbk_mode_l_combo",
                              left.p->feedback_delay_mode.info().id,
                              n(left.p->feedback_delay_mode));
        },
        [&](quelm_gui::Ui& c) {
            mod_mode_dropdown(c, ctx, side, "fdbk_mode_r_combo",
                              right.p->feedback_delay_mode.info().id,
                              n(right.p->feedback_delay_mode));
        });
    s.space(L::k_after_source);
    s.three_cells(
        "Amount", k_amount_tip,
        [&](quelm_gui::Ui& c) {
            // Signed range: the middle of the slider, 0, is no modulation, and the sign picks
            // shorter or longer times.
            section_slider(c, ctx, side, left.p->feedback_auto_mod_pct.info().id, -100.0f, 100.0f);
        },
        [&](quelm_gui::Ui& c) {
            section_slider(c, ctx, side, right.p->feedback_auto_mod_pct.info().id, -100.0f, 100.0f);
        });
    s.space(L::k_after_amount);
    s.three_cells(
        "Pitch", k_pitch_tip,
        [&](quelm_gui::Ui& c) {
            section_slider(c, ctx, side, left.p->feedback_pitch_amount.info().id, 0.0f, 100.0f);
        },
        [&](quelm_gui::Ui& c) {
            section_slider(c, ctx, side, right.p->feedback_pitch_amount.info().id, 0.0f, 100.0f);
        });
    s.space(L::k_after_pitch);
    s.three_cells(
        "Sync", k_sync_tip,
        [&](quelm_gui::Ui& c) { sync_dropdown(c, ctx, side, left, "fdbk_sync_mode_l_combo"); },
        [&](quelm_gui::Ui& c) { sync_dropdown(c, ctx, side, right, "fdbk_sync_mode_r_combo"); });

    // One synced side is enough to show the row for both. With left free and right on host, the
    // label is "Div", the left cell shows "---" and the right one lists divisions.
    if (left.sync != SyncMode::Free || right.sync != SyncMode::Free) {
        s.space(L::k_before_bottom);
        s.three_cells(
            bottom_label(left, right), k_bottom_tip,
            [&](quelm_gui::Ui& c) { division_or_pitch_cell(c, ctx, side, left, Side::Left); },
            [&](quelm_gui::Ui& c) { division_or_pitch_cell(c, ctx, side, right, Side::Right); });
    }
    s.finish();
}

}  // namespace gyrastel
