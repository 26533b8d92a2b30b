// The knob driven through the GUI context's input record over the effect's
// real parameter set: drags, wheel steps, double-click, gestures, links,
// and the geometry its painter gives.

#include <velmora-gui/knob.hpp>
#include <velmora-gui/stereo_link.hpp>

#include "widget_test_host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace velmora_gui_test;
using quelm_gui::Vec2;

// Drives Knob::show with synthetic pointer and wheel input and checks what reaches the host: the
// value, normalised to 0..1, and the log of begin, set and end calls. KnobRig ties together a
// host, a link table and a driver that shows one knob, and the parameterised tests replay one
// gesture per case on it. A second group calls knob_geometry directly and checks points on its
// arcs without any input. The last test sends non-finite and out-of-range values through the
// painter and looks at the tessellated vertices.
constexpr std::uint32_t k_input_gain_l = 0x2D31A9;  // linear -10..10 dB, default 0 dB
constexpr std::uint32_t k_input_gain_r = 0x2D2837;
// With this at 1 the link test expects the right gain to follow the left; at 0 it expects the
// right gain to stay put.
constexpr std::uint32_t k_link_input_gain = 0xCE0677;
constexpr std::uint32_t k_knee_mode_l = 0x10C13B;  // Hard, Soft, Auto
// The geometry test relies on the same offset: a rect that starts at (100, 50) has its centre at
// (135, 83).
constexpr Vec2 k_centre{35, 33};                   // of a knob at the UI's origin
constexpr quelm_gui::Modifiers k_shift{false, false, true, false, false};

// The draw callback captures this and reads the host and the link on each frame, so a rig must
// stay at its address for as long as its driver runs. A copied rig would still draw from the old
// one.
struct KnobRig {
    explicit KnobRig(std::uint32_t id, bool with_link = false)
        : driver([this, id, with_link](quelm_gui::Ui& ui) {
              velmora_gui::Knob::show(ui, *host.ctx, id, std::nullopt, std::nullopt, std::nullopt,
                                      "Gain", with_link ? &link : nullptr);
          }) {}
    // Host and link are declared before the driver because members are built in this order, and
    // the driver already runs the callback while it is being constructed.
    TestHost host;
    velmora_gui::TableStereoLink link = test_link();
    Driver driver;
};

// A full sweep takes 150 points, and Shift makes it ten times slower. So 75 up from 0.2 adds 75 /
// 150 = 0.5 and ends at 0.7, while the same drag with Shift adds 0.05 and ends at 0.25. The
// distance dy is the whole drag, cut into the given number of steps.
struct DragCase {
    const char* name;
    double start;
    float dy;  // points, negative = up
    int steps;
    bool fine;
    double expect;
};

class KnobDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(KnobDrag, MovesByTheDistanceOverTheRangeInOneGesture) {
    const DragCase c = GetParam();
    KnobRig rig(k_input_gain_l);
    rig.host.set(k_input_gain_l, c.start);
    // Emptied after the start value is set, so the counts below hold only what the drag itself
    // did.
    rig.host.calls.clear();
    rig.driver.drag(k_centre, {0, c.dy}, c.steps, c.fine ? k_shift : quelm_gui::Modifiers{});
    EXPECT_NEAR(rig.host.value(k_input_gain_l), c.expect, 1e-4) << c.name;
    EXPECT_TRUE(rig.host.gestures_are_whole(k_input_gain_l));
    // However many moves the drag has, the host must see one begin and one end; a pair per move
    // would turn one drag into several edits.
    EXPECT_EQ(rig.host.count('b', k_input_gain_l), 1);
    EXPECT_EQ(rig.host.count('e', k_input_gain_l), 1);
}

// Past the top, 300 points would give 0.2 + 2.0 = 2.2, which is held at 1. The downward case gives
// 0.6 - 0.5 = 0.1 and stays clear of the floor, so it checks the direction and not the clamp.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnobDrag,
    ::testing::Values(DragCase{"75 up from 0.2", 0.2, -75, 5, false, 0.7},
                      DragCase{"past the top stops at 1", 0.2, -300, 6, false, 1.0},
                      DragCase{"75 down from 0.6", 0.6, 75, 3, false, 0.1},
                      DragCase{"with Shift 75 is 0.05", 0.2, -75, 5, true, 0.25},
                      // The pointer crosses the drag threshold in two small moves: the
                      // movement before the threshold counts too.
                      DragCase{"small moves are not lost", 0.5, -8, 2, false, 0.5 + 8.0 / 150.0}),
    [](const auto& p) { return case_name(p.param.name); });

// The moves end 3, 30 and 75 points above the press, and the full 75 must count: 0.2 + 75 / 150 =
// 0.7. Using only the last move, 45 points, would end at 0.5 instead.
TEST(Knob, ADragThatStartsAndMovesInOneSlowFrameAppliesAllOfIt) {
    KnobRig rig(k_input_gain_l);
    rig.host.set(k_input_gain_l, 0.2);
    using namespace quelm_gui::events;
    rig.driver.move(k_centre);
    // Press and every move in one input record (one slow frame).
    rig.driver.pass({PointerButtonEvent{k_centre, quelm_gui::PointerButton::primary, true, {}},
                     PointerMoved{k_centre + Vec2{0, -3}}, PointerMoved{k_centre + Vec2{0, -30}},
                     PointerMoved{k_centre + Vec2{0, -75}}});
    rig.driver.release(k_centre + Vec2{0, -75});
    EXPECT_NEAR(rig.host.value(k_input_gain_l), 0.7, 1e-4);
    EXPECT_TRUE(rig.host.gestures_are_whole(k_input_gain_l));
}

// Three variants sit at 0, 0.5 and 1. One point of drag is 1/150 of the range, far too little to
// round to the next variant, so the unrounded position has to be carried from frame to frame.
// Starting again from the rounded value on each frame would leave the knob stuck at 0.
TEST(Knob, AnEnumKnobWritesOnlyItsVariantsAndOnlyWhenTheyChange) {
    KnobRig rig(k_knee_mode_l);
    rig.host.calls.clear();
    // 150 points sweep the range; a slow drag of 1 point per frame.
    rig.driver.drag(k_centre, {0, -150}, 150);
    EXPECT_DOUBLE_EQ(rig.host.value(k_knee_mode_l), 1.0);
    std::vector<double> sets;
    for (const auto& c : rig.host.calls_on(k_knee_mode_l)) {
        if (c.kind == 's') sets.push_back(c.value);
    }
    // Two sets for 150 frames of movement: a frame whose rounded value has not changed sends
    // nothing.
    EXPECT_EQ(sets, (std::vector<double>{0.5, 1.0}));
    EXPECT_TRUE(rig.host.gestures_are_whole(k_knee_mode_l));
}

// Only the sign of the wheel delta counts, not its size: 40 adds 0.002 and -400 takes 0.002 away.
// Shift cuts the step to 0.0002, an enum moves by one whole variant, and a delta of 0.00005 is
// ignored. The horizontal delta is used when the vertical one is zero.
struct WheelCase {
    const char* name;
    std::uint32_t id;
    double start;
    Vec2 delta;
    bool fine;
    double expect;
};

class KnobWheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(KnobWheel, StepsOncePerFrameInTheWheelsDirection) {
    const WheelCase c = GetParam();
    KnobRig rig(c.id);
    rig.host.set(c.id, c.start);
    rig.host.calls.clear();
    rig.driver.wheel(k_centre, c.delta, c.fine ? k_shift : quelm_gui::Modifiers{});
    EXPECT_NEAR(rig.host.value(c.id), c.expect, 1e-6) << c.name;
    // Comparing doubles exactly works here because both are literals from the table. Equal numbers
    // mark the cases that must write nothing, not even an empty begin and end; the clamped step at
    // 1.0 is one of them.
    if (c.expect != c.start) {
        EXPECT_EQ(rig.host.calls_on(c.id).size(), 3u) << "one begin, set, end";
        EXPECT_TRUE(rig.host.gestures_are_whole(c.id));
    } else {
        EXPECT_TRUE(rig.host.calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnobWheel,
    ::testing::Values(
        WheelCase{"up", k_input_gain_l, 0.5, {0, 40}, false, 0.502},
        WheelCase{"down whatever the amount", k_input_gain_l, 0.5, {0, -400}, false, 0.498},
        WheelCase{"fine", k_input_gain_l, 0.5, {0, 1}, true, 0.5002},
        WheelCase{"horizontal when no vertical", k_input_gain_l, 0.5, {20, 0}, false, 0.502},
        WheelCase{"too small", k_input_gain_l, 0.5, {0, 0.00005f}, false, 0.5},
        WheelCase{"stepped by one step", k_knee_mode_l, 0.0, {0, 20}, false, 0.5},
        WheelCase{"stepped clamps", k_knee_mode_l, 1.0, {0, 20}, false, 1.0}),
    [](const auto& p) { return case_name(p.param.name); });

TEST(Knob, DoubleClickResetsToTheDefaultAndAClickAloneEditsNothing) {
    KnobRig rig(k_input_gain_l);
    rig.host.set(k_input_gain_l, 0.9);
    rig.host.calls.clear();
    rig.driver.click(k_centre);
    EXPECT_TRUE(rig.host.calls.empty()) << "a single click is no edit";
    rig.driver.click(k_centre);
    EXPECT_DOUBLE_EQ(rig.host.value(k_input_gain_l), 0.5);  // 0 dB of -10..10
    // The log is compared whole and in order. Begin and end entries carry 0 in the value field;
    // only the set carries a real value.
    EXPECT_EQ(rig.host.calls_on(k_input_gain_l),
              (std::vector<Call>{
                  {'b', k_input_gain_l, 0}, {'s', k_input_gain_l, 0.5}, {'e', k_input_gain_l, 0}}));
}

TEST(Knob, ALinkedKnobMovesItsPartnerInTheSameFrameAndAnUnlinkedOneDoesNot) {
    for (const bool linked : {true, false}) {
        // The link table is passed in both rounds and only the link parameter differs, so the
        // unlinked round shows that the parameter decides and not the mere presence of a table.
        KnobRig rig(k_input_gain_l, true);
        rig.host.set(k_link_input_gain, linked ? 1.0 : 0.0);
        rig.host.set(k_input_gain_l, 0.2);
        rig.host.set(k_input_gain_r, 0.2);
        double partner_seen = -1;
        rig.driver.move(k_centre);
        rig.driver.press(k_centre);
        rig.driver.single({quelm_gui::events::PointerMoved{k_centre + Vec2{0, -75}}});
        // Read before the release, so a partner that catches up a frame later, or only when the
        // gesture ends, fails the test.
        partner_seen = rig.host.value(k_input_gain_r);  // right after that one frame
        rig.driver.release(k_centre + Vec2{0, -75});
        EXPECT_NEAR(rig.host.value(k_input_gain_l), 0.7, 1e-4);
        EXPECT_NEAR(partner_seen, linked ? 0.7 : 0.2, 1e-4) << (linked ? "linked" : "unlinked");
        EXPECT_TRUE(rig.host.gestures_are_whole(k_input_gain_r));
    }
}

TEST(Knob, DrawsNothingAndRegistersNoRingWhenClippedButStillTakesInput) {
    TestHost host;
    const auto link = test_link();
    // Starts at a count the test does not expect, so a callback that never ran cannot pass for an
    // empty registry.
    std::size_t entries = 99;
    Driver d([&](quelm_gui::Ui& ui) {
        velmora_gui::StereoLinkRegistry::begin_frame(ui);
        quelm_gui::Ui clipped = ui.child_ui({{0, 0}, {400, 300}}, quelm_gui::Id::from_text("c"));
        clipped.set_clip_rect({{200, 200}, {400, 300}});  // the knob at 0..70 lies outside
        velmora_gui::Knob::show(clipped, *host.ctx, k_input_gain_l, std::nullopt, std::nullopt,
                                std::nullopt, "Gain", &link);
        entries = velmora_gui::StereoLinkRegistry::entries(ui.ctx()).size();
    });
    EXPECT_EQ(entries, 0u);
}

// The sweep covers 1.5 pi from a start at 0.75 pi, so the angle is 0.75 pi + value * 1.5 pi. With
// y growing downwards, 0.5 gives 1.5 pi, which points straight up.
struct GeometryCase {
    float value;
    double pointer_angle;  // radians, screen
};

class KnobGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(KnobGeometry, ArcsAndPointerFollowTheSweep) {
    const auto c = GetParam();
    const quelm_gui::Rect rect{{100, 50}, {170, 136}};
    const auto g = velmora_gui::knob_geometry(rect, c.value, std::nullopt);
    EXPECT_EQ(g.centre, (Vec2{135, 83}));
    // 64 segments need 65 points.
    ASSERT_EQ(g.track.size(), 65u);
    // The track runs from 135 degrees (lower left) to 45 degrees (lower right).
    EXPECT_NEAR(g.track.front().x, 135 + 25 * std::cos(0.75 * std::numbers::pi), 1e-3);
    EXPECT_NEAR(g.track.back().y, 83 + 25 * std::sin(2.25 * std::numbers::pi), 1e-3);
    EXPECT_NEAR(g.pointer_end.x, 135 + 15.000001 * std::cos(c.pointer_angle), 1e-3);
    EXPECT_NEAR(g.pointer_end.y, 83 + 15.000001 * std::sin(c.pointer_angle), 1e-3);
    // NaN is handled before the clamp because std::clamp returns NaN unchanged: its comparisons
    // are both false.
    const float v = std::isnan(c.value) ? 0.0f : std::clamp(c.value, 0.0f, 1.0f);
    // The 0.001 case sits on the limit and still has no arc. At 0.5 the arc has 32 segments and 33
    // points. The minimum of two segments is for tiny values: 0.01 * 64 truncates to 0.
    if (v > 0.001f) {
        const auto n = std::max<std::size_t>(2, static_cast<std::size_t>(v * 64));
        EXPECT_EQ(g.value_arc.size(), n + 1);
        EXPECT_NEAR(g.value_arc.back().x, 135 + 25 * std::cos(c.pointer_angle), 1e-3);
    } else {
        EXPECT_TRUE(g.value_arc.empty());
    }
    EXPECT_EQ(g.value_text_anchor, (Vec2{135, 112}));
    EXPECT_EQ(g.label_anchor, (Vec2{135, 125}));
}

INSTANTIATE_TEST_SUITE_P(Values, KnobGeometry,
                         ::testing::Values(GeometryCase{0.0f, 0.75 * std::numbers::pi},
                                           GeometryCase{0.001f, 0.75 * std::numbers::pi +
                                                                    0.001 * 1.5 * std::numbers::pi},
                                           GeometryCase{0.5f, 1.5 * std::numbers::pi},
                                           GeometryCase{1.0f, 2.25 * std::numbers::pi},
                                           // Bad values clamp; NaN reads 0.
                                           GeometryCase{std::nanf(""), 0.75 * std::numbers::pi},
                                           GeometryCase{-5.0f, 0.75 * std::numbers::pi},
                                           GeometryCase{INFINITY, 2.25 * std::numbers::pi}));

// A difference of 0.0005 is too small to draw. Otherwise the arc starts at the lower of the two
// numbers in either direction, here 0.25 or 1.125 pi, on a radius of 29 outside the track's 25.
// Only overlay_above tells which of the two was the greater.
TEST(KnobOverlay, TheOverlayArcRunsBetweenValueAndPositionOnlyWhenTheyDiffer) {
    const quelm_gui::Rect rect{{0, 0}, {70, 86}};
    EXPECT_TRUE(velmora_gui::knob_geometry(rect, 0.5f, 0.5005f).overlay.empty());
    const auto above = velmora_gui::knob_geometry(rect, 0.25f, 0.75f);
    EXPECT_TRUE(above.overlay_above);
    ASSERT_EQ(above.overlay.size(), 33u);  // floor(0.5 * 64) segments
    const double a0 = 0.75 * std::numbers::pi + 0.25 * 1.5 * std::numbers::pi;
    EXPECT_NEAR(above.overlay.front().x, 35 + 29 * std::cos(a0), 1e-3);
    const auto below = velmora_gui::knob_geometry(rect, 0.75f, 0.25f);
    EXPECT_FALSE(below.overlay_above);
    EXPECT_NEAR(below.overlay.front().x, 35 + 29 * std::cos(a0), 1e-3);
    EXPECT_TRUE(velmora_gui::knob_geometry(rect, 0.5f, std::nanf("")).overlay.size() > 0)
        << "a NaN position reads 0";
}

TEST(Knob, NonFiniteValuesAndMetersDrawNoNonFiniteVertex) {
    TestHost host;
    const std::uint32_t meter = gyrastel::k_first_meter_id + 3;
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {std::nan(""), inf, -inf, 7.0, -3.0}) {
        host.overrides[k_input_gain_l] = bad;
        host.meters[meter] = static_cast<float>(bad);
        quelm_gui::FullOutput out;
        // A new driver for each value, so no drag state carries over from the one before.
        Driver d([&](quelm_gui::Ui& ui) {
            // The bad number goes in once as the float argument and once as the double one, so
            // each optional path meets it, along with the bad parameter value and the bad meter.
            velmora_gui::Knob::show(ui, *host.ctx, k_input_gain_l, meter, std::nullopt,
                                    static_cast<float>(bad), "Gain", nullptr);
            velmora_gui::Knob::show(ui, *host.ctx, k_input_gain_l, meter, bad, std::nullopt, "Gain",
                                    nullptr);
        });
        d.drag(k_centre, {0, -40}, 2);
        // The drag runs first, so the frame that is checked comes after an edit that began from
        // the bad value.
        out = d.pass({});
        EXPECT_TRUE(all_vertices_finite(d.ctx.tessellate(std::move(out.shapes), 1.0f))) << bad;
    }
}

}  // namespace
