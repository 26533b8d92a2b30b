// Premultiplied colours reach the vertex buffer as the exact bytes given:
// shapes of every kind, meshes, shape slots, a selected entry's fill and a
// text field's selection, also where a channel exceeds the alpha (the
// theme's selection fill), which no straight-alpha colour can carry.

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using namespace quelm_gui;
using namespace quelm_gui::events;

// 40 % of the accent (77, 153, 242) in linear light, premultiplied.
const Color32 k_selection = Color32::from_rgb(77, 153, 242).linear_multiply(0.4f);

// A set drops order and repetition, which suits questions of whether a byte pattern occurs at all.
// It reads whole vertex lists, so the faded vertices at shape edges are included.
std::set<std::uint32_t> vertex_colours(const Primitives& p) {
    std::set<std::uint32_t> out;
    for (const auto& list : p.lists) {
        for (const auto& v : list.vertices) out.insert(v.color);
    }
    return out;
}

// Runs a single pass and tessellates it at scale 1. The context belongs to the caller, so memory,
// focus and pointer state carry over between calls; a test of several passes must move the time on
// itself.
std::set<std::uint32_t> run_once(GuiContext& ctx, const std::function<void(Ui&)>& ui,
                                 std::vector<Event> events = {}, double t = 0.0) {
    RawInput in;
    in.screen_rect = {{0, 0}, {300, 200}};
    in.time = t;
    in.events = std::move(events);
    auto out = ctx.run(std::move(in), ui);
    return vertex_colours(ctx.tessellate(std::move(out.shapes), 1.0f));
}

// Straight alpha would need a blue of 161 * 255 / 102, about 402, which does not fit in a byte.
// Converting this colour there and back would therefore change it.
TEST(RawColors, TheSelectionFillHasNoStraightAlphaForm) {
    // The premise of the whole path: blue above alpha.
    EXPECT_EQ(k_selection, Color32::from_rgba_premultiplied(48, 100, 161, 102));
}

TEST(RawColors, EveryShapeKeepsThePremultipliedBytes) {
    // The three colours cover different cases: this one is stored as (128, 128, 128, 128), the
    // next has equal channels at another alpha, and the selection fill has a channel above its
    // alpha.
    const Color32 half_white = Color32::from_rgba_unmultiplied(255, 255, 255, 128);
    const Color32 odd = Color32::from_rgba_premultiplied(150, 150, 150, 150);
    struct Case {
        const char* shape;
        std::function<void(const Painter&, Color32)> draw;
    };
    const Case cases[] = {
        {"rect_filled",
         [](const Painter& p, Color32 c) {
             p.rect_filled({{10, 10}, {60, 40}}, 2, c);
         }},
        {"rect_stroke",
         [](const Painter& p, Color32 c) {
             p.rect_stroke({{10, 10}, {60, 40}}, 2, {1.5f, c});
         }},
        {"circle_filled",
         [](const Painter& p, Color32 c) {
             p.circle_filled({40, 40}, 5.5f, c);
         }},
        {"circle_stroke",
         [](const Painter& p, Color32 c) {
             p.circle_stroke({40, 40}, 5.5f, {1.5f, c});
         }},
        {"line_segment",
         [](const Painter& p, Color32 c) {
             p.line_segment({10, 10}, {80, 50}, {1.0f, c});
         }},
        {"convex_polygon",
         [](const Painter& p, Color32 c) {
             // Fill and outline share one colour, so the polygon too can be held to a single
             // expected value.
             p.convex_polygon({{10, 10}, {50, 10}, {30, 40}}, c, {1.0f, c});
         }},
        {"polyline",
         [](const Painter& p, Color32 c) {
             p.polyline({{10, 10}, {50, 30}, {90, 10}}, {2.0f, c});
         }},
        {"text",
         [](const Painter& p, Color32 c) {
             p.text({10, 10}, Align2::left_top(), "Sum/Diff", FontId{13.0f}, c);
         }},
        {"mesh",
         [](const Painter& p, Color32 c) {
             Mesh m;
             // A mesh carries colours that are already packed, so the caller does the packing and
             // the bytes have to pass through unchanged.
             const std::uint32_t col = pack_color(c);
             m.vertices = {{10, 10, 0, 0, col}, {50, 10, 0, 0, col}, {30, 40, 0, 0, col}};
             m.indices = {0, 1, 2};
             p.add_mesh(m);
         }},
    };
    for (const Case& c : cases) {
        for (const Color32 colour : {k_selection, half_white, odd}) {
            GuiContext ctx;
            const auto colours = run_once(ctx, [&](Ui& ui) { c.draw(ui.painter(), colour); });
            // The sets are compared for equality, so a channel off by one in any vertex adds an
            // entry and fails. Zero is accepted only when it occurs, as not every shape has to
            // have a faded edge.
            std::set<std::uint32_t> want{pack_color(colour)};
            // Anti-aliased edges fade to nothing.
            if (colours.count(0)) want.insert(0);
            EXPECT_EQ(colours, want) << c.shape << " in " << int{colour.r} << "," << int{colour.g}
                                     << "," << int{colour.b} << "," << int{colour.a};
        }
    }
}

TEST(RawColors, ASlotAndADisabledRegionKeepTheBytesTheyDrawWith) {
    GuiContext ctx;
    const auto colours = run_once(ctx, [&](Ui& ui) {
        const ShapeSlot slot = ui.painter().add_placeholder();
        ui.painter().rect_filled({{0, 0}, {100, 100}}, 0, Color32::from_gray(43));
        // Replaced: only the second fill stays.
        ui.slot_painter(slot).rect_filled({{10, 10}, {40, 40}}, 0, Color32::white);
        // Asking for the slot's painter again starts the slot over, so the white rectangle goes
        // and the circle takes its place.
        ui.slot_painter(slot).circle_filled({20, 20}, 6.0f, k_selection);
        // Drawing in a disabled region is faded to half, and that has to happen on the
        // premultiplied bytes: 161 / 2 = 80.5 rounds to 81, still above the alpha of 51.
        ui.enabled_scope(false, [&](Ui& off) {
            off.painter().rect_filled({{50, 50}, {90, 90}}, 0, k_selection);
        });
    });
    // The unfaded selection colour can come from the slot's circle only, since the rectangle in
    // the disabled region is drawn at half strength.
    EXPECT_TRUE(colours.count(pack_color(k_selection)));
    EXPECT_FALSE(colours.count(pack_color(Color32::white))) << "the replaced shape is gone";
    // Half of (48, 100, 161, 102), each byte rounded.
    EXPECT_TRUE(colours.count(pack_color(Color32::from_rgba_premultiplied(24, 50, 81, 51))));
}

TEST(RawColors, ACachedDrawingKeepsTheBytesWhenItIsReplayed) {
    GuiContext ctx;
    int drawn = 0;
    // Pass 1 records; the later passes replay the recording.
    for (int pass = 0; pass < 3; ++pass) {
        const auto colours = run_once(
            ctx,
            [&](Ui& ui) {
                // The cache lives in the context's temporary memory, so it outlasts the pass. The
                // empty one given here is stored only if there is none yet.
                auto& cache = ctx.temp_or_insert(Id::from_text("cached"), ShapeCache{});
                // The key stays 1 in every pass, which makes the recording valid for reuse. The
                // closure then runs for the recording alone, so the counter inside it counts
                // recordings and not passes.
                ui.painter().cached(cache, 1, [&](const Painter& p) {
                    ++drawn;
                    p.rect_filled({{0, 0}, {100, 100}}, 0, Color32::from_gray(43));
                    p.circle_filled({40, 40}, 6.0f, k_selection);
                });
            },
            {}, pass * 0.02);
        EXPECT_TRUE(colours.count(pack_color(k_selection))) << "pass " << pass;
    }
    EXPECT_EQ(drawn, 1) << "the later passes replay the recording";
}

TEST(RawColors, ASelectedEntryIsFilledWithTheSelectionFillUnderItsText) {
    for (const bool selected : {false, true}) {
        GuiContext ctx;
        Visuals v = Visuals::dark();
        v.selection.bg_fill = k_selection;
        ctx.set_visuals(v);
        std::set<std::uint32_t> colours;
        // Each round overwrites the colours, so the check sees the third pass. No pointer events
        // are sent, so the fill can't be due to hover.
        for (int i = 0; i < 3; ++i) {
            colours = run_once(
                ctx, [&](Ui& ui) { ui.selectable(selected, "Sum/Diff"); }, {}, i * 0.02);
        }
        // The unselected entry is checked as well: the selection fill must be missing there, which
        // shows that the colour found in the other case comes from the selection.
        EXPECT_EQ(colours.count(pack_color(k_selection)), selected ? 1u : 0u)
            << (selected ? "selected" : "not selected");
    }
}

TEST(RawColors, ATextFieldsSelectionIsTheSelectionFill) {
    GuiContext ctx;
    Visuals v = Visuals::dark();
    v.selection.bg_fill = k_selection;
    ctx.set_visuals(v);
    double value = 150.0;
    DragValueOptions o;
    o.min = 50.0;
    o.max = 200.0;
    o.width = 80.0f;
    // This parser accepts no text, so nothing in the edit field can turn into a new value.
    o.parse = [](std::string_view) { return std::optional<double>{}; };
    const auto ui = [&](Ui& u) { u.drag_value(Id::from_text("zoom"), value, o); };
    double t = 0.0;
    // The point lies inside the field, which is 80 wide and starts at the corner of the window.
    const Vec2 at{20, 9};
    run_once(ctx, ui, {}, t += 0.02);
    // Move, press and release each get their own pass, so no event has to wait for a later one.
    run_once(ctx, ui, {PointerMoved{at}}, t += 0.02);
    run_once(ctx, ui, {PointerButtonEvent{at, PointerButton::primary, true, {}}}, t += 0.02);
    run_once(ctx, ui, {PointerButtonEvent{at, PointerButton::primary, false, {}}}, t += 0.02);
    // The click opens the field with its text selected whole.
    std::set<std::uint32_t> colours;
    // Only the colours of the last of these passes are kept, when the field has had time to open.
    for (int i = 0; i < 4; ++i) colours = run_once(ctx, ui, {}, t += 0.02);
    // Without this check, a field that failed to open would show up below merely as a missing
    // colour.
    ASSERT_TRUE(ctx.wants_keyboard_input()) << "the field is being edited";
    EXPECT_TRUE(colours.count(pack_color(k_selection)));
}

}  // namespace
