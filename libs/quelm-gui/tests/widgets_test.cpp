// The facade's stock widgets driven through input events over several
// passes, as the editor window feeds them.

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace quelm_gui;
using namespace quelm_gui::events;

// Runs one UI callback against one context, pass after pass, with a clock of its own. The
// callbacks capture a test's locals by reference and run already in the constructor, so those
// locals must be declared and given their starting values before the Driver, and must outlive its
// last pass.
class Driver {
public:
    // Three passes without input run before a test sees the object, so the rectangles its callback
    // captures hold laid-out positions as soon as construction ends.
    explicit Driver(std::function<void(Ui&)> ui) : ui_(std::move(ui)) {
        for (int i = 0; i < 3; ++i) pass({});
    }
    // Gives the output of the last pass run, which need not be the one that took the events. One
    // call runs the callback between one and seven times, so a callback must cope with repeats:
    // counters may grow only on a real click or change, and per-pass lists must be reset.
    FullOutput pass(std::vector<Event> events) {
        RawInput in;
        in.screen_rect = {{0, 0}, {400, 300}};
        // The clock moves on by 0.02 in the follow-up passes too, so time never stands still or
        // goes back between two runs.
        in.time = t_ += 0.02;
        in.events = std::move(events);
        auto out = ctx.run(std::move(in), ui_);
        // Serve the passes the toolkit asks for (spread input, settling),
        // as the editor window does.
        for (int i = 0; i < 6 && (out.repaint_delay == 0.0 || ctx.has_requested_repaint()); ++i) {
            // The follow-ups carry no events of their own, so nothing is fed in twice.
            RawInput more;
            more.screen_rect = {{0, 0}, {400, 300}};
            more.time = t_ += 0.02;
            out = ctx.run(std::move(more), ui_);
        }
        return out;
    }
    // The pointer arrives in a pass of its own before the button goes down, and stays at p
    // afterwards. Press and release share one pass; if the toolkit splits them up, the follow-up
    // passes in pass() deliver the rest.
    void click(Vec2 p, PointerButton b = PointerButton::primary) {
        pass({PointerMoved{p}});
        pass({PointerButtonEvent{p, b, true, {}}, PointerButtonEvent{p, b, false, {}}});
    }
    GuiContext ctx;

private:
    std::function<void(Ui&)> ui_;
    double t_ = 0.0;
};

TEST(Widgets, ButtonClicks) {
    int clicks = 0;
    Rect where;
    Driver d([&](Ui& ui) {
        const auto r = ui.button("Apply");
        where = r.rect;
        if (r.clicked) ++clicks;
    });
    ASSERT_TRUE(where.is_positive());
    d.click(where.center());
    EXPECT_EQ(clicks, 1);
    // A point 50 right of and below the button's far corner misses it, so the count stays at 1.
    d.click(where.max + Vec2{50, 50});
    EXPECT_EQ(clicks, 1);
}

TEST(Widgets, StockWidgetsKeepTheirSizeInPointsAtEveryZoom) {
    // Fonts are baked at the pixel size of the zoom: a button's text must
    // still measure about the same number of points (the built-in bitmap
    // face rounds its glyph widths differently at each size; text laid out
    // in pixels would be the zoom times wider).
    Rect at_one;
    // Zoom 1 has to come first: its pass through the loop sets the reference that the later zooms
    // are measured against.
    for (const float zoom : {1.0f, 1.5f, 2.0f}) {
        Rect where;
        Driver d([&](Ui& ui) { where = ui.button("METERS & UTILITIES").rect; });
        // The constructor has already laid the button out at the initial zoom, so further passes
        // must run before the rectangle is read.
        d.ctx.set_zoom_factor(zoom);
        d.pass({});
        d.pass({});
        if (zoom == 1.0f) at_one = where;
        // A button 100 points wide at zoom 1 may measure 90 to 110 at the others.
        EXPECT_NEAR(where.width(), at_one.width(), 0.1 * at_one.width()) << "zoom " << zoom;
        EXPECT_NEAR(where.height(), at_one.height(), 0.1 * at_one.height()) << "zoom " << zoom;
    }
}

TEST(Widgets, ComboBoxOpensAndSelects) {
    int selected = 0;
    Rect box;
    std::vector<Rect> entries;
    Driver d([&](Ui& ui) {
        const char* names[] = {"Economy", "Standard", "Ultra"};
        // The list's callback runs only while the list is open. Without this reset, old entries
        // would make a closed list look open, and repeated passes would push the count past three.
        entries.clear();
        box = ui.combo_box(Id::from_text("quality"), 120.0f, names[selected], [&](Ui& list) {
                    for (int i = 0; i < 3; ++i) {
                        const auto r = list.selectable(i == selected, names[i]);
                        entries.push_back(r.rect);
                        if (r.clicked) selected = i;
                    }
                }).rect;
    });
    ASSERT_TRUE(box.is_positive());
    EXPECT_TRUE(entries.empty());
    d.click(box.center());
    ASSERT_EQ(entries.size(), 3u) << "the list did not open";
    d.click(entries[2].center());
    EXPECT_EQ(selected, 2);
    // The pass that reports the choice has itself filled the entries, so emptiness can only be
    // seen in a later one.
    d.pass({});
    EXPECT_TRUE(entries.empty()) << "a chosen entry closes the list";
}

TEST(Widgets, FramedWidgetsAreTheInteractHeightWithTheirTextCentred) {
    // Combo boxes, buttons and a drag value's text field are the spacing's
    // interact height whatever the body text size and the zoom, with their
    // text centred in it.
    for (const float body : {12.5f, 14.0f}) {
        for (const float zoom : {1.0f, 1.5f}) {
            Rect combo, button, field;
            double value = 100.0;
            DragValueOptions o;
            o.width = 60.0f;
            o.parse = [](std::string_view) { return std::optional<double>{}; };
            Driver d([&](Ui& ui) {
                combo = ui.combo_box(Id::from_text("c"), 80.0f, "Envelope", [](Ui&) {}).rect;
                button = ui.button("v METERS & UTILITIES").rect;
                field = ui.drag_value(Id::from_text("zoom"), value, o).rect;
            });
            // Changes the body size in a copy of the current spacing, so the interact height
            // compared below stays as it was.
            Spacing sp = d.ctx.spacing();
            sp.body_text_size = body;
            d.ctx.set_spacing(sp);
            d.ctx.set_zoom_factor(zoom);
            d.pass({});
            const std::string where =
                "body " + std::to_string(body) + " zoom " + std::to_string(zoom);
            EXPECT_FLOAT_EQ(combo.height(), sp.interact_height) << where;
            EXPECT_FLOAT_EQ(button.height(), sp.interact_height) << where;
            // Typing: the library's text field fills the value's box. Its
            // frame is drawn in the inactive fill (as the button above it),
            // its anti-aliased edge half a point inside the box.
            d.click(field.center());
            const FullOutput out = d.pass({});
            ASSERT_TRUE(d.ctx.wants_keyboard_input()) << where;
            const std::uint32_t frame = pack_color(d.ctx.visuals().widgets.inactive.bg_fill);
            // Starting values no vertex will reach: if none has the frame's colour, both checks
            // below fail instead of passing by accident.
            float top = 1e9f;
            float bottom = -1e9f;
            for (const auto& list : out.shapes.lists.lists) {
                for (const auto& v : list.vertices) {
                    // The button shares this fill colour, so vertices more than a point above the
                    // field are left out.
                    if (v.color != frame || v.y < field.min.y - 1.0f) continue;
                    top = std::min(top, v.y);
                    bottom = std::max(bottom, v.y);
                }
            }
            // Half a point for the anti-aliased edge, plus a little for rounding.
            EXPECT_NEAR(top, field.min.y, 0.51f) << where;
            EXPECT_NEAR(bottom, field.max.y, 0.51f) << where;
        }
    }
}

TEST(Widgets, ContextMenuOpensOnASecondaryClick) {
    int chosen = 0;
    bool open = false;
    Rect item;
    const Rect target{{200, 200}, {260, 240}};
    Driver d([&](Ui& ui) {
        const auto r = ui.interact(target, Id::from_text("knob"), Sense::click_and_drag);
        // Cleared on every pass, since the menu's callback can only set it.
        open = false;
        ui.context_menu(r, Id::from_text("knob").with("link_context_menu"), [&](Ui& menu) {
            open = true;
            const auto e = menu.selectable(false, "Link");
            item = e.rect;
            if (e.clicked) {
                ++chosen;
                menu.close_popup();
            }
        });
    });
    d.click(target.center());
    EXPECT_FALSE(open);
    d.click(target.center(), PointerButton::secondary);
    ASSERT_TRUE(open);
    d.click(item.center());
    EXPECT_EQ(chosen, 1);
    // The pass that takes the choice still sets the flag, so this holds only once a follow-up pass
    // has run without the menu.
    EXPECT_FALSE(open);
}

TEST(Widgets, ADisabledRegionDimsAndIgnoresThePointer) {
    int clicks = 0;
    bool enabled = false;
    const Rect target{{10, 10}, {60, 60}};
    Driver d([&](Ui& ui) {
        ui.enabled_scope(enabled, [&](Ui& inner) {
            if (inner.interact(target, Id::from_text("t"), Sense::click).clicked) ++clicks;
            inner.painter().rect_filled(target, 0, Color32::white);
        });
    });
    d.click(target.center());
    EXPECT_EQ(clicks, 0);
    auto out = d.pass({});
    auto prims = d.ctx.tessellate(std::move(out.shapes), 1.0f);
    ASSERT_FALSE(prims.lists.empty());
    const std::uint32_t c = prims.lists[0].vertices.back().color;
    // The top byte is alpha: white's 255 at half opacity is 127.5, rounded to 128.
    EXPECT_EQ(c >> 24, 128u) << "half the opacity";
    enabled = true;
    d.click(target.center());
    EXPECT_EQ(clicks, 1);
}

TEST(Widgets, VisibilityFollowsTheClip) {
    // Both flags start opposite to the expected result, so a callback that never ran would fail
    // the test.
    bool inside = false;
    bool outside = true;
    Driver d([&](Ui& ui) {
        Ui child = ui.child_ui(Rect{{0, 0}, {100, 100}}, Id::from_text("c"));
        // Overlaps the child's area only from 90 to 100 on both axes, which is enough to count as
        // visible; the next one starts at 150, wholly outside.
        inside = child.is_rect_visible(Rect{{90, 90}, {120, 120}});
        outside = child.is_rect_visible(Rect{{150, 0}, {200, 50}});
    });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
}

// A UI that fails inside an open popup and a disabled region leaves the
// library's stacks unbalanced; the pass unwinds them, reports the failure,
// and the next pass runs normally.
TEST(Widgets, AFailureInsideAPopupLeavesTheContextUsable) {
    bool fail = false;
    Rect box;
    int passes_after = 0;
    Driver d([&](Ui& ui) {
        ui.enabled_scope(true, [&](Ui& inner) {
            box = inner
                      .combo_box(Id::from_text("c"), 100.0f, "x",
                                 [&](Ui&) {
                                     if (fail) throw std::runtime_error("boom");
                                 })
                      .rect;
        });
        if (!fail) ++passes_after;
    });
    d.click(box.center());  // open the list
    fail = true;
    RawInput in;
    in.screen_rect = {{0, 0}, {400, 300}};
    EXPECT_THROW(d.ctx.run(std::move(in),
                           [&](Ui& ui) {
                               ui.enabled_scope(false, [&](Ui& inner) {
                                   // The same id inside an enabling scope as before, so the list
                                   // opened by the click is still open and its callback gets to
                                   // throw.
                                   inner.combo_box(Id::from_text("c"), 100.0f, "x",
                                                   [&](Ui&) { throw std::runtime_error("boom"); });
                               });
                           }),
                 std::runtime_error);
    fail = false;
    const int before = passes_after;
    d.pass({});
    // The counter is raised at the callback's very end, so growth shows that a whole pass went
    // through.
    EXPECT_GT(passes_after, before);
}

TEST(Widgets, DragValueDragsAndTakesTypedText) {
    double value = 100.0;
    int changes = 0;
    Rect where;
    DragValueOptions o;
    o.min = 50;
    o.max = 200;
    // One unit per point: a drag of 10 points takes 100 to 110.
    o.speed = 1.0;
    o.width = 80;
    o.format = [](double v) { return std::to_string(static_cast<int>(v)) + " %"; };
    // Reads the leading digits and stops at the first other character, so "110 %" gives 110, while
    // text that doesn't start with a digit gives no value.
    o.parse = [](std::string_view t) -> std::optional<double> {
        double v = 0;
        bool any = false;
        for (const char c : t) {
            if (c < '0' || c > '9') break;
            v = v * 10 + (c - '0');
            any = true;
        }
        return any ? std::optional<double>(v) : std::nullopt;
    };
    Driver d([&](Ui& ui) {
        const auto r = ui.drag_value(Id::from_text("zoom"), value, o);
        where = r.rect;
        if (r.changed) ++changes;
    });
    // A drag of 10 points to the right.
    const Vec2 c = where.center();
    d.pass({PointerMoved{c}});
    d.pass({PointerButtonEvent{c, PointerButton::primary, true, {}}});
    d.pass({PointerMoved{c + Vec2{4, 0}}});
    d.pass({PointerMoved{c + Vec2{10, 0}}});
    d.pass({PointerButtonEvent{c + Vec2{10, 0}, PointerButton::primary, false, {}}});
    EXPECT_EQ(value, 110.0);
    EXPECT_FALSE(d.ctx.wants_keyboard_input()) << "a drag is no click";
    // A click opens the text field; typed text applies on Enter, clamped.
    d.click(where.center());
    d.pass({});
    EXPECT_TRUE(d.ctx.wants_keyboard_input());
    // The old text has to be replaced: nines appended to "110 %" would be cut off at the space and
    // read as 110.
    d.pass({KeyEvent{Key::a, true, false, {true, true, false, false, true}},
            KeyEvent{Key::a, false, false, {}}});
    // Reads as 999, which the maximum brings down to 200.
    d.pass({Text{"9"}, Text{"9"}, Text{"9"}});
    d.pass({KeyEvent{Key::enter, true, false, {}}, KeyEvent{Key::enter, false, false, {}}});
    EXPECT_EQ(value, 200.0);
    EXPECT_FALSE(d.ctx.wants_keyboard_input());
    // Escape leaves the value alone.
    d.click(where.center());
    d.pass({Text{"7"}, Text{"0"}});
    d.pass({KeyEvent{Key::escape, true, false, {}}, KeyEvent{Key::escape, false, false, {}}});
    d.pass({});
    EXPECT_EQ(value, 200.0);
    // At least one change from the drag and one from the typed text; a drag over several passes
    // may report more.
    EXPECT_GE(changes, 2);
}

}  // namespace
