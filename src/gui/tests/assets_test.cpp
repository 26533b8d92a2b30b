// The widget kit's assets without a GPU: the embedded images (sizes, PNG
// types, the geometry the widgets rely on), the decoder over PNG files of
// every kind and over damaged ones, the embedded fonts and families, the
// once-per-context installs and uploads, and the mesh of a turned quad.

#include <velmora-gui/fonts.hpp>
#include <velmora-gui/textures.hpp>

#include "png_fixtures.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace velmora_gui;
using velmora_gui_test::encode_png;
using velmora_gui_test::PngRecipe;

// Each pass runs on this same 400 by 300 screen, so the quads painted about (200, 150) at the end
// lie in its middle with room to turn.
quelm_gui::RawInput pass_input() {
    quelm_gui::RawInput in;
    in.screen_rect = {{0, 0}, {400, 300}};
    return in;
}

// ---------------------------------------------------------------------------
// The embedded images

struct ImageCase {
    EmbeddedImage image;
    const char* name;
    // In pixels, as stored in the PNG; the sizes in points used further down are what the images
    // are drawn at.
    std::uint32_t width, height;
    int color_type;
};
// The panel background is the one image stored without alpha, so its fourth channel comes from the
// decoder.
const ImageCase k_images[] = {
    {EmbeddedImage::pot_l1, "pot layer 1", 209, 209, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::pot_l2, "pot layer 2", 209, 209, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::pot_l3, "pot layer 3", 148, 148, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::pot_l4, "pot layer 4", 136, 137, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::pot_l5, "pot layer 5", 107, 107, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::pot_l8, "pot layer 8", 209, 209, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::toggle_top, "toggle top", 98, 98, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::toggle_middle, "toggle middle", 98, 98, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::toggle_bottom, "toggle bottom", 98, 98, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::rotating_layer_a, "rotating layer A", 209, 209, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::rotating_layer_b, "rotating layer B", 209, 209, PNG_COLOR_TYPE_RGBA},
    {EmbeddedImage::panel_background, "panel background", 1521, 1285, PNG_COLOR_TYPE_RGB},
};

TEST(EmbeddedImages, HaveTheirSizesAndColourTypesAndDecode) {
    for (const ImageCase& c : k_images) {
        SCOPED_TRACE(c.name);
        const auto png = embedded_png(c.image);
        // A PNG opens with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. The
        // check must stop the test, because the next line reads the header through a bare pointer
        // that carries no length.
        ASSERT_GT(png.size(), 33u);
        const auto h = velmora_gui_test::read_png_header(png.data());
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.bit_depth, 8);
        EXPECT_EQ(h.color_type, c.color_type);
        EXPECT_EQ(h.interlace, PNG_INTERLACE_NONE);
        const DecodedImage img = decode_embedded_png(png);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        // Four bytes a pixel whatever the file stores: the RGB panel also becomes 1521 * 1285 * 4
        // = 7817940 bytes. Widening the first factor makes the whole product a size_t.
        EXPECT_EQ(img.rgba.size(), std::size_t{c.width} * c.height * 4);
    }
    // Compares addresses, not contents: both calls must hand out the same embedded bytes.
    EXPECT_EQ(panel_background_png().data(), embedded_png(EmbeddedImage::panel_background).data());
}

// Reads an image at a point given in the points it is drawn at (`size`
// points across, centred on the origin; or from its top-left corner).
struct Probe {
    // Held by reference, so the decoded image has to outlive the probe and any pointer that at()
    // returned.
    const DecodedImage& img;
    // Must be set to something other than zero, since at() divides by it. It only has to match the
    // drawn size, not the pixel size.
    double size_x = 0;
    double size_y = 0;
    bool centred = true;
    // Scales points to pixels and takes the pixel the point falls in, without blending. For a
    // 209-pixel image drawn 88.2 points across, x = 0 gives 44.1 / 88.2 * 209 = 104.5, so column
    // 104, the middle one. y grows downwards, so a negative y is above the centre. The result
    // points at four bytes, R, G, B and A.
    const std::uint8_t* at(double x, double y) const {
        const double px = (centred ? x + size_x / 2 : x) / size_x * img.width;
        const double py = (centred ? y + size_y / 2 : y) / size_y * img.height;
        static const std::uint8_t k_outside[4] = {0, 0, 0, 0};
        // Has to come before the casts, as a negative value has no defined conversion to an
        // unsigned type. The upper bound is exclusive: px equal to the width would already be one
        // column too far.
        if (px < 0 || py < 0 || px >= img.width || py >= img.height) return k_outside;
        const auto ix = static_cast<std::uint32_t>(std::floor(px));
        const auto iy = static_cast<std::uint32_t>(std::floor(py));
        return &img.rgba[(std::size_t{iy} * img.width + ix) * 4];
    }
    // Outside the image counts as transparent.
    int alpha(double x, double y) const { return at(x, y)[3]; }
    // The largest alpha on a circle of radius r (sampled every 5 degrees).
    int max_alpha_on_circle(double r) const {
        int m = 0;
        for (int d = 0; d < 360; d += 5) {
            // Angle 0 is straight up and angles grow clockwise on the screen: 90 degrees gives (r,
            // 0), to the right. The tests below place their points by the same sin and -cos pair,
            // but with angles in radians.
            const double t = d * 3.141592653589793 / 180.0;
            m = std::max(m, alpha(r * std::sin(t), -r * std::cos(t)));
        }
        return m;
    }
};

TEST(EmbeddedImages, LeaveTheLinkRingBandClearUnderThePot) {
    // The pot's link ring (radius 31.25, 1.5 wide) is drawn under every
    // layer: any layer pixel there would hide it.
    struct Case {
        EmbeddedImage image;
        // Width and height in points at which the layer is drawn; radii only mean something
        // against this size.
        double size;
    };
    for (const Case c : {Case{EmbeddedImage::pot_l1, 88.2}, Case{EmbeddedImage::pot_l2, 88.2},
                         Case{EmbeddedImage::pot_l3, 62.5}, Case{EmbeddedImage::pot_l8, 88.2}}) {
        const DecodedImage img = decode_embedded_png(embedded_png(c.image));
        const Probe p{img, c.size, c.size};
        // The ring covers 31.25 plus or minus 0.75, so from 30.5 to 32. The outer two radii sit
        // just inside its edges and the third on its middle line.
        for (const double r : {30.6, 31.25, 31.9}) {
            // Alpha up to 4 of 255 is let through. Layer 3 reaches only 62.5 / 2 = 31.25 points
            // from its centre along the axes, so parts of the outer circles leave the image there
            // and count as transparent.
            EXPECT_LE(p.max_alpha_on_circle(r), 4) << int(c.image) << " at r " << r;
        }
    }
    // ...and the meter arc's track (radius 33.75) is free too.
    for (const EmbeddedImage i : {EmbeddedImage::pot_l1, EmbeddedImage::pot_l2}) {
        // Unlike the ring band above, the track allows no trace of alpha at the sampled points.
        const DecodedImage img = decode_embedded_png(embedded_png(i));
        const Probe p{img, 88.2, 88.2};
        EXPECT_EQ(p.max_alpha_on_circle(33.75), 0) << int(i);
    }
}

TEST(EmbeddedImages, PotLayersStackAsTheyAreDrawn) {
    const DecodedImage l1 = decode_embedded_png(embedded_png(EmbeddedImage::pot_l1));
    const DecodedImage l3 = decode_embedded_png(embedded_png(EmbeddedImage::pot_l3));
    const DecodedImage l4 = decode_embedded_png(embedded_png(EmbeddedImage::pot_l4));
    const DecodedImage l5 = decode_embedded_png(embedded_png(EmbeddedImage::pot_l5));
    const DecodedImage l8 = decode_embedded_png(embedded_png(EmbeddedImage::pot_l8));
    const DecodedImage a = decode_embedded_png(embedded_png(EmbeddedImage::rotating_layer_a));
    const DecodedImage b = decode_embedded_png(embedded_png(EmbeddedImage::rotating_layer_b));
    // Scale ticks: one at each end of the 300-degree travel, none straight
    // down (the gap between the ends).
    const Probe ticks{l1, 88.2, 88.2};
    const double r = 39.0;
    // The travel is centred on straight up, so its ends lie 150 degrees to either side. At radius
    // 39 that is (19.5, 33.8) at the lower right, and its mirror image at the lower left.
    const double end = 150.0 * 3.141592653589793 / 180.0;
    EXPECT_GT(ticks.alpha(r * std::sin(end), -r * std::cos(end)), 200);
    EXPECT_GT(ticks.alpha(-r * std::sin(end), -r * std::cos(end)), 200);
    // With y growing downwards, (0, r) is the point straight below the centre.
    EXPECT_EQ(ticks.alpha(0, r), 0);
    // Skirt, body and cap: opaque inside their radii, clear outside, each
    // leaving a rim of the one below visible.
    struct Disc {
        const DecodedImage& img;
        // All in points: the drawn width, a radius that must still be fully opaque and one that
        // must already be fully clear. The edge of the disc, with its smoothing, has to fall
        // between the two.
        double size, inside, outside;
    };
    // Skirt, body and cap, from the bottom up. The body is gone by 26.6 while the skirt still
    // holds at 29, which leaves at least 2.4 points of skirt showing; the cap is gone by 21.6
    // while the body holds at 25.5, which leaves at least 3.9.
    for (const Disc d :
         {Disc{l3, 62.5, 29.0, 30.0}, Disc{l4, 57.5, 25.5, 26.6}, Disc{l5, 45.2, 20.5, 21.6}}) {
        const Probe p{d.img, d.size, d.size};
        // Radians, so these six directions are spread around nearly the full circle of 6.28.
        for (const double ang : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
            EXPECT_EQ(p.alpha(d.inside * std::sin(ang), -d.inside * std::cos(ang)), 255)
                << d.img.width << " at angle " << ang;
            EXPECT_EQ(p.alpha(d.outside * std::sin(ang), -d.outside * std::cos(ang)), 0)
                << d.img.width << " at angle " << ang;
        }
    }
    // The turning layer's sources: a colour field opaque over the whole
    // cap and body, and a mask that is the upright pointer alone, with
    // real transparency (an all-opaque mask would be read by brightness).
    const Probe colour{a, 88.2, 88.2};
    for (const double ang : {0.0, 1.5, 3.0, 4.5}) {
        // The edge of the colour field must lie between 26.5 and 27.8, a little outside the body,
        // whose own edge is found between 25.5 and 26.6 above.
        EXPECT_EQ(colour.alpha(26.5 * std::sin(ang), -26.5 * std::cos(ang)), 255);
        EXPECT_EQ(colour.alpha(27.8 * std::sin(ang), -27.8 * std::cos(ang)), 0);
    }
    const Probe mask{b, 88.2, 88.2};
    // Three points along the pointer, which must be solid from 9 to 23 above the centre. The clear
    // point at 5 puts its inner end between 5 and 9.
    EXPECT_EQ(mask.alpha(0, -16), 255);
    EXPECT_EQ(mask.alpha(0, -9), 255);
    EXPECT_EQ(mask.alpha(0, -23), 255);
    EXPECT_EQ(mask.alpha(0, -5), 0);
    // Below and to the right of the centre the mask must be empty, so it has a single direction to
    // turn from. The point 2.2 to the side bounds the width of the pointer.
    EXPECT_EQ(mask.alpha(0, 16), 0);
    EXPECT_EQ(mask.alpha(16, 0), 0);
    EXPECT_EQ(mask.alpha(2.2, -16), 0);
    // The index notch, upright, on the skirt.
    const Probe notch{l8, 88.2, 88.2};
    EXPECT_EQ(notch.alpha(0, -27.9), 255);
    // Alpha alone would accept a dark notch; the red channel shows that it is bright.
    EXPECT_GT(notch.at(0, -27.9)[0], 200);
    EXPECT_EQ(notch.alpha(0, 27.9), 0);
}

TEST(EmbeddedImages, TogglesKeepTheirRingBandClearButForTheLever) {
    // The toggle's link ring (radius 20) is drawn under its image.
    struct Case {
        EmbeddedImage image;
        // Whether the lever crosses the ring straight above or straight below the centre in this
        // position.
        bool lever_up, lever_down;
    };
    for (const Case c : {Case{EmbeddedImage::toggle_top, true, false},
                         Case{EmbeddedImage::toggle_middle, false, false},
                         Case{EmbeddedImage::toggle_bottom, false, true}}) {
        const DecodedImage img = decode_embedded_png(embedded_png(c.image));
        // 98 pixels over 49 points is two pixels a point: the ring's top, 20 points up, is row
        // (24.5 - 20) * 2 = 9.
        const Probe p{img, 49, 49};
        // Both sides are bools, so this one line demands an opaque pixel where the lever crosses
        // and refuses one where it does not.
        EXPECT_EQ(p.alpha(0, -20) == 255, c.lever_up) << int(c.image);
        EXPECT_EQ(p.alpha(0, 20) == 255, c.lever_down) << int(c.image);
        // Radians, each more than 0.7 away from straight up and straight down, where the lever may
        // cross the ring. Everywhere else sampled must be clear in all three positions.
        for (const double ang : {0.8, 1.57, 2.4, 3.9, 4.71, 5.5}) {
            EXPECT_EQ(p.alpha(20 * std::sin(ang), -20 * std::cos(ang)), 0)
                << int(c.image) << " at angle " << ang;
        }
        EXPECT_EQ(p.alpha(0, 0), 255);  // the pivot or the ball
    }
}

TEST(EmbeddedImages, PanelBackgroundIsThePanelColourBehindTheReadOuts) {
    // Each pot's read-out box is (43, 44, 43) and must not show against the
    // panel around it.
    const DecodedImage bg = decode_embedded_png(panel_background_png());
    // Drawn at half its pixel size, so two pixels a point. The last argument makes coordinates
    // count from the top-left corner instead of the centre.
    const Probe p{bg, 760.5, 642.5, false};
    // Centres of four pots in points on the panel. The read-out is sampled 40.5 points above each:
    // for the first, (78.25, 54.5) is pixel column 156, row 109.
    const double pots[][2] = {{78.25, 95}, {238.25, 240}, {499.5, 385}, {558.25, 530}};
    for (const auto& pot : pots) {
        for (const double dx : {-12.0, 0.0, 12.0}) {
            const std::uint8_t* px = p.at(pot[0] + dx, pot[1] - 40.5);
            // Single pixels may stray by 2 from the panel colour; the average further down is held
            // to 0.3, which would catch a slight overall shift that passes here.
            EXPECT_NEAR(px[0], 43, 2);
            EXPECT_NEAR(px[1], 44, 2);
            EXPECT_NEAR(px[2], 43, 2);
            // The file has no alpha channel, so the decoder must have filled in 255.
            EXPECT_EQ(px[3], 255);
        }
    }
    // And on average over an empty stretch, exactly the panel colour.
    double sum[3] = {};
    int n = 0;
    // A step of 0.5 points is exactly one pixel, so the 60 rows by 280 columns are each read once,
    // 16800 pixels in all.
    for (double y = 10; y < 40; y += 0.5) {
        for (double x = 600; x < 740; x += 0.5, ++n) {
            for (int ch = 0; ch < 3; ++ch) sum[ch] += p.at(x, y)[ch];
        }
    }
    EXPECT_NEAR(sum[0] / n, 43, 0.3);
    EXPECT_NEAR(sum[1] / n, 44, 0.3);
    EXPECT_NEAR(sum[2] / n, 43, 0.3);
}

// ---------------------------------------------------------------------------
// The decoder

TEST(DecodePng, TurnsEveryColourTypeIntoUnmultipliedRgba) {
    struct Case {
        const char* name;
        PngRecipe recipe;
        std::vector<std::uint8_t> want;  // 2 x 1 pixels, RGBA
    };
    PngRecipe base;
    base.width = 2;
    base.height = 1;
    // Starts from a fresh copy of the 2 by 1 base each time, so no setting leaks from one case to
    // the next.
    const auto with = [&](int type, int depth, std::vector<std::uint8_t> rows) {
        PngRecipe s = base;
        s.color_type = type;
        s.bit_depth = depth;
        s.rows = std::move(rows);
        return s;
    };
    // The pixels name entry 1 first and entry 0 second, so the expected output is in the opposite
    // order to the palette.
    PngRecipe palette = with(PNG_COLOR_TYPE_PALETTE, 8, {1, 0});
    palette.palette = {{10, 20, 30}, {200, 100, 50}};
    // The alpha list may be shorter than the palette; entries beyond its end count as opaque.
    palette.palette_alpha = {128};  // entry 0 half transparent, entry 1 opaque
    PngRecipe interlaced = with(PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    // Adam7 puts the first pixel of a 2 by 1 image in pass 1 and the second in pass 6, so even
    // this small image needs two passes merged.
    interlaced.interlace = PNG_INTERLACE_ADAM7;
    // In the 1-bit case 0x40 is 01000000, read from the top bit: pixel 0 is 0 and pixel 1 is 1,
    // which must widen to 255. The 16-bit cases keep the high byte: 250, 0 is 64000 and must give
    // 250, where scaling by 255 / 65535 would round to 249. Colours next to a low or zero alpha
    // must come through unchanged, which shows that nothing is premultiplied.
    const Case cases[] = {
        {"grey", with(PNG_COLOR_TYPE_GRAY, 8, {0, 200}), {0, 0, 0, 255, 200, 200, 200, 255}},
        {"grey with alpha",
         with(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {90, 0, 250, 77}),
         {90, 90, 90, 0, 250, 250, 250, 77}},
        {"grey, 1 bit", with(PNG_COLOR_TYPE_GRAY, 1, {0x40}), {0, 0, 0, 255, 255, 255, 255, 255}},
        {"RGB", with(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGB, 16 bits",
         with(PNG_COLOR_TYPE_RGB, 16, {1, 99, 2, 99, 3, 99, 250, 0, 251, 0, 252, 0}),
         {1, 2, 3, 255, 250, 251, 252, 255}},
        {"RGBA, 16 bits",
         with(PNG_COLOR_TYPE_RGBA, 16, {9, 1, 8, 1, 7, 1, 6, 1, 0, 0, 0, 0, 0, 0, 255, 255}),
         {9, 8, 7, 6, 0, 0, 0, 255}},
        {"palette with transparency", palette, {200, 100, 50, 255, 10, 20, 30, 128}},
        {"RGBA, interlaced", interlaced, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encode_png(c.recipe);
        // Separates a recipe that could not be encoded from a failure of the decoder under test.
        ASSERT_FALSE(bytes.empty());
        const auto result = decode_png(bytes);
        // Must stop the test on failure, since the lines after it dereference the result.
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(result->width, 2u);
        EXPECT_EQ(result->height, 1u);
        EXPECT_EQ(result->rgba, c.want);
    }
}

TEST(DecodePng, ReportsDamagedFilesByStage) {
    const auto real = embedded_png(EmbeddedImage::pot_l5);
    // A copy that can be cut and altered while the embedded image stays as it is.
    const std::vector<std::uint8_t> whole(real.begin(), real.end());
    std::vector<std::uint8_t> bad_crc = whole;
    // An exclusive or with a nonzero value is certain to change the byte. The header stays whole,
    // so the failure must come from the decode stage.
    bad_crc[bad_crc.size() / 2] ^= 0x5a;  // inside the image data
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PngError error;
        const char* message;
    };
    // The first three cases fail before a header is read, the last two after it. The GIF case is
    // 16 bytes, longer than a PNG signature, so it must be turned down for its content and not its
    // length. Keeping three fifths of the file leaves the header whole and cuts what follows.
    const Case cases[] = {
        {"empty", {}, PngError::header, "Failed to read embedded PNG header"},
        {"signature only",
         {whole.begin(), whole.begin() + 8},
         PngError::header,
         "Failed to read embedded PNG header"},
        {"not a PNG",
         {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         PngError::header,
         "Failed to read embedded PNG header"},
        {"truncated in the image data",
         {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 5)},
         PngError::decode,
         "Failed to decode embedded PNG"},
        {"damaged image data", bad_crc, PngError::decode, "Failed to decode embedded PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decode_png(c.bytes);
        // Stops here if decoding succeeded, as error() may only be read from a failed result.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().error, c.error);
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST(DecodeEmbeddedPngDeathTest, StopsWithTheMessageOfTheStage) {
    // In this style the child process runs the test binary afresh up to the death statement,
    // instead of carrying on from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto bg = panel_background_png();
    const std::vector<std::uint8_t> truncated(
        bg.begin(), bg.begin() + static_cast<std::ptrdiff_t>(bg.size() / 2));
    // The pattern is tied to the start of the error output and ends in a newline, so the message
    // must come first and stand alone on its line.
    EXPECT_DEATH(decode_embedded_png(truncated), "^Failed to decode embedded PNG\n");
    // Twenty bytes are the signature, the header chunk's length and type, and the width: the cut
    // falls inside the header, before the height.
    const std::vector<std::uint8_t> header_cut(bg.begin(), bg.begin() + 20);
    EXPECT_DEATH(decode_embedded_png(header_cut), "^Failed to read embedded PNG header\n");
}

// ---------------------------------------------------------------------------
// Fonts

std::vector<std::uint8_t> file_bytes(const char* path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector
    // and no error, so callers have to check for that.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EmbeddedFonts, AreTheRobotoFilesByName) {
    // The test needs these font files installed on the machine; without them the ASSERT below
    // fails.
    const std::string dir = "/usr/share/fonts/truetype/roboto/unhinted/";
    const std::pair<std::string_view, std::string> cases[] = {
        {"Roboto Light", dir + "RobotoTTF/Roboto-Light.ttf"},
        {"Roboto Regular", dir + "RobotoTTF/Roboto-Regular.ttf"},
        {"Roboto Bold", dir + "RobotoTTF/Roboto-Bold.ttf"},
        {"Roboto Condensed Regular", dir + "RobotoCondensed-Regular.ttf"},
        {"Roboto Condensed Medium", dir + "RobotoCondensed-Medium.ttf"},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        const auto bytes = embedded_font(name);
        const auto want = file_bytes(path.c_str());
        ASSERT_FALSE(want.empty());
        // The form with both end iterators also compares lengths, so a font that is merely a
        // prefix of the file fails.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), want.begin(), want.end()));
    }
    // Medium is embedded in its condensed cut only. An unknown name gives an empty result, not a
    // substitute font.
    EXPECT_TRUE(embedded_font("Roboto Medium").empty());
    EXPECT_EQ(default_font_bytes().data(), embedded_font("Roboto Condensed Regular").data());
}

TEST(FontDefinitions, PutCondensedFirstAndNameThirteenFamilies) {
    using quelm_gui::FontFamily;
    const quelm_gui::FontDefinitions defs = build_font_definitions();
    for (const auto& family : {FontFamily::proportional(), FontFamily::monospace()}) {
        // The order inside the list is part of what is compared.
        const std::vector<std::string> want = {"Roboto Condensed Regular",
                                               quelm_gui::k_builtin_font_name};
        EXPECT_EQ(defs.families.at(family), want);
    }
    // The two generic families and the thirteen named ones listed next. Together with the lookups
    // below, this total rules out any further family.
    EXPECT_EQ(defs.families.size(), 2u + 13u);
    // Family name to the one font it must resolve to. Several spellings lead to the same font,
    // with spaces, hyphens or an underscore.
    const std::map<std::string, std::string> aliases = {
        {"Roboto Light", "Roboto Light"},
        {"Roboto-Light", "Roboto Light"},
        {"Roboto Regular", "Roboto Regular"},
        {"Roboto", "Roboto Regular"},
        {"Roboto-Regular", "Roboto Regular"},
        {"Roboto Bold", "Roboto Bold"},
        {"Roboto-Bold", "Roboto Bold"},
        {"Roboto Condensed Regular", "Roboto Condensed Regular"},
        {"Roboto Condensed", "Roboto Condensed Regular"},
        {"Roboto_Condensed-Regular", "Roboto Condensed Regular"},
        {"Roboto-Condensed-Regular", "Roboto Condensed Regular"},
        {"Roboto Condensed Medium", "Roboto Condensed Medium"},
        {"Roboto_Condensed-Medium", "Roboto Condensed Medium"},
    };
    for (const auto& [family, font] : aliases) {
        const auto it = defs.families.find(FontFamily::named(family));
        ASSERT_NE(it, defs.families.end()) << family;
        // A named family holds exactly its font, with no built-in font behind it as in the generic
        // families.
        EXPECT_EQ(it->second, std::vector<std::string>{font}) << family;
    }
    for (const std::string_view name : k_font_names) {
        const auto& data = defs.font_data.at(std::string(name));
        // Equal addresses mean the definitions point at the embedded bytes and hold no copy of
        // them.
        EXPECT_EQ(data.bytes.data(), embedded_font(name).data()) << name;
        EXPECT_EQ(data.index, 0u);
        EXPECT_EQ(data.tweak.scale, 1.0f);
    }
    EXPECT_TRUE(defs.font_data.count(quelm_gui::k_builtin_font_name));
}

TEST(InstallFonts, InstallsOncePerContext) {
    quelm_gui::GuiContext first;
    install_fonts(first);
    EXPECT_TRUE(first.has_requested_repaint());
    // Read before any pass has run, so the install must show in the context at once. 15 is the 2
    // generic families plus the 13 named.
    EXPECT_EQ(first.fonts().families.size(), 15u);
    // Every later frame finds the flag: fonts set since stay as they are.
    first.run(pass_input(), [](quelm_gui::Ui&) {});
    // The defaults have 2 families, so a repeated install would show as the count going back to
    // 15.
    first.set_fonts(quelm_gui::FontDefinitions::defaults());
    for (int frame = 0; frame < 3; ++frame) {
        first.run(pass_input(), [](quelm_gui::Ui& ui) { install_fonts(ui.ctx()); });
    }
    EXPECT_EQ(first.fonts().families.size(), 2u);
    // A second context installs them for itself.
    quelm_gui::GuiContext second;
    // Here the install happens from inside a pass, where the first context had it done before its
    // first one.
    second.run(pass_input(), [](quelm_gui::Ui& ui) { install_fonts(ui.ctx()); });
    EXPECT_EQ(second.fonts().families.size(), 15u);
}

// ---------------------------------------------------------------------------
// Texture sets

// The image uploads of one pass, by size (the font atlas aside).
std::map<std::pair<std::uint32_t, std::uint32_t>, int> uploads_by_size(
    const quelm_gui::TexturesDelta& delta, std::vector<quelm_gui::TextureId>* ids = nullptr) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> n;
    for (const auto& [id, d] : delta.set) {
        const auto size = std::pair{d.image.width, d.image.height};
        // Uploads are told apart by size alone. Anything of another size, such as the font atlas,
        // is skipped and not counted.
        const bool widget = size == std::pair{209u, 209u} || size == std::pair{148u, 148u} ||
                            size == std::pair{136u, 137u} || size == std::pair{107u, 107u} ||
                            size == std::pair{98u, 98u} || size == std::pair{1521u, 1285u};
        if (!widget) continue;
        ++n[size];
        // Checked here so that each test counting uploads also checks their sampling options.
        EXPECT_EQ(d.options, k_widget_texture_options);
        if (ids) ids->push_back(id);
    }
    return n;
}

TEST(UiTextures, UploadOncePerContextAndShareTheWidgetTextures) {
    quelm_gui::GuiContext ctx;
    std::shared_ptr<const UiTextures> first;
    auto out = ctx.run(pass_input(), [&](quelm_gui::Ui& ui) {
        first = UiTextures::load(ui.ctx(), "gyrastel:bg", panel_background_png());
    });
    // Ten uploads for twelve images: five of the images are 209 by 209, but the two rotating
    // layers are not uploaded, which leaves three of that size.
    const std::map<std::pair<std::uint32_t, std::uint32_t>, int> all = {
        {{209, 209}, 3}, {{148, 148}, 1}, {{136, 137}, 1},
        {{107, 107}, 1}, {{98, 98}, 3},   {{1521, 1285}, 1}};
    EXPECT_EQ(uploads_by_size(out.textures_delta), all);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->background.size(), (std::pair<std::uint32_t, std::uint32_t>{1521, 1285}));
    EXPECT_EQ(first->rotating_a->width, 209u);
    EXPECT_EQ(first->rotating_b->height, 209u);

    // The same name again: the same set, nothing uploaded.
    std::shared_ptr<const UiTextures> again;
    std::shared_ptr<const UiTextures> other;
    out = ctx.run(pass_input(), [&](quelm_gui::Ui& ui) {
        again = UiTextures::load(ui.ctx(), "gyrastel:bg", panel_background_png());
    });
    // Compares the pointers: the second load must return the very same set, not an equal one.
    EXPECT_EQ(again, first);
    EXPECT_TRUE(uploads_by_size(out.textures_delta).empty());

    // Another name: only its background is new.
    out = ctx.run(pass_input(), [&](quelm_gui::Ui& ui) {
        // The toggle's pixels were already uploaded for the widget itself, yet one new 98 by 98
        // upload is expected: a background is looked up by its name, not by its content.
        other = UiTextures::load(ui.ctx(), "other:bg", embedded_png(EmbeddedImage::toggle_top));
    });
    const std::map<std::pair<std::uint32_t, std::uint32_t>, int> one = {{{98, 98}, 1}};
    EXPECT_EQ(uploads_by_size(out.textures_delta), one);
    EXPECT_NE(other->background.id(), first->background.id());
    EXPECT_EQ(other->pot_l1.id(), first->pot_l1.id());
    EXPECT_EQ(other->toggle_bottom.id(), first->toggle_bottom.id());
    // The same object again, so the rotating layers are shared between sets and not decoded for
    // each.
    EXPECT_EQ(other->rotating_a, first->rotating_a);
    const auto shared = SharedWidgetTextures::get(ctx);
    EXPECT_EQ(shared->pot_l8.id(), first->pot_l8.id());

    // The uploads carry the decoded pixels, premultiplied.
    quelm_gui::GuiContext fresh;
    // Loaded outside a pass this time. The uploads wait in the context and come out with the next
    // pass, even though that pass draws nothing.
    const auto set = UiTextures::load(fresh, "gyrastel:bg", panel_background_png());
    out = fresh.run(pass_input(), [](quelm_gui::Ui&) {});
    const DecodedImage l2 = decode_embedded_png(embedded_png(EmbeddedImage::pot_l2));
    bool found = false;
    for (const auto& [id, d] : out.textures_delta.set) {
        if (id != set->pot_l2.id()) continue;
        found = true;
        EXPECT_EQ(d.image.pixels, l2.to_color_image().pixels);
    }
    // Without this, a pass that never uploaded the layer would skip the comparison in the loop and
    // still succeed.
    EXPECT_TRUE(found);
    // A second context uploads its own.
    EXPECT_NE(set->pot_l1.id(), first->pot_l1.id());
}

// ---------------------------------------------------------------------------
// paint_rotated_quad

TEST(PaintRotatedQuad, TurnsTheCornersClockwiseAboutTheCentre) {
    struct Case {
        // In radians; positive turns clockwise on the screen, because y grows downwards.
        float angle = 0;
        quelm_gui::Vec2 size;
    };
    const float pi = 3.14159265f;
    // Unequal sides matter: with a square, a quarter turn would hide swapped width and height. The
    // other cases cover no turn, a negative angle and a half turn.
    const Case cases[] = {{0.0f, {60, 40}},
                          {pi / 2, {60, 40}},
                          {pi / 6, {88.2f, 88.2f}},
                          {-pi / 4, {49, 49}},
                          {pi, {10, 30}}};
    const quelm_gui::Vec2 centre{200, 150};
    // An id that nothing else in the pass draws with, so the loop below can find the quad's
    // command by its texture.
    const quelm_gui::TextureId texture{987654321};
    const quelm_gui::Color32 tint = quelm_gui::Color32::from_rgba_unmultiplied(255, 200, 100, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        quelm_gui::GuiContext ctx;
        auto out = ctx.run(pass_input(), [&](quelm_gui::Ui& ui) {
            paint_rotated_quad(ui.painter(), centre, c.size, c.angle, texture, tint);
        });
        const auto prims = ctx.tessellate(std::move(out.shapes), out.pixels_per_point);
        // Both point into prims, which therefore has to stay alive and unchanged until the checks
        // are done.
        const quelm_gui::DrawList* list = nullptr;
        const quelm_gui::DrawCommand* cmd = nullptr;
        for (const auto& l : prims.lists) {
            for (const auto& k : l.commands) {
                if (k.texture == texture) {
                    list = &l;
                    cmd = &k;
                }
            }
        }
        ASSERT_NE(cmd, nullptr);
        // Two triangles. The loops below read exactly six indices, so a different count has to
        // stop the test.
        ASSERT_EQ(cmd->index_count, 6u);
        const float a = c.size.x / 2;
        const float b = c.size.y / 2;
        const float co = std::cos(c.angle);
        const float si = std::sin(c.angle);
        // x, y, u, v for each corner before the turn, clockwise from the top left. The texture
        // coordinates belong to the corner and turn with it.
        const float corners[4][4] = {{-a, -b, 0, 0}, {a, -b, 1, 0}, {a, b, 1, 1}, {-a, b, 0, 1}};
        // Both triangles share the diagonal from corner 0 to corner 2.
        const std::uint32_t want_order[6] = {0, 1, 2, 0, 2, 3};
        // The quad need not start at vertex 0 of its list, so the indices are compared relative to
        // the first one, which is corner 0.
        const std::uint32_t first = list->indices[cmd->index_offset];
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(list->indices[cmd->index_offset + static_cast<std::uint32_t>(i)] - first,
                      want_order[i]);
        }
        for (std::uint32_t k = 0; k < 4; ++k) {
            // Indices count from the command's vertex_offset, so both that and the first index are
            // added to reach a corner.
            const quelm_gui::Vertex& v = list->vertices[cmd->vertex_offset + first + k];
            const float x = corners[k][0];
            const float y = corners[k][1];
            // The turn of the corner about the centre. For 60 by 40 at a quarter turn, the
            // top-left corner (-30, -20) goes to (20, -30), so to (220, 120) on the screen.
            EXPECT_NEAR(v.x, centre.x + x * co - y * si, 1e-3) << "corner " << k;
            EXPECT_NEAR(v.y, centre.y + x * si + y * co, 1e-3) << "corner " << k;
            // Compared exactly, since turning must not touch the texture coordinates; only the
            // positions go through rounding.
            EXPECT_EQ(v.u, corners[k][2]);
            EXPECT_EQ(v.v, corners[k][3]);
            EXPECT_EQ(v.color, quelm_gui::pack_color(tint)) << "corner " << k;
        }
    }
}

}  // namespace
