// The toolkit facade without a GPU: premultiplied colours, ids, typed
// temporary memory, texture deltas, input spread over passes, fonts and
// zoom applied at the next pass, repaint requests, and contexts used on
// two threads at once.

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using namespace quelm_gui;

// Time is an argument, so each test sets its own clock and a run does not depend on how long the
// passes really take. Events are handed over in list order, and a test that needs another field,
// such as the native pixel scale, sets it on the returned value.
RawInput input_at(double t, std::vector<Event> events = {}) {
    RawInput in;
    in.screen_rect = {{0, 0}, {400, 300}};
    in.time = t;
    in.events = std::move(events);
    return in;
}

// Expected values are premultiplied. Plain alpha scales the bytes directly: 255 * 128 / 255 = 128.
// linear_multiply scales light instead, so 77 at 0.4 becomes 48, where scaling the byte would give
// 31; alpha is scaled as a plain number, 255 * 0.4 = 102.
TEST(Color32, PremultipliesAndMultipliesInLinearSpace) {
    struct Case {
        Color32 got, want;
    };
    const Case cases[] = {
        {Color32::from_rgba_unmultiplied(255, 0, 0, 128), {128, 0, 0, 128}},
        {Color32::from_rgba_unmultiplied(10, 20, 30, 255), {10, 20, 30, 255}},
        {Color32::from_rgba_unmultiplied(255, 255, 255, 0), {0, 0, 0, 0}},
        {Color32::from_rgb(77, 153, 242).linear_multiply(0.4f), {48, 100, 161, 102}},
        {Color32::from_rgb(77, 153, 242).linear_multiply(1.0f), {77, 153, 242, 255}},
        {Color32::from_rgb(77, 153, 242).linear_multiply(0.0f), {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << int(c.got.r) << "," << int(c.got.g) << "," << int(c.got.b)
                                 << "," << int(c.got.a);
    std::uint8_t u[4];
    // Dividing the alpha back out gives 128 * 255 / 128 = 255, so full red survives the round trip
    // at half alpha.
    Color32{128, 0, 0, 128}.to_unmultiplied(u);
    EXPECT_EQ(u[0], 255);
    EXPECT_EQ(u[3], 128);
}

TEST(Id, StableAndDistinct) {
    EXPECT_EQ(Id::from_text("knob"), Id::from_text("knob"));
    EXPECT_NE(Id::from_text("knob"), Id::from_text("knob2"));
    // Combining is ordered: a child "b" under "a" must differ from a child "a" under "b",
    // otherwise nested widgets could share state.
    EXPECT_NE(Id::from_text("a").with("b"), Id::from_text("b").with("a"));
    EXPECT_NE(Id::from_text("a").with(std::uint64_t{1}), Id::from_text("a").with(std::uint64_t{2}));
}

// The key is the id together with the type, so storing a second type under an id leaves the first
// value in place.
TEST(TempMemory, OneValuePerIdAndType) {
    GuiContext ctx;
    const Id id = Id::from_text("shared key");
    ctx.insert_temp<std::uint8_t>(id, 30);
    ctx.insert_temp<float>(id, 1521.0f);  // a second type under the same id
    // The asserts end the test before the lines below would dereference a null pointer.
    ASSERT_NE(ctx.temp<std::uint8_t>(id), nullptr);
    ASSERT_NE(ctx.temp<float>(id), nullptr);
    EXPECT_EQ(*ctx.temp<std::uint8_t>(id), 30);
    EXPECT_EQ(*ctx.temp<float>(id), 1521.0f);
    // The id is in use, but nothing of type int was stored under it, so the lookup gives null and
    // not a converted value.
    EXPECT_EQ(ctx.temp<int>(id), nullptr);
    // The call returns a reference to the stored value: 5 is inserted, the increment acts on the
    // slot itself, and the next lookup reads 6.
    ctx.temp_or_insert<int>(id, 5) += 1;
    EXPECT_EQ(*ctx.temp<int>(id), 6);
    ctx.remove_temp<float>(id);
    EXPECT_EQ(ctx.temp<float>(id), nullptr);
    GuiContext other;
    EXPECT_EQ(other.temp<std::uint8_t>(id), nullptr);  // memory is per context
}

TEST(Textures, UploadOnceFreeWithTheLastHandleIdsNeverReused) {
    GuiContext ctx;
    // This pass takes the font atlas upload out of the way, so the delta of the next pass holds
    // just the image loaded below.
    auto first = ctx.run(input_at(0), [](Ui&) {});
    ASSERT_FALSE(first.textures_delta.set.empty())
        << "the font atlas is uploaded on the first pass";
    const TextureId atlas = first.textures_delta.set.front().first;
    ColorImage img{2, 1, {Color32::white, Color32::black}};
    TextureHandle a = ctx.load_texture("a", img, {});
    TextureHandle copy = a;
    // The texture was loaded between passes, and its upload is delivered with the output of the
    // next pass.
    auto out = ctx.run(input_at(0.1), [](Ui&) {});
    ASSERT_EQ(out.textures_delta.set.size(), 1u);
    EXPECT_EQ(out.textures_delta.set[0].first, a.id());
    EXPECT_GT(a.id().value, atlas.value);
    // Assigning an empty handle drops one of the two references. The texture has to outlive it,
    // because the copy still refers to the same id.
    a = TextureHandle();
    out = ctx.run(input_at(0.2), [](Ui&) {});
    EXPECT_TRUE(out.textures_delta.free.empty()) << "a copy still holds it";
    const TextureId id = copy.id();
    // With the last reference gone, the following pass reports the id in its free list exactly
    // once.
    copy = TextureHandle();
    out = ctx.run(input_at(0.3), [](Ui&) {});
    ASSERT_EQ(out.textures_delta.free.size(), 1u);
    EXPECT_EQ(out.textures_delta.free[0], id);
    // The new id is larger than the freed one, so a stale id kept by a renderer can't come to mean
    // another image.
    TextureHandle b = ctx.load_texture("b", img, {});
    EXPECT_GT(b.id().value, id.value);
}

TEST(Fonts, NewDefinitionsApplyAtTheNextPassWithANewAtlas) {
    GuiContext ctx;
    auto out = ctx.run(input_at(0), [](Ui&) {});
    // Keeps the id of the first atlas, which the pass after set_fonts must release.
    const TextureId atlas = out.textures_delta.set.front().first;
    FontDefinitions defs = FontDefinitions::defaults();
    // The family name has to match the one in the FontId values below; here it maps to the
    // built-in font, so no font file is needed.
    defs.families[FontFamily::named("mono")] = {k_builtin_font_name};
    ctx.set_fonts(defs);
    EXPECT_TRUE(ctx.has_requested_repaint());
    // One pass both frees the old atlas and uploads its replacement, so the renderer has to handle
    // both lists of the same delta.
    out = ctx.run(input_at(0.1), [](Ui& ui) {
        ui.painter().text({0, 0}, Align2::left_top(), "x", FontId{30.0f, FontFamily::named("mono")},
                          Color32::white);
    });
    ASSERT_EQ(out.textures_delta.free.size(), 1u);
    EXPECT_EQ(out.textures_delta.free[0], atlas);
    ASSERT_EQ(out.textures_delta.set.size(), 1u);
    // A size drawn for the first time is baked before the next pass, which
    // the pass asks for at once.
    EXPECT_EQ(out.repaint_delay, 0.0);
    // The same text again: this pass carries one more upload, now with the size of 30 baked in.
    // The pass after it must carry none.
    out = ctx.run(input_at(0.2), [](Ui& ui) {
        ui.painter().text({0, 0}, Align2::left_top(), "x", FontId{30.0f, FontFamily::named("mono")},
                          Color32::white);
    });
    EXPECT_EQ(out.textures_delta.set.size(), 1u);
    out = ctx.run(input_at(0.3), [](Ui& ui) {
        ui.painter().text({0, 0}, Align2::left_top(), "x", FontId{30.0f, FontFamily::named("mono")},
                          Color32::white);
    });
    EXPECT_TRUE(out.textures_delta.set.empty()) << "a baked size uploads nothing more";
}

TEST(Zoom, AppliesAtTheNextPassAndRequestsARepaint) {
    GuiContext ctx;
    ctx.run(input_at(0), [](Ui&) {});
    ctx.set_zoom_factor(2.0f);
    // Changing the zoom between passes has to wake the application, since nothing else would start
    // the pass that applies it.
    EXPECT_TRUE(ctx.has_requested_repaint());
    // The getter reports the new factor at once, while the scale used for drawing changes with the
    // next pass.
    EXPECT_EQ(ctx.zoom_factor(), 2.0f);
    RawInput in = input_at(0.1);
    in.native_pixels_per_point = 1.5f;
    // The effective scale is the native scale times the zoom: 1.5 * 2.0 = 3.0.
    auto out = ctx.run(std::move(in), [](Ui&) {});
    EXPECT_EQ(out.pixels_per_point, 3.0f);
    // Zero, negative, NaN and infinite factors are ignored, and the previous 2.0 stays in force.
    for (const float bad : {0.0f, -1.0f, std::nanf(""), INFINITY}) ctx.set_zoom_factor(bad);
    EXPECT_EQ(ctx.zoom_factor(), 2.0f);
}

TEST(Repaint, DelayIsTheSoonestRequest) {
    GuiContext ctx;
    for (int i = 0; i < 3; ++i) ctx.run(input_at(i * 0.1), [](Ui&) {});  // settle the first passes
    auto out = ctx.run(input_at(1.0), [](Ui&) {});
    // Infinity means that nothing asked for another pass, so the application may sleep until input
    // arrives.
    EXPECT_TRUE(std::isinf(out.repaint_delay));
    // Two requests in one pass reduce to the smaller: min(0.5, 0.25) = 0.25, whatever their order.
    out = ctx.run(input_at(1.1), [](Ui& ui) {
        ui.ctx().request_repaint_after(0.5);
        ui.ctx().request_repaint_after(0.25);
    });
    EXPECT_EQ(out.repaint_delay, 0.25);
    out = ctx.run(input_at(1.2), [](Ui& ui) { ui.ctx().request_repaint(); });
    EXPECT_EQ(out.repaint_delay, 0.0);
    // The address is not opened by the context; it is handed to the caller in the platform output
    // of the same pass.
    out = ctx.run(input_at(1.3), [](Ui& ui) { ui.ctx().open_url("https://example.org"); });
    EXPECT_EQ(out.platform_output.open_urls, (std::vector<std::string>{"https://example.org"}));
}

// A press and a release delivered in one pass are spread over two passes,
// so the click is seen; the pass asks for the next one itself.
TEST(Input, APressAndReleaseInOnePassAreBothSeen) {
    GuiContext ctx;
    int clicks = 0;
    int pressed_passes = 0;
    // One closure serves all passes. The id of the item stays the same from pass to pass, which
    // lets a press in one pass be matched with a release in a later one.
    const auto ui = [&](Ui& root) {
        const auto r = root.interact(Rect{{10, 10}, {60, 60}}, Id::from_text("b"), Sense::click);
        if (r.clicked) ++clicks;
        if (r.is_pointer_button_down_on) ++pressed_passes;
    };
    ctx.run(input_at(0), ui);
    ctx.run(input_at(0.02), ui);
    using namespace events;
    // The move comes first so that the pointer is already over the item when the press is handled.
    auto out =
        ctx.run(input_at(0.04, {PointerMoved{{20, 20}},
                                PointerButtonEvent{{20, 20}, PointerButton::primary, true, {}},
                                PointerButtonEvent{{20, 20}, PointerButton::primary, false, {}}}),
                ui);
    EXPECT_EQ(out.repaint_delay, 0.0);
    EXPECT_TRUE(ctx.has_requested_repaint()) << "the release waits for the next pass";
    // No new events are passed in; the release held back from the previous pass is what completes
    // the click here. The button counts as down in just the pass before, hence one pressed pass
    // and one click.
    ctx.run(input_at(0.06), ui);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pressed_passes, 1);
}

// A slow frame can bring a drag's moves and its release in one pass: the
// release waits, so the UI sees the pointer move with the button held.
TEST(Input, MovesAndAReleaseInOnePassAreSeenAsADrag) {
    GuiContext ctx;
    float dragged = 0.0f;
    int drag_passes = 0;
    // Deltas are summed over the passes, so the check does not depend on how the movement is
    // divided among them.
    const auto ui = [&](Ui& root) {
        const auto r = root.interact(Rect{{10, 10}, {200, 60}}, Id::from_text("s"), Sense::drag);
        if (r.dragged) {
            ++drag_passes;
            dragged += r.drag_delta.x;
        }
    };
    using namespace events;
    ctx.run(input_at(0, {PointerMoved{{20, 20}}}), ui);
    ctx.run(input_at(0.02, {PointerButtonEvent{{20, 20}, PointerButton::primary, true, {}}}), ui);
    // The pointer goes from 20 over 40 to 80 while the button is held, so the drag must add up to
    // 80 - 20 = 60, with no movement lost to the waiting release.
    ctx.run(input_at(0.04, {PointerMoved{{40, 20}}, PointerMoved{{80, 20}},
                            PointerButtonEvent{{80, 20}, PointerButton::primary, false, {}}}),
            ui);
    EXPECT_TRUE(ctx.has_requested_repaint()) << "the release waits for the next pass";
    ctx.run(input_at(0.06), ui);
    EXPECT_GE(drag_passes, 1);
    EXPECT_NEAR(dragged, 60.0f, 0.5f);
    // And a move before a press with no button held does not delay the press.
    int clicks = 0;
    const auto button = [&](Ui& root) {
        if (root.interact(Rect{{10, 10}, {60, 60}}, Id::from_text("b"), Sense::click).clicked)
            ++clicks;
    };
    // Move and press are both handled in this pass. Nothing is left over, so no further pass is
    // requested.
    ctx.run(input_at(0.08, {PointerMoved{{30, 30}},
                            PointerButtonEvent{{30, 30}, PointerButton::primary, true, {}}}),
            button);
    EXPECT_FALSE(ctx.has_requested_repaint());
    ctx.run(input_at(0.10, {PointerButtonEvent{{30, 30}, PointerButton::primary, false, {}}}),
            button);
    EXPECT_EQ(clicks, 1);
}

// A click needs both ends on the item: the press lands at (100, 100), outside the rectangle, and
// the release at (20, 20), inside it, so no click results.
TEST(Input, AClickOutsideIsNoClickAndTheWheelIsInPoints) {
    GuiContext ctx;
    int clicks = 0;
    Vec2 scroll;
    const auto ui = [&](Ui& root) {
        if (root.interact(Rect{{10, 10}, {60, 60}}, Id::from_text("b"), Sense::click).clicked)
            ++clicks;
        // Adding up every pass also catches a wheel event reported twice: the total must be
        // exactly the 60 that was sent.
        scroll = scroll + root.input().scroll_delta;
    };
    using namespace events;
    ctx.run(input_at(0, {PointerMoved{{100, 100}}}), ui);
    ctx.run(input_at(0.02, {PointerButtonEvent{{100, 100}, PointerButton::primary, true, {}}}), ui);
    ctx.run(input_at(0.04, {PointerMoved{{20, 20}},
                            PointerButtonEvent{{20, 20}, PointerButton::primary, false, {}}}),
            ui);
    ctx.run(input_at(0.06, {Wheel{{0, 60}, {}}}), ui);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(scroll.y, 60.0f);
}

// Two contexts on two threads at once: the library's global context is
// switched under a lock, so neither sees the other's state (and the
// sanitizer sees no race).
TEST(Contexts, RunOnTwoThreadsAtOnce) {
    // Each thread owns its context and writes to its own counter, so the threads share nothing but
    // what the library itself shares. The seeds 0 and 1000 keep their texts apart: 0 to 199
    // against 1000 to 1199.
    const auto work = [](int seed, int* texts) {
        GuiContext ctx;
        for (int i = 0; i < 200; ++i) {
            auto out = ctx.run(input_at(i / 60.0), [&](Ui& ui) {
                ui.painter().text({0, 0}, Align2::left_top(), std::to_string(seed + i), FontId{},
                                  Color32::white);
                ui.painter().rect_filled(Rect{{0, 0}, {10, 10}}, 0, Color32::white);
            });
            // Counts the passes that produced something to draw.
            if (!out.shapes.lists.lists.empty()) ++*texts;
        }
    };
    int a = 0;
    int b = 0;
    std::thread t1(work, 0, &a);
    std::thread t2(work, 1000, &b);
    // Both joins must come before the counters are read, as they order the writes of the threads
    // before the checks.
    t1.join();
    t2.join();
    // The bound leaves room for up to ten of the 200 passes without draw lists.
    EXPECT_GE(a, 190);
    EXPECT_GE(b, 190);
}

}  // namespace
