/*
 * Draws the stereo linking column and turns its clicks into parameter edits on the host's editor
 * context. module_linking_section stacks the title, the mode buttons and the scrolled grid, and
 * handles the buttons before it draws the grid in the same frame. A mode click goes through
 * link_mode_buttons, which rewrites the link switches, while a click in link_grid hands one switch
 * to the shared toggle code. What must outlive a frame sits in the GUI context's temporary memory:
 * the remembered partial pattern, and the button and row rectangles that the last_ functions read
 * back.
 */
#include "gui/module_linking_section.hpp"

#include "gui/edit_gesture.hpp"
#include "gui/row_layout.hpp"
#include "gui/scroll_area.hpp"
#include "gui/text_styles.hpp"

#include <gyrastel/link_table.hpp>
#include <quelm-gui/gui_context.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace gyrastel {

namespace {

using L = ModuleLinkingLayout;
using velmora_gui::LinkMode;
using velmora_gui::LinkRow;

constexpr std::string_view k_title = "MODULE LINKING";
// Used twice: as the key of the scroll area's kept state and as the parent of the row widgets'
// ids.
const quelm_gui::Id k_grid_id = quelm_gui::Id::from_text("gyrastel:link_grid");
const quelm_gui::Id k_grid_rows_id = quelm_gui::Id::from_text("gyrastel:link_grid_rows");
const quelm_gui::Id k_mode_buttons_id = quelm_gui::Id::from_text("gyrastel:link_mode_buttons");
// Both arrays are indexed by the number of a LinkMode, because a button's index is cast straight
// to the mode. Their order must follow the enum: button 1 reads Adjustable and writes 0.5.
constexpr std::array<std::string_view, 3> k_mode_labels{"Linked", "Adjustable", "Unlinked"};
constexpr std::array<double, 3> k_mode_values{0.0, 0.5, 1.0};

using Pattern = std::vector<std::uint32_t>;

// Narrows the host's double to float. The Linked button writes this rounded value to the right
// side, so the two sides agree to float precision.
float normalized_f32(const PanelContext& ctx, std::uint32_t id) {
    return static_cast<float>(ctx.editor.normalized(id));
}

// Saves the pattern of on switches when it is partial; otherwise the last
// partial one stays.
void save_pattern(quelm_gui::GuiContext& gui, const PanelContext& ctx,
                  std::span<const LinkRow> table) {
    Pattern on;
    for (const LinkRow& row : table) {
        if (velmora_gui::reads_on(ctx.editor, row.link)) on.push_back(row.link);
    }
    // With 41 rows, 1 to 40 switches on are worth keeping. None or all 41 on is what Unlinked and
    // Linked leave behind, and saving that would overwrite the pattern Adjustable brings back.
    if (!on.empty() && on.size() < table.size()) {
        gui.insert_temp(velmora_gui::k_link_memory_key, std::move(on));
    }
}

// One checkbox of a pair: box and letter, drawn clipped to the grid.
bool link_box(quelm_gui::Ui& ui, const PanelContext& ctx, quelm_gui::Rect box,
              std::string_view letter, bool on, quelm_gui::Id id) {
    // The whole box takes the click, letter included, although only the square is filled. The box
    // is painted by hand because contents of the scroll area must clip to it. It changes no
    // parameter itself; the caller acts on the answer.
    const quelm_gui::Response r = ui.interact(box, id, quelm_gui::Sense::click);
    const auto& w = ui.visuals().widgets;
    const quelm_gui::WidgetVisuals& v = r.is_pointer_button_down_on ? w.active
                                        : r.hovered                 ? w.hovered
                                                                    : w.inactive;
    const quelm_gui::Painter p = ui.painter();
    const quelm_gui::Rect square = quelm_gui::Rect::from_min_size(
        {box.min.x, box.center().y - L::k_check_box * 0.5f}, {L::k_check_box, L::k_check_box});
    p.rect_filled(square, v.rounding, v.bg_fill);
    if (on) {
        const quelm_gui::Stroke tick{2.0f, v.fg_stroke.color};
        const quelm_gui::Rect s = square.shrink(3.0f);
        // The tick runs from the left edge at mid height to the bottom at 40 per cent of the
        // width, then up to the top right corner.
        p.polyline(
            {{s.min.x, s.center().y}, {s.min.x + s.width() * 0.4f, s.max.y}, {s.max.x, s.min.y}},
            tick);
    }
    p.text({square.max.x + L::k_check_text_gap, box.center().y}, quelm_gui::Align2::left_center(),
           letter, {ctx.theme.spacing.body_text_size, quelm_gui::FontFamily::proportional()},
           ctx.theme.visuals.text_color());
    return r.clicked;
}

float check_width(const quelm_gui::Ui& ui, const PanelContext& ctx, std::string_view letter) {
    return L::k_check_box + L::k_check_text_gap +
           ui.painter()
               .text_size(letter,
                          {ctx.theme.spacing.body_text_size, quelm_gui::FontFamily::proportional()})
               .x;
}

// Works in two passes over the table: the first builds the group headers and measures the name
// column, the second draws. Headers are taken in the order they were built, so both passes must
// detect a new group with the same test. A group name that comes back after another group gets a
// second header.
void link_grid(quelm_gui::Ui& ui, quelm_gui::Rect viewport, const PanelContext& ctx,
               std::span<const LinkRow> table) {
    const quelm_gui::Painter painter = ui.painter();
    const quelm_gui::FontId header_font{L::k_header_size, section_title_family(ui, ctx.theme)};
    const quelm_gui::FontId name_font{L::k_row_name_size, quelm_gui::FontFamily::proportional()};
    const quelm_gui::Color32 header_colour =
        quelm_gui::Color32::from_rgb(L::k_header_rgb[0], L::k_header_rgb[1], L::k_header_rgb[2]);

    // The first column is as wide as its widest text.
    std::vector<std::string> headers;
    float first = 0.0f;
    std::string_view group;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The test for row 0 gives the first group a header even if its name is empty and so
        // equals the initial `group`.
        if (i == 0 || table[i].group != group) {
            group = table[i].group;
            headers.push_back(link_group_header(group));
            first = std::max(first, painter.text_size(headers.back(), header_font).x);
        }
        first = std::max(first, painter.text_size(table[i].name, name_font).x);
    }
    const float x0 = ui.max_rect().min.x;
    const float x1 = x0 + first + L::k_cell_gap_x;
    const float item_gap = ctx.theme.spacing.item_spacing_x;
    const float wl = check_width(ui, ctx, "L");
    const float wr = check_width(ui, ctx, "R");
    // In a region narrower than the name column the rows still reach the column's end, so their
    // rectangles never turn inside out.
    const float right = std::max(ui.max_rect().max.x, x1);

    std::vector<LinkGridRow> drawn;
    drawn.reserve(table.size() + headers.size());
    float y = ui.max_rect().min.y;
    std::size_t grid_row = 0;
    std::size_t header = 0;
    group = {};
    // Shades every second grid row, headers counted. The band takes half the row gap on each side:
    // a row at 100 is shaded from 98.5 to 119.5. It reads `grid_row` by reference, so call it
    // before the count goes up, and before the row's text, which it would otherwise cover.
    const auto stripe = [&](float top) {
        if (grid_row % 2 == 1) {
            painter.rect_filled({{x0, top - L::k_cell_gap_y * 0.5f},
                                 {right, top + L::k_row_height + L::k_cell_gap_y * 0.5f}},
                                0.0f, ctx.theme.visuals.faint_bg_color);
        }
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const LinkRow& row = table[i];
        if (i == 0 || row.group != group) {
            group = row.group;
            stripe(y);
            const quelm_gui::Rect r{{x0, y}, {right, y + L::k_row_height}};
            painter.text({x0, r.center().y}, quelm_gui::Align2::left_center(), headers[header++],
                         header_font, header_colour);
            // A header's entry carries the table index of the first pair below it.
            drawn.push_back({true, i, r, {}, {}});
            y = r.max.y + L::k_cell_gap_y;
            ++grid_row;
        }
        stripe(y);
        const quelm_gui::Rect r{{x0, y}, {right, y + L::k_row_height}};
        painter.text({x0, r.center().y}, quelm_gui::Align2::left_center(), row.name, name_font,
                     ctx.theme.visuals.text_color());
        // One switch serves both boxes, so they show the same state and a click on either one asks
        // for the opposite.
        const bool linked = velmora_gui::reads_on(ctx.editor, row.link);
        const quelm_gui::Rect lbox{{x1, r.min.y}, {x1 + wl, r.max.y}};
        // The line sits midway between the boxes. With an item spacing of 8 there is 8 + 2 + 3 =
        // 13 on its left, and 3 + 8 + 2 = 13 on its right.
        const float sep_x = lbox.max.x + item_gap + L::k_toggle_space + L::k_separator_room * 0.5f;
        const float rx = sep_x + L::k_separator_room * 0.5f + item_gap + L::k_toggle_space;
        const quelm_gui::Rect rbox{{rx, r.min.y}, {rx + wr, r.max.y}};
        // Rows scrolled out of the viewport neither draw nor take clicks.
        if (r.intersect(viewport).is_positive()) {
            // Ids come from the table index, not the screen position, so a box keeps its identity
            // while the grid scrolls.
            const quelm_gui::Id id = k_grid_id.with(static_cast<std::uint64_t>(i));
            const bool l_clicked = link_box(ui, ctx, lbox, "L", linked, id.with("L"));
            painter.line_segment({sep_x, r.min.y}, {sep_x, r.max.y}, ctx.theme.outline);
            const bool r_clicked = link_box(ui, ctx, rbox, "R", linked, id.with("R"));
            // Both boxes have been drawn by now; calling link_box inside this condition would skip
            // R whenever L was clicked. If both report a click, L decides which side's parameter
            // is passed on.
            if (l_clicked || r_clicked) {
                velmora_gui::apply_link_toggle(ui, table, k_stereo_link_mode_id, ctx.editor,
                                               l_clicked ? row.left : row.right, !linked,
                                               !l_clicked);
            }
        }
        // Rows outside the viewport are recorded too, and still advance `y`, so the content height
        // does not depend on the scroll position.
        drawn.push_back({false, i, r, lbox, rbox});
        y = r.max.y + L::k_cell_gap_y;
        ++grid_row;
    }
    // The rows are placed by hand, so this reservation gives the scroll area a height to measure.
    // The gap after the last row is taken off again; for an empty table that would go below zero,
    // hence the clamp.
    ui.allocate_space({right - x0, std::max(y - L::k_cell_gap_y - ui.cursor().y, 0.0f)});
    ui.ctx().insert_temp(k_grid_rows_id, std::move(drawn));
}

}  // namespace

std::string link_group_header(std::string_view group) {
    std::string name(group);
    if (group != "Feedback Delay") {
        for (char& c : name) {
            // Only a to z change, whatever the locale; other bytes pass through as they are.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return "-- " + name + " --";
}

// Answers a copy, which stays valid when a later click replaces the stored pattern.
std::vector<std::uint32_t> stored_link_pattern(quelm_gui::GuiContext& gui) {
    const Pattern* p = gui.temp<Pattern>(velmora_gui::k_link_memory_key);
    return p ? *p : Pattern{};
}

std::array<quelm_gui::Rect, 3> last_mode_buttons(quelm_gui::GuiContext& gui) {
    const auto* r = gui.temp<std::array<quelm_gui::Rect, 3>>(k_mode_buttons_id);
    return r ? *r : std::array<quelm_gui::Rect, 3>{};
}

std::vector<LinkGridRow> last_link_grid(quelm_gui::GuiContext& gui) {
    const auto* rows = gui.temp<std::vector<LinkGridRow>>(k_grid_rows_id);
    return rows ? *rows : std::vector<LinkGridRow>{};
}

bool link_mode_buttons(quelm_gui::Ui& ui, const PanelContext& ctx, std::span<const LinkRow> table,
                       LinkMode& mode) {
    quelm_gui::GuiContext& gui = ui.ctx();
    const float row_h = ui.spacing().interact_height;
    const quelm_gui::Rect area = ui.allocate_space({ui.available_rect().width(), row_h});
    RowLayout row(ui, area.min, row_h, L::k_button_gap);
    int clicked = -1;
    // The reference points into the context's store. It is used only in the loop below, before
    // save_pattern may insert into that same store.
    std::array<quelm_gui::Rect, 3>& rects =
        gui.temp_or_insert(k_mode_buttons_id, std::array<quelm_gui::Rect, 3>{});
    for (std::size_t i = 0; i < k_mode_labels.size(); ++i) {
        const quelm_gui::Vec2 text = ui.painter().text_size(
            k_mode_labels[i], {ui.spacing().body_text_size, quelm_gui::FontFamily::proportional()});
        quelm_gui::Ui cell = row.item({text.x, row_h});
        const bool selected = static_cast<std::size_t>(mode) == i;
        const quelm_gui::Response r = cell.selectable(selected, k_mode_labels[i]);
        rects[i] = r.rect;
        // The first click wins, and the loop runs on so that the remaining buttons are still drawn
        // and recorded.
        if (r.clicked && clicked < 0) clicked = static_cast<int>(i);
    }
    if (clicked < 0) return false;
    mode = static_cast<LinkMode>(clicked);
    switch (mode) {
        case LinkMode::linked:
            // Must come before the edits, since it reads the switches they are about to change.
            save_pattern(gui, ctx, table);
            for (const LinkRow& r : table) {
                edit_once(ctx.editor, r.link, 1.0);
                // The left side wins: with left at 0.3 and right at 0.8, both end at 0.3.
                edit_once(ctx.editor, r.right, static_cast<double>(normalized_f32(ctx, r.left)));
            }
            break;
        case LinkMode::unlinked:
            save_pattern(gui, ctx, table);
            // Only the switches change; the left and right values stay where they are.
            for (const LinkRow& r : table) edit_once(ctx.editor, r.link, 0.0);
            break;
        case LinkMode::adjustable:
            // Switches missing from the pattern are turned off, not left alone. With no pattern
            // stored, nothing is written and the switches stay as the previous mode left them.
            if (const Pattern* p = gui.temp<Pattern>(velmora_gui::k_link_memory_key)) {
                for (const LinkRow& r : table) {
                    const bool on = std::find(p->begin(), p->end(), r.link) != p->end();
                    edit_once(ctx.editor, r.link, on ? 1.0 : 0.0);
                }
            }
            break;
    }
    return true;
}

void module_linking_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx) {
    (void)rect;
    const auto table = link_table();
    const LinkMode read_mode =
        link_mode_from_normalized(ctx.editor.normalized(k_stereo_link_mode_id));
    {
        const quelm_gui::Rect r =
            ui.allocate_space({ui.available_rect().width(), L::k_title_height});
        RowLayout line(ui, r.min, L::k_title_height, 0.0f);
        const quelm_gui::FontId font{ctx.theme.section_title_size,
                                     section_title_family(ui, ctx.theme)};
        line.item(ui.painter().text_size(k_title, font))
            .label_styled(k_title, font, ctx.theme.visuals.text_color());
    }
    ui.add_space(L::k_after_title);
    LinkMode mode = read_mode;
    if (link_mode_buttons(ui, ctx, table, mode)) {
        // A click on the current mode has still rewritten the switches above; only the needless
        // edit of the mode parameter is skipped.
        if (mode != read_mode) {
            edit_once(ctx.editor, k_stereo_link_mode_id,
                      k_mode_values[static_cast<std::size_t>(mode)]);
        }
        // The sync state takes the buttons' pattern as the user's, so the
        // next frame does not apply a remembered one over it.
        velmora_gui::record_link_edit(ui, table, mode, ctx.editor);
    }
    ui.add_space(L::k_after_buttons);
    ui.separator();
    ui.add_space(L::k_after_separator);

    const quelm_gui::Rect free = ui.available_rect();
    // Leaves 8 free at the bottom: 200 gives a viewport of 192. With only 40 left the minimum of
    // 52 applies, and the viewport is taller than the free space.
    const float h = std::max(free.height() - L::k_scroll_reserve, L::k_scroll_min);
    const quelm_gui::Rect viewport = quelm_gui::Rect::from_min_size(ui.cursor(), {free.width(), h});
    vertical_scroll_area(ui, k_grid_id, viewport, [&](quelm_gui::Ui& grid, quelm_gui::Rect view) {
        link_grid(grid, view, ctx, table);
    });
}

}  // namespace gyrastel
