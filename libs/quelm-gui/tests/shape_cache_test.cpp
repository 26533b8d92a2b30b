// Shape caches: a replayed recording puts exactly the triangles a direct
// drawing would give (same vertices, colours, clips, textures and order),
// and anything the recording depends on (its key, the painter's clip and
// opacity, the fonts at another scale) draws and records it anew.

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/shape_cache.hpp>
#include <quelm-gui/ui.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace {

using namespace quelm_gui;

// One drawn triangle corner: what the renderer sees of it.
struct Corner {
    Rect clip;
    std::uint64_t texture = 0;
    Vertex vertex;
    friend bool operator==(const Corner& a, const Corner& b) {
        const auto& u = a.vertex;
        const auto& v = b.vertex;
        // Exact: a replay must give the very same numbers.
        return a.clip == b.clip && a.texture == b.texture && u.x == v.x && u.y == v.y &&
               u.u == v.u && u.v == v.v && u.color == v.color;
    }
};

// Every triangle corner of a pass in drawing order.
std::vector<Corner> corners(const Primitives& p) {
    std::vector<Corner> out;
    for (const auto& list : p.lists) {
        for (const auto& cmd : list.commands) {
            for (std::uint32_t i = 0; i < cmd.index_count; ++i) {
                const Vertex& v =
                    list.vertices[cmd.vertex_offset + list.indices[cmd.index_offset + i]];
                out.push_back(Corner{cmd.clip_rect, cmd.texture.value, v});
            }
        }
    }
    return out;
}

struct Scene {
    float value = 0.25f;
    TextureId image;
};

// Shapes of every kind the widgets cache: strokes, fills, text, an image
// (another texture) and a text that crosses the painter's clip (so the
// library opens a command with another clip rectangle).
void draw_scene(const Painter& p, const Scene& s) {
    const Color32 accent = Color32::from_rgb(48, 120, 200);
    p.rect_filled({{12, 12}, {90, 60}}, 3.0f, Color32::from_rgba_unmultiplied(200, 40, 40, 128));
    p.polyline({{20, 70}, {40, 80 + 10 * s.value}, {60, 70}, {80, 85}}, {3.0f, accent});
    p.line_segment({15, 95}, {95, 95}, {1.5f, Color32::from_gray(180)});
    p.circle_stroke({50, 40}, 20.0f * s.value + 5.0f, {2.0f, Color32::white});
    p.image(s.image, {{100, 10}, {140, 50}}, {{0, 0}, {1, 1}}, Color32::white);
    p.text({20, 100}, Align2::left_top(), "0.25 dB", FontId{12.0f, FontFamily::proportional()},
           Color32::from_rgb(230, 230, 235));
    p.text({130, 100}, Align2::left_top(), "past the edge",
           FontId{12.0f, FontFamily::proportional()}, Color32::from_rgb(255, 221, 153));
}

const Rect k_clip{{10, 10}, {150, 120}};

void draw_tail(const Painter& p, const Scene& s) {
    p.polyline({{20, 110}, {60, 105 + 5 * s.value}, {100, 112}},
               {2.0f, Color32::from_rgb(255, 91, 0)});
}

// A highlight ring put under the scene later in the pass, as the widgets'
// link rings are: the replayed shapes follow it in the output.
void paint_ring(const Ui& ui, ShapeSlot slot) {
    ui.slot_painter(slot).circle_stroke({50, 40}, 31.0f, {1.5f, Color32::from_rgb(0, 220, 255)});
}

RawInput input_at(int pass, float scale = 1.0f) {
    RawInput in;
    in.screen_rect = {{0, 0}, {300, 200}};
    in.time = pass / 60.0;
    in.native_pixels_per_point = scale;
    return in;
}

// A context that draws the scene through a cache and counts the drawings.
struct CachedHost {
    GuiContext ctx;
    TextureId image = ctx.load_texture("img", ColorImage{2, 1, {Color32::white, Color32::black}},
                                       TextureOptions{})
                          .id();
    int drawn = 0;
    int pass = 0;

    Primitives run(const Scene& scene, std::uint64_t key, float scale = 1.0f, bool enabled = true,
                   Rect clip = k_clip) {
        auto out = ctx.run(input_at(++pass, scale), [&](Ui& ui) {
            ui.enabled_scope(enabled, [&](Ui& inner) {
                auto& cache = ctx.temp_or_insert(Id::from_text("scene"), ShapeCache{});
                const Painter painter = inner.painter().with_clip_rect(clip);
                const ShapeSlot ring = painter.add_placeholder();
                painter.cached(cache, key, [&](const Painter& p) {
                    ++drawn;
                    draw_scene(p, Scene{scene.value, image});
                });
                // A second cache right after the first: its triangles join
                // the command of the first one's last run.
                auto& tail = ctx.temp_or_insert(Id::from_text("tail"), ShapeCache{});
                painter.cached(tail, key, [&](const Painter& p) { draw_tail(p, scene); });
                paint_ring(inner, ring);
            });
        });
        return ctx.tessellate(std::move(out.shapes), out.pixels_per_point);
    }
};

// The same scene drawn directly, in a context of its own at the same pass.
std::vector<Corner> direct(const Scene& scene, int passes, float scale = 1.0f,
                           bool enabled = true) {
    GuiContext ctx;
    const TextureId image =
        ctx.load_texture("img", ColorImage{2, 1, {Color32::white, Color32::black}},
                         TextureOptions{})
            .id();
    Primitives last;
    for (int pass = 1; pass <= passes; ++pass) {
        auto out = ctx.run(input_at(pass, scale), [&](Ui& ui) {
            ui.enabled_scope(enabled, [&](Ui& inner) {
                const Painter painter = inner.painter().with_clip_rect(k_clip);
                const ShapeSlot ring = painter.add_placeholder();
                draw_scene(painter, Scene{scene.value, image});
                draw_tail(painter, scene);
                paint_ring(inner, ring);
            });
        });
        last = ctx.tessellate(std::move(out.shapes), out.pixels_per_point);
    }
    // The image's id differs between contexts; corners compare by texture
    // role, so ids are mapped to 0 (atlas), 1 (the image).
    auto c = corners(last);
    const std::uint64_t atlas = c.empty() ? 0 : c.front().texture;
    for (auto& k : c) k.texture = k.texture == atlas ? 0 : 1;
    return c;
}

std::vector<Corner> by_role(const Primitives& p) {
    auto c = corners(p);
    const std::uint64_t atlas = c.empty() ? 0 : c.front().texture;
    for (auto& k : c) k.texture = k.texture == atlas ? 0 : 1;
    return c;
}

TEST(ShapeCache, AReplayGivesTheTrianglesOfADirectDrawing) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        CachedHost host;
        const Scene scene{0.25f, {}};
        for (int i = 0; i < 3; ++i) host.run(scene, 7, scale);  // fonts settle, then replays
        const int drawn = host.drawn;
        const auto replayed = host.run(scene, 7, scale);
        EXPECT_EQ(host.drawn, drawn) << "the fourth pass replays";
        const auto expected = direct(scene, host.pass, scale);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(by_role(replayed), expected);
        // Both textures and two clip rectangles were recorded.
        std::vector<std::uint64_t> textures;
        std::vector<Rect> clips;
        for (const auto& c : expected) {
            if (std::find(textures.begin(), textures.end(), c.texture) == textures.end())
                textures.push_back(c.texture);
            if (std::find(clips.begin(), clips.end(), c.clip) == clips.end())
                clips.push_back(c.clip);
        }
        EXPECT_EQ(textures.size(), 2u);
        EXPECT_GE(clips.size(), 2u);
    }
}

TEST(ShapeCache, WhatTheRecordingDependsOnDrawsItAnew) {
    struct Case {
        const char* what;
        std::function<Primitives(CachedHost&)> change;
        std::function<std::vector<Corner>(int passes)> expected;
    };
    const Scene same{0.25f, {}};
    const Scene moved{0.75f, {}};
    const Case cases[] = {
        {"a new key", [&](CachedHost& h) { return h.run(moved, 8); },
         [&](int n) { return direct(moved, n); }},
        {"a new scale (fonts baked anew)",
         [&](CachedHost& h) {
             h.run(same, 7, 2.0f);  // the atlas is rebuilt before the next pass
             return h.run(same, 7, 2.0f);
         },
         [&](int n) { return direct(same, n, 2.0f); }},
        {"a disabled region (opacity)", [&](CachedHost& h) { return h.run(same, 7, 1.0f, false); },
         [&](int n) { return direct(same, n, 1.0f, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CachedHost host;
        for (int i = 0; i < 3; ++i) host.run(same, 7);
        const int drawn = host.drawn;
        const auto out = c.change(host);
        EXPECT_GT(host.drawn, drawn);
        EXPECT_EQ(by_role(out), c.expected(host.pass));
    }
    // Another painter clip: drawn anew under it.
    CachedHost host;
    for (int i = 0; i < 3; ++i) host.run(same, 7);
    const int drawn = host.drawn;
    host.run(same, 7, 1.0f, true, Rect{{10, 10}, {60, 60}});
    EXPECT_EQ(host.drawn, drawn + 1);
}

TEST(ShapeCache, ADrawingThatReservesASlotIsDrawnEveryPassAndNotKept) {
    GuiContext ctx;
    int drawn = 0;
    std::vector<Color32> ring_colours;
    for (int pass = 1; pass <= 3; ++pass) {
        auto out = ctx.run(input_at(pass), [&](Ui& ui) {
            auto& cache = ctx.temp_or_insert(Id::from_text("slotted"), ShapeCache{});
            ShapeSlot slot;
            ui.painter().cached(cache, 1, [&](const Painter& p) {
                ++drawn;
                p.rect_filled({{10, 10}, {50, 50}}, 0, Color32::from_rgb(255, 0, 0));
                slot = p.add_placeholder();
            });
            ui.slot_painter(slot).rect_filled({{20, 20}, {40, 40}}, 0,
                                              Color32::from_rgb(0, 0, 255));
            EXPECT_EQ(cache.vertex_count(), 0u);
        });
        const auto prims = ctx.tessellate(std::move(out.shapes), out.pixels_per_point);
        // The slot's blue square is drawn after the red one on every pass.
        const auto c = corners(prims);
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back().vertex.color, pack_color(Color32::from_rgb(0, 0, 255)));
    }
    EXPECT_EQ(drawn, 3);
}

}  // namespace
