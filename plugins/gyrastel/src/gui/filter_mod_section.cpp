/*
 * Lays out a title and two rows, source and amount, each with a left and a right cell around a
 * shared label. The rows are built from small factories that return one drawing callback per side,
 * and the section layout runs from title to finish() in the order the rows appear.
 */
#include "gui/filter_mod_section.hpp"

#include "gui/section_rows.hpp"

namespace gyrastel {

namespace {

constexpr float k_after_title = 1.0f;
constexpr float k_after_source = 1.0f;
constexpr float k_amount_min = -100.0f;
constexpr float k_amount_max = 100.0f;

constexpr std::string_view k_title = "FILTER FREQ MODULATION";
constexpr std::string_view k_source_tip =
    "Filter frequency modulation source (Right-click controls to toggle Stereo Link)";
constexpr std::string_view k_amount_tip =
    "Filter frequency modulation amount: -100% lowers cutoff, +100% raises cutoff";

}  // namespace

void filter_mod_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx) {
    (void)rect;
    SectionLayout s(ui, ctx);
    const float side = s.widths().side;
    const auto mode_cell = [&](Side sd, std::string_view salt) {
        // The side, its width and the salt are captured by value because the callback outlives
        // this factory's parameters. Only `ctx` is held by reference, and it lives as long as the
        // section call.
        return [&ctx, side, sd, salt](quelm_gui::Ui& c) {
            const std::uint32_t id = ctx.side(sd).filter_freq_mod_mode.info().id;
            mod_mode_dropdown(c, ctx, side, salt, id, ctx.editor.normalized(id));
        };
    };
    const auto amount_cell = [&](Side sd) {
        return [&ctx, side, sd](quelm_gui::Ui& c) {
            section_slider(c, ctx, side, ctx.side(sd).filter_freq_mod_pct.info().id, k_amount_min,
                           k_amount_max);
        };
    };
    s.title(k_title);
    s.space(k_after_title);
    s.three_cells("Source", k_source_tip, mode_cell(Side::Left, "flt_mod_mode_l_combo"),
                  mode_cell(Side::Right, "flt_mod_mode_r_combo"));
    s.space(k_after_source);
    s.three_cells("Amount", k_amount_tip, amount_cell(Side::Left), amount_cell(Side::Right));
    s.finish();
}

}  // namespace gyrastel
