// The facade's painter and layout pieces that widgets build on: shape slots
// filled later in a pass, shapes with non-finite numbers dropped, rows that
// centre their items, and the hover of overlapping items.

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace {

using namespace quelm_gui;

RawInput input_at(double t, std::vector<Event> events = {}) {
    RawInput in;
    in.screen_rect = {{0, 0}, {300, 200}};
    in.time = t;
    in.events = std::move(events);
    return in;
}

// The order in which colours appear in a pass's output, one entry per run
// of vertices of one colour.
std::vector<Color32> colour_runs(const Primitives& p) {
    // Runs are not reset between commands or lists, so one colour split over two draw commands
    // still gives a single entry. The result tells the drawing order of colours, not the number of
    // shapes.
    std::vector<Color32> runs;
    for (const auto& list : p.lists) {
        for (const auto& cmd : list.commands) {
            for (std::uint32_t i = 0; i < cmd.index_count; ++i) {
                // Indices count from the vertex offset of their command, so both offsets are
                // needed; leaving one out would read vertices of another command.
                const auto& v =
                    list.vertices[cmd.vertex_offset + list.indices[cmd.index_offset + i]];
                // The packed colour holds red in its lowest byte and alpha in its highest, so
                // opaque red, 0xff0000ff, unpacks to (255, 0, 0, 255).
                const Color32 c{static_cast<std::uint8_t>(v.color),
                                static_cast<std::uint8_t>(v.color >> 8),
                                static_cast<std::uint8_t>(v.color >> 16),
                                static_cast<std::uint8_t>(v.color >> 24)};
                if (c.a != 255) continue;  // anti-aliasing fringes
                // A filled rectangle brings many indices of one colour; comparing with the last
                // entry folds them into one.
                if (runs.empty() || !(runs.back() == c)) runs.push_back(c);
            }
        }
    }
    return runs;
}

// The test colours are fully opaque, since colour_runs skips every vertex whose alpha is below
// 255.
const Color32 k_red = Color32::from_rgb(255, 0, 0);
const Color32 k_green = Color32::from_rgb(0, 255, 0);
const Color32 k_blue = Color32::from_rgb(0, 0, 255);

// The order of the output follows the place of the reservation and not the time of drawing: red,
// the slot, then blue, although the slot is filled after blue was drawn.
TEST(ShapeSlot, AShapeDrawnLaterTakesThePlaceReservedEarlier) {
    for (const bool fill : {true, false}) {
        GuiContext ctx;
        auto out = ctx.run(input_at(0), [&](Ui& ui) {
            const Painter p = ui.painter();
            p.rect_filled({{10, 10}, {50, 50}}, 0, k_red);
            // The slot keeps this position between the two rectangles even if nothing is ever
            // drawn into it.
            const ShapeSlot slot = p.add_placeholder();
            p.rect_filled({{60, 10}, {100, 50}}, 0, k_blue);
            if (fill) {
                ui.slot_painter(slot).rect_filled({{20, 20}, {120, 40}}, 0, k_blue);
                // A second painter replaces what the first drew.
                ui.slot_painter(slot).rect_filled({{20, 20}, {120, 40}}, 0, k_green);
            }
        });
        // If the second slot painter added to the first instead of replacing it, the runs would
        // read red, blue, green, blue.
        const auto runs = colour_runs(ctx.tessellate(std::move(out.shapes), 1.0f));
        if (fill) {
            EXPECT_EQ(runs, (std::vector<Color32>{k_red, k_green, k_blue}));
        } else {
            EXPECT_EQ(runs, (std::vector<Color32>{k_red, k_blue})) << "an unfilled slot is empty";
        }
    }
}

TEST(ShapeSlot, KeepsItsPlaceInsideAFrameAndItsClip) {
    GuiContext ctx;
    auto out = ctx.run(input_at(0), [&](Ui& ui) {
        ui.frame(Ui::Frame{4.0f, k_red, {}}, [&](Ui& inner) {
            // The clip belongs to this painter alone. The slot is filled below through the frame's
            // own Ui, which was not given the 30 by 30 clip, so a clipped result can come just
            // from the reservation.
            const Painter p = inner.painter().with_clip_rect({{0, 0}, {30, 30}});
            const ShapeSlot slot = p.add_placeholder();
            // Gives the frame content of 40 by 40 to enclose. Its red fill still has to come first
            // in the output, below the slot and the blue rectangle.
            inner.allocate_space({40, 40});
            inner.painter().rect_filled({{5, 5}, {45, 45}}, 0, k_blue);
            inner.slot_painter(slot).rect_filled({{0, 0}, {100, 100}}, 0, k_green);
        });
    });
    const auto prims = ctx.tessellate(std::move(out.shapes), 1.0f);
    EXPECT_EQ(colour_runs(prims), (std::vector<Color32>{k_red, k_green, k_blue}));
    bool clipped = false;
    for (const auto& list : prims.lists) {
        for (const auto& cmd : list.commands) {
            // One command with a clip ending at or before 30 on both axes is enough. The green
            // fill is 100 wide, so the bound can't come from the shape's own size.
            clipped = clipped || (cmd.clip_rect.max.x <= 30.0f && cmd.clip_rect.max.y <= 30.0f);
        }
    }
    EXPECT_TRUE(clipped) << "the slot's shape keeps the reserving painter's clip";
}

TEST(Painter, ShapesWithNonFiniteNumbersDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Every entry spoils one argument of one shape: a position, a radius, a stroke width, a single
    // point among good ones, or an index. A shape has to be dropped whole, as one bad vertex would
    // otherwise reach the vertex buffer.
    const std::vector<std::function<void(const Painter&)>> bad = {
        [&](const Painter& p) {
            p.rect_filled({{nan, 0}, {10, 10}}, 0, k_red);
        },
        [&](const Painter& p) {
            p.rect_filled({{0, 0}, {10, 10}}, nan, k_red);
        },
        [&](const Painter& p) {
            p.rect_stroke({{0, 0}, {inf, 10}}, 0, {1, k_red});
        },
        [&](const Painter& p) {
            p.circle_filled({nan, 5}, 3, k_red);
        },
        [&](const Painter& p) {
            p.circle_stroke({5, 5}, inf, {1, k_red});
        },
        [&](const Painter& p) {
            p.line_segment({0, 0}, {inf, 1}, {1, k_red});
        },
        [&](const Painter& p) {
            p.line_segment({0, 0}, {4, 1}, {nan, k_red});
        },
        [&](const Painter& p) {
            p.polyline({{0, 0}, {1, nan}, {2, 2}}, {1, k_red});
        },
        [&](const Painter& p) {
            p.convex_polygon({{0, 0}, {5, 0}, {inf, 5}}, k_red, {});
        },
        [&](const Painter& p) {
            p.text({nan, 10}, Align2::left_top(), "x", FontId{}, k_red);
        },
        [&](const Painter& p) {
            p.image(TextureId{1}, {{0, 0}, {nan, 4}}, {{0, 0}, {1, 1}}, k_red);
        },
        [&](const Painter& p) {
            p.add_mesh(Mesh{
                {{0, 0, 0, 0, 0xffffffff}, {nan, 0, 0, 0, 0xffffffff}, {1, 1, 0, 0, 0xffffffff}},
                {0, 1, 2},
                {}});
        },
        [&](const Painter& p) {
            // The mesh has one vertex, so indices 1 and 2 point outside its vertex list although
            // all its numbers are finite.
            p.add_mesh(Mesh{{{0, 0, 0, 0, 0xffffffff}}, {0, 1, 2}, {}});  // an index past the end
        },
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // A fresh context per shape keeps the vertex count tied to the shape named in the failure
        // message.
        GuiContext ctx;
        auto out = ctx.run(input_at(0), [&](Ui& ui) { bad[i](ui.painter()); });
        // The sum covers all lists, so a shape that was cut down instead of dropped would also
        // fail.
        std::size_t vertices = 0;
        for (const auto& l : ctx.tessellate(std::move(out.shapes), 1.0f).lists) {
            vertices += l.vertices.size();
        }
        EXPECT_EQ(vertices, 0u) << "shape " << i;
    }
}

TEST(Painter, AClippedPainterClipsWhatCrossesItsEdgeAndNothingElse) {
    GuiContext ctx;
    auto out = ctx.run(input_at(0), [&](Ui& ui) {
        // Clipping is left to the draw command: the vertices of the red rectangle keep their true
        // positions up to 80, and the command's clip rectangle cuts them at 50.
        const Painter p = ui.painter().with_clip_rect({{0, 0}, {50, 50}});
        p.rect_filled({{10, 10}, {20, 20}}, 0, k_green);  // well inside
        p.rect_filled({{40, 40}, {80, 80}}, 0, k_red);    // across the edge
        p.line_segment({5, 30}, {45, 30}, {1.0f, k_blue});
    });
    const auto prims = ctx.tessellate(std::move(out.shapes), 1.0f);
    const auto red = pack_color(k_red);
    bool red_clipped = false;
    float red_max_x = 0;
    for (const auto& list : prims.lists) {
        for (const auto& cmd : list.commands) {
            for (std::uint32_t i = 0; i < cmd.index_count; ++i) {
                const auto& v =
                    list.vertices[cmd.vertex_offset + list.indices[cmd.index_offset + i]];
                // Comparing with the exact packed colour also leaves out the fainter edge
                // vertices, so the extent is measured on the solid part of the shape.
                if (v.color != red) continue;
                red_max_x = std::max(red_max_x, v.x);
                red_clipped = red_clipped || cmd.clip_rect.max.x <= 50.0f;
            }
        }
    }
    EXPECT_GT(red_max_x, 50.0f) << "the mesh reaches past the edge";
    EXPECT_TRUE(red_clipped) << "and its draw command clips it there";
    // Giving the red rectangle its own clip must not reorder the shapes around it.
    EXPECT_EQ(colour_runs(prims), (std::vector<Color32>{k_green, k_red, k_blue}));
}

TEST(Painter, ItalicTextLeansEachGlyphAboutItsLinesBaseline) {
    // The same text upright and in italics, one line and two: every vertex
    // of the italic text is the upright one moved right by the slant times
    // its height above its own line's baseline, and the text measures the
    // overhang wider.
    for (const std::string_view text : {"(Mono)", "Mo\nno"}) {
        std::vector<Vertex> upright, italic;
        Vec2 upright_size, italic_size;
        float baseline_first = 0.0f;
        // The upright and the italic text each get a new context and the same two passes, so their
        // vertices come from equal preparation and differ by the slant alone.
        for (const bool italics : {false, true}) {
            GuiContext ctx;
            const FontId font{20.0f, FontFamily::proportional(), italics};
            FullOutput out;
            for (int pass = 0; pass < 2; ++pass) {  // the second pass has the exact size baked
                // The output and the measured size of the first pass are overwritten; what is
                // compared comes from the second.
                out = ctx.run(input_at(pass), [&](Ui& ui) {
                    ui.painter().text({10, 10}, Align2::left_top(), text, font, k_green);
                    (italics ? italic_size : upright_size) = ui.painter().text_size(text, font);
                });
            }
            const auto prims = ctx.tessellate(std::move(out.shapes), 1.0f);
            auto& into = italics ? italic : upright;
            for (const auto& list : prims.lists) {
                // Reads the vertex list directly, not through the indices, so that vertex i of one
                // text can be paired with vertex i of the other.
                for (const auto& v : list.vertices) {
                    if (v.color == pack_color(k_green)) into.push_back(v);
                }
            }
        }
        // These have to be asserts, because the loop below indexes both lists with one counter.
        ASSERT_EQ(italic.size(), upright.size()) << text;
        // Sixteen vertices are four glyphs of four corners each, the number of visible glyphs in
        // the shorter text.
        ASSERT_GE(upright.size(), 16u) << text;
        // Shift = (baseline - y) * slant: every vertex of a line gives the
        // same baseline back, and the lines' baselines are 20 apart.
        float max_shift = 0.0f;
        float min_shift = 0.0f;
        for (std::size_t i = 0; i < upright.size(); ++i) {
            EXPECT_FLOAT_EQ(italic[i].y, upright[i].y);
            const float shift = italic[i].x - upright[i].x;
            // Rounds down to the first corner of the glyph: vertex 6 gives 6 - 2 = 4. Corners 0
            // and 2 lie diagonally opposite, so the mean of their heights is the middle of the
            // glyph.
            const std::size_t quad = i - i % 4;
            const float mid = (upright[quad].y + upright[quad + 2].y) * 0.5f;
            const float line = std::floor((mid - 10.0f) / 20.0f);
            // Undoes the slant to recover the baseline, then takes off the line offset, so that
            // vertices of both lines can be compared with a single value.
            const float baseline = upright[i].y + shift / k_italic_slant - line * 20.0f;
            if (i == 0) baseline_first = baseline;
            EXPECT_NEAR(baseline, baseline_first, 1e-3f) << text << " vertex " << i;
            max_shift = std::max(max_shift, shift);
            min_shift = std::min(min_shift, shift);
        }
        EXPECT_GT(baseline_first, 10.0f + 10.0f) << "the baseline sits in the lower half";
        EXPECT_LT(baseline_first, 10.0f + 20.0f);
        EXPECT_GT(max_shift, 2.0f) << "glyph tops lean right";
        EXPECT_LE(min_shift, 0.0f) << "descenders lean left, the baseline stays";
        // The added width is the shift at the very top of a line, its height above the baseline
        // times the slant. The measured height stays as it was.
        EXPECT_NEAR(italic_size.x - upright_size.x, (baseline_first - 10.0f) * k_italic_slant,
                    1e-3f)
            << text;
        EXPECT_FLOAT_EQ(italic_size.y, upright_size.y);
    }
}

TEST(Layout, ACentredRowCentresEachItemVertically) {
    GuiContext ctx;
    Rect small, tall, after;
    ctx.run(input_at(0), [&](Ui& ui) {
        // The 10 high item goes to (32 - 10) / 2 = 11. For the 40 high one the same sum gives -4,
        // which would lie above the row, so it is placed at 0.
        ui.horizontal_centered(32, [&](Ui& row) {
            small = row.allocate_space({20, 10});
            tall = row.allocate_space({20, 40});
        });
        // Placed after the row, this shows how far the row moved the layout on: at least 40, not
        // the 32 asked for.
        after = ui.allocate_space({5, 5});
    });
    EXPECT_FLOAT_EQ(small.min.y, 11.0f);
    EXPECT_FLOAT_EQ(small.min.x, 0.0f);
    EXPECT_FLOAT_EQ(tall.min.y, 0.0f) << "taller than the row: at its top";
    EXPECT_GT(tall.min.x, small.max.x);
    EXPECT_GE(after.min.y, 40.0f) << "the row takes the height of its tallest item";
}

TEST(Interaction, WhereItemsOverlapTheOnePlacedLastWinsHoverAndPress) {
    GuiContext ctx;
    Response below, above;
    int below_presses = 0, above_presses = 0;
    // The responses keep the state of the latest pass, while the press counts add up over all
    // passes. A press reported twice, or to both items, would show in the counts.
    const auto ui = [&](Ui& root) {
        below = root.interact({{10, 10}, {110, 110}}, Id::from_text("below"), Sense::click);
        above = root.interact({{50, 50}, {150, 150}}, Id::from_text("above"), Sense::click);
        below_presses += below.pressed;
        above_presses += above.pressed;
    };
    using namespace events;
    double t = 0;
    // Both items are laid out once before the pointer arrives, so the context has seen their
    // rectangles and their order.
    ctx.run(input_at(t += 0.02), ui);
    // Moving onto the overlap and pressing in the same pass.
    ctx.run(input_at(t += 0.02, {PointerMoved{{80, 80}},
                                 PointerButtonEvent{{80, 80}, PointerButton::primary, true, {}}}),
            ui);
    ctx.run(input_at(t += 0.02), ui);
    EXPECT_EQ(above_presses, 1);
    EXPECT_EQ(below_presses, 0);
    EXPECT_FALSE(below.hovered);
    ctx.run(input_at(t += 0.02, {PointerButtonEvent{{80, 80}, PointerButton::primary, false, {}}}),
            ui);
    // Outside the top item, the lower one hovers again.
    ctx.run(input_at(t += 0.02, {PointerMoved{{20, 20}}}), ui);
    // The pointer at (20, 20) is inside the lower item only. The hover is read after one more pass
    // without events.
    ctx.run(input_at(t += 0.02), ui);
    EXPECT_TRUE(below.hovered);
    EXPECT_FALSE(above.hovered);
}

TEST(Interaction, AClickAndDragItemClicksBelowTheThresholdAndDragsPastIt) {
    GuiContext ctx;
    int clicks = 0, starts = 0, stops = 0;
    Vec2 moved;
    std::uint32_t count = 0;
    // Flags are added as 0 or 1, so each counter tells in how many passes its flag was set. The
    // click count is taken only when a click happens, so it keeps the value of the latest one.
    const auto ui = [&](Ui& root) {
        const auto r =
            root.interact({{0, 0}, {200, 200}}, Id::from_text("k"), Sense::click_and_drag);
        clicks += r.clicked;
        starts += r.drag_started;
        stops += r.drag_released;
        if (r.dragged) moved = moved + r.drag_delta;
        if (r.clicked) count = r.click_count;
    };
    using namespace events;
    double t = 0;
    const auto pass = [&](std::vector<Event> e) {
        auto out = ctx.run(input_at(t += 0.02, std::move(e)), ui);
        // Runs further passes without input for as long as the context asks for one at once, so
        // that an event held back is handled before the next step of the test.
        while (ctx.has_requested_repaint() && out.repaint_delay == 0.0) {
            out = ctx.run(input_at(t += 0.02), ui);
            // Ends the loop if the context never settles; the clock moves on by 0.02 with each
            // pass.
            if (t > 100) break;
        }
    };
    pass({PointerMoved{{50, 50}}});
    pass({PointerButtonEvent{{50, 50}, PointerButton::primary, true, {}}});
    pass({PointerMoved{{53, 50}}});  // below the threshold
    pass({PointerButtonEvent{{53, 50}, PointerButton::primary, false, {}}});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(starts, 0);
    // The second press follows the first release within a few hundredths of a second and at the
    // same place, so the two clicks count as a pair.
    pass({PointerButtonEvent{{53, 50}, PointerButton::primary, true, {}}});
    pass({PointerButtonEvent{{53, 50}, PointerButton::primary, false, {}}});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(count, 2u) << "the second click of a double-click";
    // At least 30 * 0.02 = 0.6 seconds go by, so the next press starts afresh.
    for (int i = 0; i < 30; ++i) pass({});  // past the double-click time
    pass({PointerButtonEvent{{53, 50}, PointerButton::primary, true, {}}});
    // Still a small move: 3 right and 2 up from the press is a distance of about 3.6. The next
    // step reaches (7, -10), about 12.2 away.
    pass({PointerMoved{{56, 48}}});
    pass({PointerMoved{{60, 40}}});  // crosses the threshold here
    pass({PointerMoved{{70, 30}}});
    pass({PointerButtonEvent{{70, 30}, PointerButton::primary, false, {}}});
    EXPECT_EQ(clicks, 2) << "a drag is no click";
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    // Measured from the press at (53, 50) to (70, 30): 17 and -20. The movement made before the
    // threshold was crossed is included, so the dragged thing does not lag behind the pointer.
    EXPECT_FLOAT_EQ(moved.x, 17.0f) << "all movement since the press";
    EXPECT_FLOAT_EQ(moved.y, -20.0f);
}

}  // namespace
