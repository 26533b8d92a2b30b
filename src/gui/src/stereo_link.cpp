/*
 * Links left and right parameters in pairs, given as a table of LinkRow, and lights the controls
 * that belong together. TableStereoLink answers link queries and files each control's ring and
 * pointer state in the GuiContext's temporary store; StereoLinkRegistry::begin_frame clears it
 * before the controls run and paint_highlights reads it after them. sync_linked_params compares
 * current values with the LinkSyncState kept in the same store and edits the other side of a
 * linked row. Menu edits go through apply_link_toggle, which refreshes that state so the next sync
 * does not answer them again.
 */
#include <velmora-gui/stereo_link.hpp>

#include "widget_support.hpp"

#include <quelm-gui/gui_context.hpp>
#include <velmora-dsp/parse_leading_number.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velmora_gui {

using quelm_gui::GuiContext;
using quelm_gui::Id;
using quelm_gui::Ui;

namespace {

// Layout of the link menu and the slider (whose field is the facade's
// interactive height, 18 points).
constexpr float k_menu_min_width = 150.0f;
constexpr float k_menu_group_text_size = 10.0f;
constexpr double k_slider_speed = 0.5;  // display units per point
constexpr double k_repaint_for_highlight = 0.033;
// Differences of normalized values up to this count as "did not move".
constexpr float k_follow_tolerance = 1e-6f;

// The registry's four slots. The ids are typed by a struct each, so that no
// other value kept under the same text can collide.
struct HoveredId {
    std::uint32_t id;
};
struct PressedId {
    std::uint32_t id;
};
struct DraggedId {
    std::uint32_t id;
};
const Id k_entries_key = Id::from_text("velmora:link:entries");
const Id k_hovered_key = Id::from_text("velmora:link:hovered");
const Id k_pressed_key = Id::from_text("velmora:link:pressed");
const Id k_dragged_key = Id::from_text("velmora:link:dragged");

float normalized_f32(const quelm_core::EditorContext& ctx, std::uint32_t id) {
    return static_cast<float>(ctx.normalized(id));
}

std::size_t count_linked(std::span<const LinkRow> table, const quelm_core::EditorContext& ctx) {
    return static_cast<std::size_t>(std::count_if(
        table.begin(), table.end(), [&](const LinkRow& r) { return reads_on(ctx, r.link); }));
}

std::vector<std::uint32_t> linked_ids(std::span<const LinkRow> table,
                                      const quelm_core::EditorContext& ctx) {
    std::vector<std::uint32_t> on;
    for (const auto& r : table) {
        if (reads_on(ctx, r.link)) on.push_back(r.link);
    }
    return on;
}

// A mix of on and off rows: with four rows, one to three on. A table of fewer than two rows is
// never partial.
bool is_partial(std::size_t on, std::size_t rows) {
    return on >= 1 && on < rows;
}

// One state serves the whole GuiContext, so two tables synced in it would share it. When the row
// count changes, the per-row entries become unknown while initialized, last_mode and remembered
// stay; sync_linked_params takes an unknown entry as neither newly linked nor moved.
LinkSyncState& sync_state(GuiContext& gui, std::size_t rows) {
    auto& s = gui.temp_or_insert(k_link_memory_key, LinkSyncState{});
    if (s.last_left.size() != rows) {
        s.last_left.assign(rows, std::nullopt);
        s.last_right.assign(rows, std::nullopt);
        s.link_states.assign(rows, std::nullopt);
    }
    return s;
}

// Edit x to v: one gesture, normalized value widened from f32.
void edit_to(const quelm_core::EditorContext& ctx, std::uint32_t id, float v) {
    edit_gesture(ctx, id, static_cast<double>(v));
}

// Only a mixed pattern replaces the remembered one, so all-on or all-off rows left by the other
// modes do not erase what adjustable mode restores.
void remember_if_partial(LinkSyncState& s, std::span<const LinkRow> table,
                         const quelm_core::EditorContext& ctx) {
    auto on = linked_ids(table, ctx);
    if (is_partial(on.size(), table.size())) s.remembered = std::move(on);
}

}  // namespace

// Any of a row's three ids finds it, the link parameter's included, and the first match wins. The
// pointer leads into the caller's table and must not outlive it.
const LinkRow* find_link_row(std::span<const LinkRow> table, std::uint32_t id) {
    for (const auto& r : table) {
        if (r.left == id || r.right == id || r.link == id) return &r;
    }
    return nullptr;
}

// Exactly 0.5 is off, and so is NaN, since the comparison is then false.
bool reads_on(const quelm_core::EditorContext& ctx, std::uint32_t id) {
    return normalized_f32(ctx, id) > 0.5f;
}

// ---------------------------------------------------------------------------
// TableStereoLink

bool TableStereoLink::is_linked(const Ui&, const quelm_core::EditorContext& ctx,
                                std::uint32_t id) const {
    const LinkRow* row = find_link_row(table_, id);
    return row && reads_on(ctx, row->link);
}

std::optional<std::uint32_t> TableStereoLink::partner(const Ui&,
                                                      const quelm_core::EditorContext& ctx,
                                                      std::uint32_t id) const {
    const LinkRow* row = find_link_row(table_, id);
    if (!row || !reads_on(ctx, row->link)) return std::nullopt;
    if (id == row->left) return row->right;
    if (id == row->right) return row->left;
    return std::nullopt;
}

// Gives the answers of is_linked and partner with one table search. A linked row asked for by its
// link id yields {true, nullopt}, as that id has no other side.
std::pair<bool, std::optional<std::uint32_t>> TableStereoLink::link_state(
    const Ui&, const quelm_core::EditorContext& ctx, std::uint32_t id) const {
    const LinkRow* row = find_link_row(table_, id);
    if (!row || !reads_on(ctx, row->link)) return {false, std::nullopt};
    if (id == row->left) return {true, row->right};
    if (id == row->right) return {true, row->left};
    return {true, std::nullopt};
}

void TableStereoLink::link_menu(Ui& menu, const quelm_core::EditorContext& ctx,
                                std::uint32_t id) const {
    link_context_menu(table_, global_mode_id_, menu, ctx, id);
}

// Appends in call order, which is also the order of painting. Entries stay until begin_frame or
// paint_highlights empties the list.
void TableStereoLink::register_entry(GuiContext& gui, const LinkEntry& entry) const {
    gui.temp_or_insert(k_entries_key, std::vector<LinkEntry>{}).push_back(entry);
}

void TableStereoLink::set_hovered(Ui& ui, std::uint32_t id) const {
    ui.ctx().insert_temp(k_hovered_key, HoveredId{id});
}

void TableStereoLink::set_drag_widget(Ui& ui, std::uint32_t id) const {
    ui.ctx().insert_temp(k_pressed_key, PressedId{id});
}

void TableStereoLink::set_dragged(Ui& ui, std::uint32_t id) const {
    ui.ctx().insert_temp(k_dragged_key, DraggedId{id});
}

void TableStereoLink::clear_dragged(Ui& ui) const {
    ui.ctx().remove_temp<DraggedId>(k_dragged_key);
}

bool TableStereoLink::has_link_menu(std::uint32_t id) const {
    return find_link_row(table_, id) != nullptr;
}

// ---------------------------------------------------------------------------
// StereoLinkRegistry

void StereoLinkRegistry::begin_frame(Ui& ui) {
    auto& gui = ui.ctx();
    gui.remove_temp<std::vector<LinkEntry>>(k_entries_key);
    gui.remove_temp<HoveredId>(k_hovered_key);
    gui.remove_temp<PressedId>(k_pressed_key);
}

// Call after the controls, since it draws from what they filed. It takes the list out of the store
// first, so entries() is empty afterwards and a second call paints nothing.
void StereoLinkRegistry::paint_highlights(Ui& ui) {
    auto& gui = ui.ctx();
    std::vector<LinkEntry> entries;
    if (auto* list = gui.temp<std::vector<LinkEntry>>(k_entries_key)) {
        entries = std::move(*list);
        gui.remove_temp<std::vector<LinkEntry>>(k_entries_key);
    }
    std::optional<std::uint32_t> active;
    // With a button down, hover is ignored, so a drag passing over another control keeps the
    // highlight on its own pair. The pressed id serves when no drag is recorded.
    if (ui.input().any_down()) {
        active = dragged(gui);
        if (!active) active = pressed(gui);
    } else {
        active = hovered(gui);
    }
    if (!active) return;
    for (const auto& e : entries) {
        // With a linked pair 10 and 11 and 10 active, entry 10 matches by own_id and entry 11 by
        // partner_id, so both rings are drawn; unlinked, only that of 10 is.
        const bool lit =
            e.own_id == *active || (e.has_partner && e.linked && e.partner_id == *active);
        if (!lit) continue;
        gui.request_repaint_after(k_repaint_for_highlight);
        ui.slot_painter(e.slot).circle_stroke(e.centre, e.radius, e.ring);
    }
}

std::vector<LinkEntry> StereoLinkRegistry::entries(GuiContext& gui) {
    auto* list = gui.temp<std::vector<LinkEntry>>(k_entries_key);
    return list ? *list : std::vector<LinkEntry>{};
}

std::optional<std::uint32_t> StereoLinkRegistry::hovered(GuiContext& gui) {
    auto* v = gui.temp<HoveredId>(k_hovered_key);
    return v ? std::optional(v->id) : std::nullopt;
}

std::optional<std::uint32_t> StereoLinkRegistry::pressed(GuiContext& gui) {
    auto* v = gui.temp<PressedId>(k_pressed_key);
    return v ? std::optional(v->id) : std::nullopt;
}

std::optional<std::uint32_t> StereoLinkRegistry::dragged(GuiContext& gui) {
    auto* v = gui.temp<DraggedId>(k_dragged_key);
    return v ? std::optional(v->id) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Menu

void attach_link_menu(Ui& ui, const quelm_gui::Response& response,
                      const quelm_core::EditorContext& ctx, const StereoLink* link,
                      std::uint32_t id) {
    if (!link || !link->has_link_menu(id)) return;
    ui.context_menu(response, response.id.with("link_context_menu"),
                    [&](Ui& menu) { link->link_menu(menu, ctx, id); });
}

void link_context_menu(std::span<const LinkRow> table, std::uint32_t global_mode_id, Ui& ui,
                       const quelm_core::EditorContext& ctx, std::uint32_t id) {
    const LinkRow* row = find_link_row(table, id);
    if (!row) return;
    bool linked = reads_on(ctx, row->link);
    ui.set_min_width(k_menu_min_width);
    ui.label(row->name);
    ui.label_styled(
        fmt::format("Group: {}", row->group),
        quelm_gui::FontId{k_menu_group_text_size, quelm_gui::FontFamily::proportional()},
        ui.visuals().text_color());
    ui.separator();
    const bool before = linked;
    ui.checkbox(linked, linked ? "Linked (L <-> R)" : "Unlinked");
    if (linked != before) {
        // From the right control, the right value is the source; from the left one or the link
        // parameter, the left value is.
        apply_link_toggle(ui, table, global_mode_id, ctx, id, linked, id == row->right);
    }
}

// Switches one row and then sets the global mode to fit the whole table. When linking, from_right
// picks the side whose value survives; unlinking leaves both values as they are.
void apply_link_toggle(Ui& ui, std::span<const LinkRow> table, std::uint32_t global_mode_id,
                       const quelm_core::EditorContext& ctx, std::uint32_t id, bool linked,
                       bool from_right) {
    const LinkRow* row = find_link_row(table, id);
    if (!row) return;
    if (linked) {
        edit_to(ctx, row->link, 1.0f);
        const std::uint32_t source = from_right ? row->right : row->left;
        const std::uint32_t target = from_right ? row->left : row->right;
        edit_to(ctx, target, normalized_f32(ctx, source));
    } else {
        edit_to(ctx, row->link, 0.0f);
    }
    std::size_t n = 0;
    for (const auto& r : table) {
        // The toggled row counts by its requested state, not by reading its parameter back. With
        // three of four rows on, linking the last gives n = 4, so the mode becomes linked and the
        // global parameter 0.0; unlinking one then gives 3, adjustable and 0.5.
        const bool on = &r == row ? linked : reads_on(ctx, r.link);
        if (on) ++n;
    }
    LinkMode mode = LinkMode::adjustable;
    float global = 0.5f;
    if (n == table.size()) {
        mode = LinkMode::linked;
        global = 0.0f;
    } else if (n == 0) {
        mode = LinkMode::unlinked;
        global = 1.0f;
    }
    edit_to(ctx, global_mode_id, global);
    // Comes after the edits so that it records the state they lead to; otherwise the next sync
    // would take the toggle for an outside change.
    record_link_edit(ui, table, mode, ctx);
}

// ---------------------------------------------------------------------------
// Sync

void record_link_edit(Ui& ui, std::span<const LinkRow> table, LinkMode mode,
                      const quelm_core::EditorContext& ctx) {
    LinkSyncState& s = sync_state(ui.ctx(), table.size());
    if (!s.initialized) return;  // the first frame records everything anyway
    for (std::size_t i = 0; i < table.size(); ++i) {
        s.link_states[i] = reads_on(ctx, table[i].link);
        s.last_left[i] = normalized_f32(ctx, table[i].left);
        s.last_right[i] = normalized_f32(ctx, table[i].right);
    }
    if (mode == LinkMode::adjustable) remember_if_partial(s, table, ctx);
    // A following sync called with the same mode then skips its mode-change branch and the edits
    // in it.
    s.last_mode = mode;
}

void sync_linked_params(std::span<const LinkRow> table, LinkMode mode, Ui& ui,
                        const quelm_core::EditorContext& ctx) {
    const std::size_t rows = table.size();
    LinkSyncState& s = sync_state(ui.ctx(), rows);

    // The first call takes a snapshot and edits nothing, so linked rows with unequal values are
    // left as found.
    if (!s.initialized) {
        for (std::size_t i = 0; i < rows; ++i) {
            s.last_left[i] = normalized_f32(ctx, table[i].left);
            s.last_right[i] = normalized_f32(ctx, table[i].right);
            s.link_states[i] = reads_on(ctx, table[i].link);
        }
        remember_if_partial(s, table, ctx);
        s.last_mode = mode;
        s.initialized = true;
        return;
    }

    if (mode != s.last_mode) {
        // Must come before the switch, which overwrites the link flags this pattern is read from.
        if (s.last_mode == LinkMode::adjustable) remember_if_partial(s, table, ctx);
        switch (mode) {
            case LinkMode::linked:
                // Left wins on every row, even one already linked. Storing v for both sides keeps
                // the follow loop below from taking the copy for a movement.
                for (std::size_t i = 0; i < rows; ++i) {
                    edit_to(ctx, table[i].link, 1.0f);
                    const float v = normalized_f32(ctx, table[i].left);
                    edit_to(ctx, table[i].right, v);
                    s.last_left[i] = s.last_right[i] = v;
                    s.link_states[i] = true;
                }
                break;
            case LinkMode::unlinked:
                for (std::size_t i = 0; i < rows; ++i) {
                    edit_to(ctx, table[i].link, 0.0f);
                    s.link_states[i] = false;
                }
                break;
            case LinkMode::adjustable: {
                // Rows that already hold a partial pattern of their own (a
                // preset loaded in Adjustable mode, an explicit edit) keep
                // it; only an all-on or all-off pattern left by Linked or
                // Unlinked gives way to the remembered one.
                const std::size_t on = count_linked(table, ctx);
                if (is_partial(on, rows)) {
                    remember_if_partial(s, table, ctx);
                    for (std::size_t i = 0; i < rows; ++i) {
                        s.link_states[i] = reads_on(ctx, table[i].link);
                        s.last_left[i] = normalized_f32(ctx, table[i].left);
                        s.last_right[i] = normalized_f32(ctx, table[i].right);
                    }
                } else if (s.remembered) {
                    const auto& set = *s.remembered;
                    for (std::size_t i = 0; i < rows; ++i) {
                        // Membership goes by link id, not by row position. Since link_states is
                        // set here too, the loop for newly linked rows finds no off-to-on change,
                        // and restoring a link does not copy left to right.
                        const bool on_now =
                            std::find(set.begin(), set.end(), table[i].link) != set.end();
                        edit_to(ctx, table[i].link, on_now ? 1.0f : 0.0f);
                        s.link_states[i] = on_now;
                        s.last_left[i] = normalized_f32(ctx, table[i].left);
                        s.last_right[i] = normalized_f32(ctx, table[i].right);
                    }
                }
                break;
            }
        }
        s.last_mode = mode;
    }

    if (mode == LinkMode::adjustable) remember_if_partial(s, table, ctx);

    // A row that became linked takes its left value on the right.
    for (std::size_t i = 0; i < rows; ++i) {
        const bool on = reads_on(ctx, table[i].link);
        // Needs a known previous off: an entry that is still nullopt compares unequal to false, so
        // nothing is copied after a change of table size.
        if (on && s.link_states[i] == false) {
            const float v = normalized_f32(ctx, table[i].left);
            edit_to(ctx, table[i].right, v);
            s.last_left[i] = s.last_right[i] = v;
        }
        // Gives every row a value, which the dereference in the next loop relies on.
        s.link_states[i] = on;
    }

    // Follow an edit of one side of a linked row.
    for (std::size_t i = 0; i < rows; ++i) {
        const float t = normalized_f32(ctx, table[i].left);
        const float u = normalized_f32(ctx, table[i].right);
        const float tl = s.last_left[i].value_or(t);
        const float tr = s.last_right[i].value_or(u);
        if (*s.link_states[i]) {
            // Exactly one side must have moved. From 0.25 on both sides, left going to 0.4 sets
            // the right to 0.4 and stores 0.4 for both, so the next call does not send the edit
            // back. When both move between two calls, neither is overwritten and both are recorded
            // as they stand.
            const bool left_moved = std::abs(t - tl) > k_follow_tolerance;
            const bool right_moved = std::abs(u - tr) > k_follow_tolerance;
            if (left_moved && !right_moved) {
                edit_to(ctx, table[i].right, t);
                s.last_left[i] = s.last_right[i] = t;
                continue;
            }
            if (right_moved && !left_moved) {
                edit_to(ctx, table[i].left, u);
                s.last_left[i] = s.last_right[i] = u;
                continue;
            }
        }
        s.last_left[i] = t;
        s.last_right[i] = u;
    }
}

// ---------------------------------------------------------------------------
// ParamSlider

quelm_gui::Response ParamSlider::show(Ui& ui, const quelm_core::EditorContext& ctx,
                                      const StereoLink* link, std::uint32_t id, float min,
                                      float max, float width, float text_size) {
    // Edits only id itself; the partner in a linked row follows through sync_linked_params. min
    // must not exceed max, as std::clamp requires.
    const double lo = min;
    const double hi = max;
    const double v = sanitize_unit(ctx.normalized(id));
    // With min 0 and max 200, a normalized 0.25 shows as 50, and the conversion after the drag
    // turns 50 back into 0.25.
    double x = std::clamp(lo + (hi - lo) * v, lo, hi);
    quelm_gui::DragValueOptions o;
    o.min = lo;
    o.max = hi;
    o.speed = k_slider_speed;
    o.width = width;
    o.text_size = text_size;
    o.format = [](double value) {
        // A value within 0.05 of a whole number drops its decimal: 49.97 gives "50%", while 49.9
        // gives "49.9%".
        const double r = std::round(value);
        return std::abs(value - r) < 0.05 ? fixed_text(r, 0) + "%" : fixed_text(value, 1) + "%";
    };
    o.parse = [](std::string_view text) { return velmora_dsp::parse_leading_number(text); };
    const auto r = ui.drag_value(ui.id().with("velmora:param_slider").with(id), x, o);
    // The range test also keeps the division from dividing by zero when min equals max.
    if (r.changed && hi > lo) {
        edit_gesture(ctx, id, std::clamp((x - lo) / (hi - lo), 0.0, 1.0));
    }
    attach_link_menu(ui, r, ctx, link, id);
    return r;
}

}  // namespace velmora_gui
