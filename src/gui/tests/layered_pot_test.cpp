// The layered pot and the toggle through the input record over the effect's
// real parameter set; the pot's read-out text, its turned layer and its
// layer cache.

#include <velmora-gui/layered_pot.hpp>
#include <velmora-gui/stereo_link.hpp>

#include "widget_test_host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace velmora_gui_test;
using quelm_gui::Vec2;

// Drives LayeredPot::show and Toggle::show with synthetic input and checks the values and gestures
// that reach the host, then tests the pot's helpers on their own. PotRig holds what one pot needs,
// while the toggle tests build a host and a driver in place. The read-out tests call
// format_pot_value directly, and the layer tests feed small generated images to
// rotated_layer_image and to the texture cache in front of it. The closing test shows both widgets
// with bad values and checks the tessellated vertices.
constexpr std::uint32_t k_input_gain_l = 0x2D31A9;
constexpr std::uint32_t k_input_gain_r = 0x2D2837;
constexpr std::uint32_t k_link_input_gain = 0xCE0677;
constexpr std::uint32_t k_knee_mode_l = 0x10C13B;  // three positions
// The pot is placed by its centre, so the same point serves for drawing it and for aiming the
// pointer.
constexpr Vec2 k_pot_centre{150, 120};
constexpr quelm_gui::Modifiers k_shift{false, false, true, false, false};

// As with any callback that captures this, the rig must not be copied or moved while its driver is
// in use. The driver comes last because it runs the callback during its own construction, when
// host, textures and link must already exist.
struct PotRig {
    explicit PotRig(std::uint32_t id, bool with_link = false)
        : driver([this, id, with_link](quelm_gui::Ui& ui) {
              velmora_gui::LayeredPot::show(ui, *host.ctx, textures, k_pot_centre, id, std::nullopt,
                                            false, with_link ? &link : nullptr);
          }) {}
    TestHost host;
    velmora_gui::UiTextures textures;  // no images: the input paths only
    velmora_gui::TableStereoLink link = test_link();
    Driver driver;
};

// A full sweep takes 200 points: 100 up from 0.25 adds 0.5 and ends at 0.75. With Shift the same
// distance adds a tenth of that, 0.05, so it takes 1000 points to reach 0.75 again. The 400 down
// would give 0.25 - 2.0 = -1.75 and is held at 0.
struct PotDragCase {
    const char* name;
    float dy;
    bool fine;
    double expect;
};

class PotDrag : public ::testing::TestWithParam<PotDragCase> {};

TEST_P(PotDrag, TwoHundredPointsSweepTheRange) {
    const auto c = GetParam();
    PotRig rig(k_input_gain_l);
    rig.host.set(k_input_gain_l, 0.25);
    // Drops the entry the start value may have left, so that the single begin counted below
    // belongs to the drag.
    rig.host.calls.clear();
    rig.driver.drag(k_pot_centre, {0, c.dy}, 4, c.fine ? k_shift : quelm_gui::Modifiers{});
    EXPECT_NEAR(rig.host.value(k_input_gain_l), c.expect, 1e-4) << c.name;
    EXPECT_TRUE(rig.host.gestures_are_whole(k_input_gain_l));
    EXPECT_EQ(rig.host.count('b', k_input_gain_l), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PotDrag,
                         ::testing::Values(PotDragCase{"100 up", -100, false, 0.75},
                                           PotDragCase{"100 up with Shift", -100, true, 0.30},
                                           PotDragCase{"1000 up with Shift", -1000, true, 0.75},
                                           PotDragCase{"down to the floor", 400, false, 0.0}),
                         [](const auto& p) { return case_name(p.param.name); });

TEST(LayeredPot, WheelStepsAndDoubleClickGivesEachLinkedSideItsOwnDefault) {
    PotRig rig(k_input_gain_l, true);
    rig.host.set(k_link_input_gain, 1.0);
    rig.host.set(k_input_gain_l, 0.5);
    rig.host.set(k_input_gain_r, 0.5);
    rig.driver.wheel(k_pot_centre, {0, 10});
    EXPECT_NEAR(rig.host.value(k_input_gain_l), 0.502, 1e-6);
    EXPECT_NEAR(rig.host.value(k_input_gain_r), 0.502, 1e-6) << "the partner in the same frame";
    // The sides are set apart on purpose. A reset that passed the left side's change of -0.4 on to
    // the right would push it from 0.1 down to the floor, while a reset to the default puts both
    // at 0.5.
    rig.host.set(k_input_gain_l, 0.9);
    rig.host.set(k_input_gain_r, 0.1);
    rig.driver.click(k_pot_centre);
    rig.driver.click(k_pot_centre);
    EXPECT_DOUBLE_EQ(rig.host.value(k_input_gain_l), 0.5);
    EXPECT_DOUBLE_EQ(rig.host.value(k_input_gain_r), 0.5);
    EXPECT_TRUE(rig.host.gestures_are_whole(k_input_gain_l));
    EXPECT_TRUE(rig.host.gestures_are_whole(k_input_gain_r));
}

TEST(LayeredPot, ReportsHoverPressAndDragToTheLinkAndClearsTheDragAfterwards) {
    PotRig rig(k_input_gain_l, true);
    // The registry is looked up through the GUI context, so the questions below must go to the
    // context the pot was drawn in.
    auto& gui = rig.driver.ctx;
    rig.driver.move(k_pot_centre);
    EXPECT_EQ(velmora_gui::StereoLinkRegistry::hovered(gui), k_input_gain_l);
    rig.driver.press(k_pot_centre);
    EXPECT_EQ(velmora_gui::StereoLinkRegistry::pressed(gui), k_input_gain_l);
    // The press alone is not yet a drag; 20 points of travel take the pointer past the drag
    // threshold, and only then is the dragged id asked for.
    rig.driver.move(k_pot_centre + Vec2{0, -20});
    EXPECT_EQ(velmora_gui::StereoLinkRegistry::dragged(gui), k_input_gain_l);
    rig.driver.release(k_pot_centre + Vec2{0, -20});
    // The answer is an optional, so no drag is an empty result and not some reserved id.
    EXPECT_FALSE(velmora_gui::StereoLinkRegistry::dragged(gui).has_value());
}

// The two vectors run in parallel: expect[i] is read for each entry of clicks, so expect must be
// at least as long. In the offsets y grows downwards, so {0, 25} is a click below the centre.
struct ToggleClickCase {
    const char* name;
    std::uint32_t id;
    std::uint32_t positions;
    double start;
    std::vector<Vec2> clicks;    // offsets from the centre
    std::vector<double> expect;  // the value after each click
};

class ToggleClicks : public ::testing::TestWithParam<ToggleClickCase> {};

TEST_P(ToggleClicks, StepInTheirOrderAndWriteOneGesturePerClick) {
    const auto c = GetParam();
    TestHost host;
    velmora_gui::UiTextures textures;
    const Vec2 centre{100, 100};
    // The driver lives through the whole list of clicks, which matters because a toggle with three
    // positions keeps its walking direction from one click to the next.
    Driver d([&](quelm_gui::Ui& ui) {
        velmora_gui::Toggle::show(ui, *host.ctx, textures, centre, c.id, c.positions, nullptr);
    });
    host.set(c.id, c.start);
    host.calls.clear();
    for (std::size_t i = 0; i < c.clicks.size(); ++i) {
        d.click(centre + c.clicks[i]);
        EXPECT_NEAR(host.value(c.id), c.expect[i], 1e-9) << c.name << ", click " << i;
    }
    // A click that leaves the value where it was still counts: the last click of the "above off,
    // below on" case goes from 0 to 0 and must give a gesture all the same.
    EXPECT_EQ(host.count('b', c.id), static_cast<int>(c.clicks.size())) << "every click writes";
    EXPECT_TRUE(host.gestures_are_whole(c.id));
}

const Vec2 k_mid{0, 0};
// In the walking case the value 0.5 leads once to 1.0 and once to 0.0, so the next step depends on
// the direction and not on the value alone. With two positions, {5, 5} and {-10, 10} still count
// as the centre and flip the value. The click at {21, 0} lies level with the centre but off to its
// side, so it picks the band at that height, the middle one.
INSTANTIATE_TEST_SUITE_P(Cases, ToggleClicks,
                         ::testing::Values(ToggleClickCase{"three positions walk 1 2 1 0 1",
                                                           k_knee_mode_l,
                                                           3,
                                                           0.0,
                                                           {k_mid, k_mid, k_mid, k_mid, k_mid},
                                                           {0.5, 1.0, 0.5, 0.0, 0.5}},
                                           ToggleClickCase{"two positions flip in the centre",
                                                           k_link_input_gain,
                                                           2,
                                                           1.0,
                                                           {k_mid, {5, 5}, {-10, 10}},
                                                           {0.0, 1.0, 0.0}},
                                           ToggleClickCase{"two positions: above off, below on",
                                                           k_link_input_gain,
                                                           2,
                                                           0.0,
                                                           {{0, 25}, {0, -25}, {0, -25}},
                                                           {1.0, 0.0, 0.0}},
                                           ToggleClickCase{
                                               "three positions by band outside the centre",
                                               k_knee_mode_l,
                                               3,
                                               0.0,
                                               {{0, 30}, {21, 0}, {0, -30}},
                                               {1.0, 0.5, 0.0}}),
                         [](const auto& p) { return case_name(p.param.name); });

// The cases stand on both sides of a band edge: 13 points from the centre still picks the middle,
// 15 points picks an outer position.
struct ToggleDragCase {
    const char* name;
    float to_dy;  // where the drag ends, from the centre
    double expect;
};

class ToggleDrag : public ::testing::TestWithParam<ToggleDragCase> {};

TEST_P(ToggleDrag, PicksThePositionUnderThePointer) {
    const auto c = GetParam();
    TestHost host;
    velmora_gui::UiTextures textures;
    const Vec2 centre{100, 100};
    Driver d([&](quelm_gui::Ui& ui) {
        velmora_gui::Toggle::show(ui, *host.ctx, textures, centre, k_knee_mode_l, 3, nullptr);
    });
    // The toggle starts in the middle, but the press lands in the top band. The case that expects
    // 0.5 therefore has to come back from position 0 and cannot pass just by leaving the value
    // alone.
    host.set(k_knee_mode_l, 0.5);
    host.calls.clear();
    // From above the middle band (position 0 first), then to the end point.
    d.move(centre + Vec2{0, -20});
    d.press(centre + Vec2{0, -20});
    // Ten points of travel turn the press into a drag before the pointer heads for its end point.
    d.move(centre + Vec2{0, -30});
    d.move(centre + Vec2{0, c.to_dy});
    d.release(centre + Vec2{0, c.to_dy});
    EXPECT_NEAR(host.value(k_knee_mode_l), c.expect, 1e-9) << c.name;
    EXPECT_TRUE(host.gestures_are_whole(k_knee_mode_l));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToggleDrag,
                         ::testing::Values(ToggleDragCase{"13 below keeps the middle", 13, 0.5},
                                           ToggleDragCase{"15 below is the bottom", 15, 1.0},
                                           ToggleDragCase{"15 above is the top", -15, 0.0}),
                         [](const auto& p) { return case_name(p.param.name); });

struct FormatCase {
    double x;
    const char* text;
};

// The number of decimals falls as the value grows: two below 10, one from 10, none from 100, with
// trailing zeros cut. So 12.96 rounds to 13.0 and reads "13", and -99.96 rounds to -100.0 and
// reads "-100". A small negative such as -0.004 rounds to zero and must lose its sign. Infinity
// and NaN have no digits to show and read "---".
class PotReadout : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PotReadout, Formats) {
    EXPECT_EQ(velmora_gui::format_pot_value(GetParam().x), GetParam().text) << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(
    Values, PotReadout,
    ::testing::Values(FormatCase{0.5, "0.5"}, FormatCase{0.25, "0.25"}, FormatCase{3.00001, "3"},
                      FormatCase{12.34, "12.3"}, FormatCase{12.96, "13"}, FormatCase{150.4, "150"},
                      FormatCase{0.1, "0.1"}, FormatCase{-0.004, "0"}, FormatCase{-0.0, "0"},
                      FormatCase{1e-7, "0"}, FormatCase{-99.96, "-100"}, FormatCase{9.994, "9.99"},
                      FormatCase{std::numeric_limits<double>::infinity(), "---"},
                      FormatCase{std::nan(""), "---"}));

// A colour image A (opaque red disc) cut by a mask B (a bar pointing up).
velmora_gui::DecodedImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                                std::uint8_t b, std::uint8_t a) {
    // Pixels are stored row after row with four bytes each in r, g, b, a order, and up_bar counts
    // on that layout when it pokes single pixels.
    velmora_gui::DecodedImage img{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, a});
    return img;
}

// Builds the two kinds of mask the layer has to accept: white on opaque black, where brightness
// marks the bar, or black on transparent, where alpha does. For size 41 the middle is 20, so the
// bar covers columns 19 to 21 and rows 2 to 19 and stops just short of the centre.
velmora_gui::DecodedImage up_bar(std::uint32_t size, bool opaque_mask) {
    auto img = solid(size, size, 0, 0, 0, opaque_mask ? 255 : 0);
    const std::uint32_t c = size / 2;
    for (std::uint32_t y = 2; y < c; ++y) {
        for (std::uint32_t x = c - 1; x <= c + 1; ++x) {
            // Widening y first makes the multiplication run in size_t. For size 41, pixel (20, 8)
            // starts at byte (8 * 41 + 20) * 4 = 1392.
            auto* p = &img.rgba[(std::size_t{y} * size + x) * 4];
            if (opaque_mask) {
                p[0] = p[1] = p[2] = 255;
            } else {
                p[3] = 255;
            }
        }
    }
    return img;
}

// The parameter picks the kind of mask: true for the opaque one, false for the one with alpha.
// Both must give the same picture.
class RotatedLayer : public ::testing::TestWithParam<bool> {};

TEST_P(RotatedLayer, TheMaskTurnsWithThePotAndCutsTheColour) {
    const bool opaque_mask = GetParam();
    const auto a = solid(41, 41, 200, 40, 10, 255);
    const auto b = up_bar(41, opaque_mask);
    const auto at = [](const quelm_gui::ColorImage& img, std::uint32_t x, std::uint32_t y) {
        return img.pixels[y * img.width + x];
    };
    // The two probes lie 12 pixels from the centre (20, 20): (20, 8) above it, on the upright bar,
    // and (32, 20) to its right, off the bar. After a quarter turn they swap roles. The colour has
    // to come from the first image, since the mask holds only black or white.
    const auto upright = velmora_gui::rotated_layer_image(a, b, 0.0f);
    EXPECT_EQ(at(upright, 20, 8), quelm_gui::Color32::from_rgb(200, 40, 10));
    EXPECT_EQ(at(upright, 32, 20).a, 0);
    // A quarter turn clockwise points the bar to the right.
    const auto right = velmora_gui::rotated_layer_image(a, b, std::numbers::pi_v<float> / 2);
    EXPECT_EQ(at(right, 20, 8).a, 0);
    EXPECT_EQ(at(right, 32, 20), quelm_gui::Color32::from_rgb(200, 40, 10));
    // Bad angles give an empty layer, never garbage.
    const auto bad = velmora_gui::rotated_layer_image(a, b, std::nanf(""));
    EXPECT_EQ(at(bad, 20, 8).a, 0);
}

INSTANTIATE_TEST_SUITE_P(MaskKinds, RotatedLayer, ::testing::Values(false, true));

TEST(RotatedLayer, IsRebuiltOnlyWhenThePotTurnsMoreThanATolerance) {
    const auto a = solid(21, 21, 255, 255, 255, 255);
    const auto b = up_bar(21, false);
    std::vector<quelm_gui::TextureId> ids;
    float angle = 0.0f;
    Driver d([&](quelm_gui::Ui& ui) {
        ids.push_back(velmora_gui::rotated_layer_texture(ui, 7, angle, a, b));
    });
    const auto last = [&] { return ids.back(); };
    // Holds a copy of the id, as the vector grows with each frame and may move its elements. There
    // is an entry to read already because building the driver ran the callback.
    const auto first = last();
    angle = 0.004f;
    d.pass({});
    EXPECT_EQ(last(), first) << "within 0.005 rad: the cached texture";
    // The distance is taken from the angle the cached texture was built at, 0, and not from the
    // last one seen. From 0.004 this is a move of only 0.002, so comparing with the previous frame
    // would let a slow turn go on without a rebuild.
    angle = 0.006f;
    // The output of the frame that rebuilds is kept, because its texture delta is where the
    // release of the old id has to appear.
    const auto out = d.single({});
    EXPECT_NE(last(), first) << "beyond it: rebuilt";
    bool freed = false;
    for (const auto f : out.textures_delta.free) freed = freed || f == first;
    EXPECT_TRUE(freed) << "the old texture is released";
}

TEST(LayeredPotAndToggle, NonFiniteValuesAndMetersDrawNoNonFiniteVertex) {
    TestHost host;
    const auto tex_host = velmora_gui::UiTextures{};
    const std::uint32_t meter = gyrastel::k_first_meter_id + 5;
    const double inf = std::numeric_limits<double>::infinity();
    // The finite values 4 and -2 are here because they lie outside 0..1 and test the range where
    // the others test finiteness.
    for (const double bad : {std::nan(""), inf, -inf, 4.0, -2.0}) {
        host.overrides[k_input_gain_l] = bad;
        host.overrides[k_knee_mode_l] = bad;
        host.meters[meter] = static_cast<float>(bad);
        Driver d([&](quelm_gui::Ui& ui) {
            velmora_gui::LayeredPot::show(ui, *host.ctx, tex_host, k_pot_centre, k_input_gain_l,
                                          meter, true, nullptr);
            velmora_gui::Toggle::show(ui, *host.ctx, tex_host, {300, 200}, k_knee_mode_l, 3,
                                      nullptr);
        });
        // The pot is dragged and the toggle clicked at points far apart, so each widget edits from
        // its bad value before the last frame is checked.
        d.drag(k_pot_centre, {0, -30}, 2);
        d.click({300, 200});
        auto out = d.pass({});
        EXPECT_TRUE(all_vertices_finite(d.ctx.tessellate(std::move(out.shapes), 1.0f))) << bad;
    }
}

}  // namespace
