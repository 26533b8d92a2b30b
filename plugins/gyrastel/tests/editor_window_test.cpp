// The real program's window with the effect's editor, under a private X
// server with a window manager and the test JACK server: the editor shows
// in the window, a click on a control changes the measured sound (Diff Mix
// Mode to "Dry" gives the input's level back), and the gain-reduction
// ladders follow the engine's meters while a tone plays, read back from
// the window's pixels; the compact view's button makes the window follow.

#include "editor_rig.hpp"
#include "gui/control_panel.hpp"
#include "gui/editor_theme.hpp"
#include "gui/editor_ui.hpp"
#include "gui/led_ladder.hpp"
#include "gui/size_rules.hpp"
#include "jack_test_client.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

// Xlib's macros must come after gtest.
#include "real_window_test.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace qt = quelm_standalone_test;
using namespace std::chrono_literals;

namespace {

using qt::artifact;

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return qt::wait_for(done, timeout, 50ms);
}

double db(double x) {
    return 20.0 * std::log10(x);
}

class GyrastelWindow : public qt::RealWindowTest {
protected:
    // The editor's scale on screen: the window manager may have fitted the
    // window to the screen, and the editor's zoom follows the width.
    float zoom() const { return editor_scale(gyrastel::k_design_width); }
    qt::Image::Pixel at(const qt::Image& img, quelm_gui::Vec2 design) const {
        const float z = zoom();
        const int x = static_cast<int>(design.x * z);
        const int y = static_cast<int>(design.y * z);
        // A window not shown yet captures as an empty image.
        if (x >= img.width || y >= img.height) return {-255, -255, -255};
        return img.at(x, y);
    }
    void click(quelm_gui::Vec2 design) const {
        const float z = zoom();
        click_at(editor_, static_cast<int>(design.x * z), static_cast<int>(design.y * z),
                 {60ms, 80ms, 80ms});
    }
    // Lit reduction segments of one half's ladder.
    int lit_reduction_segments(const qt::Image& img, gyrastel::Side side) const {
        using L = gyrastel::LedLadder;
        const float x0 = side == gyrastel::Side::Left ? 0.0f : gyrastel::k_half_width;
        const float y = gyrastel::k_control_area.min.y + L::k_top + L::k_segment / 2;
        int n = 0;
        for (int i = 0; i < L::k_reduction_count; ++i) {
            const float x =
                x0 + L::k_reduction_left - L::k_pitch * static_cast<float>(i) + L::k_segment / 2;
            if (qt::same(at(img, {x, y}), gyrastel::editor_theme().led_reduction, 12)) ++n;
        }
        return n;
    }
    // The RMS level of the program's output, both channels.
    std::pair<double, double> output_level(qt::JackTestClient& client) const {
        const auto frames = static_cast<std::size_t>(client.sample_rate() * 0.6);
        if (!client.record(frames, 10.0)) return {0.0, 0.0};
        return {qt::median_window_rms(client.recording(0)),
                qt::median_window_rms(client.recording(1))};
    }
};

TEST_F(GyrastelWindow, ADryClickGivesTheInputBackAndTheLaddersFollowTheMeters) {
    qt::JackTestClient client(qt::unique_client_name("gy-window"), 2, 2);
    ASSERT_TRUE(client.ok());
    constexpr float k_amplitude = 0.5f;  // -9 dB RMS: well above the -30 dB threshold
    client.set_sine(0, 440.0, k_amplitude);
    client.set_sine(1, 440.0, k_amplitude);
    qt::RunningProgram program({"--output", client.name(), "--input", client.name()},
                               {{"DISPLAY", server_->display_name()}});
    ASSERT_TRUE(windows_appear(program, "Gyrastel", 20s));
    // The window opens at the editor's 100 % (1521 points wide), more than
    // the 1280-pixel screen: the user makes it smaller, the editor's zoom
    // follows the width, and the whole editor can be read back. (The
    // editor's first frame keeps the zoom whatever the width, so the width
    // that counts is the one after it.)
    for (const int width : {1100, 1000}) resize_top(width, 700, 1500ms);
    ASSERT_TRUE(wait_for(
        [&] {
            XWindowAttributes a;
            XGetWindowAttributes(dpy_, editor_, &a);
            return a.width <= 1000 && a.width >= 900;
        },
        10s));
    const auto& theme = gyrastel::editor_theme();
    // The effect's editor has drawn: the header strip and the panel image.
    ASSERT_TRUE(wait_for(
        [&] {
            const qt::Image img = editor_pixels();
            return qt::same(at(img, {3, 30}), theme.header_fill, 8) &&
                   qt::same(at(img, {300, 36}), theme.body_fill, 8);
        },
        20s))
        << [&] {
               const qt::Image img = editor_pixels();
               qt::write_png(artifact("gyrastel_window_not_drawn.png"), img);
               const auto h = at(img, {3, 30});
               const auto b = at(img, {300, 36});
               return std::to_string(img.width) + "x" + std::to_string(img.height) + " header " +
                      std::to_string(h.r) + "," + std::to_string(h.g) + "," + std::to_string(h.b) +
                      " panel " + std::to_string(b.r) + "," + std::to_string(b.g) + "," +
                      std::to_string(b.b) + "; " + program.err_so_far();
           }();
    ASSERT_TRUE(client.wait_connected(10.0)) << program.err_so_far();

    const double input_rms = k_amplitude / std::sqrt(2.0);
    const auto [auto_l, auto_r] = output_level(client);
    ASSERT_GT(auto_l, 1e-4) << program.err_so_far();
    // At the defaults the automatic makeup gives back what the gain
    // computer takes, and the ladders (gain including makeup) rest at 0 dB.
    // Output Gain Mode (linked, so both modules) to its bottom position,
    // "-60dB": the output gain turns into a cut, and the ladders show it.
    const auto lever = [](const gyrastel::TogglePlace& t, float dy) {
        return quelm_gui::Vec2{t.centre.x, gyrastel::k_control_area.min.y + t.centre.y + dy};
    };
    click(lever(gyrastel::k_toggles[9], 25.0f));
    int left_lit = 0;
    int right_lit = 0;
    EXPECT_TRUE(wait_for(
        [&] {
            const qt::Image img = editor_pixels();
            left_lit = lit_reduction_segments(img, gyrastel::Side::Left);
            right_lit = lit_reduction_segments(img, gyrastel::Side::Right);
            return left_lit > 2 && right_lit > 2;
        },
        10s))
        << left_lit << " and " << right_lit << " segments lit";
    EXPECT_TRUE(qt::write_png(artifact("gyrastel_window_tone.png"), editor_pixels()));
    const auto [wet_l, wet_r] = output_level(client);
    EXPECT_LT(db(wet_l / auto_l), -1.0) << "the reduction is not heard";
    EXPECT_LT(db(wet_r / auto_r), -1.0) << "the reduction is not heard";

    // Diff Mix Mode to its top position, "Dry": the input's level.
    click(lever(gyrastel::k_toggles[13], -25.0f));
    std::this_thread::sleep_for(400ms);
    const auto [dry_l, dry_r] = output_level(client);
    EXPECT_NEAR(db(dry_l / input_rms), 0.0, 0.5) << "wet " << db(wet_l / input_rms) << " dB";
    EXPECT_NEAR(db(dry_r / input_rms), 0.0, 0.5) << "wet " << db(wet_r / input_rms) << " dB";
    EXPECT_TRUE(qt::write_png(artifact("gyrastel_window_dry.png"), editor_pixels()));

    // The meters button (where the header lays it out, in points) hides
    // the body: the window follows to the compact view's height.
    const quelm_gui::Rect button = [] {
        gyrastel_test::EditorRig rig;
        return rig.settle().header.meters_button;
    }();
    click(button.center());
    int width = 0;
    int height = 0;
    EXPECT_TRUE(wait_for(
        [&] {
            XWindowAttributes a;
            XGetWindowAttributes(dpy_, editor_, &a);
            width = a.width;
            height = a.height;
            return std::abs(static_cast<float>(height) - static_cast<float>(width) *
                                                             gyrastel::k_design_height_compact /
                                                             gyrastel::k_design_width) <= 3.0f;
        },
        10s))
        << width << "x" << height;
    EXPECT_TRUE(qt::write_png(artifact("gyrastel_window_compact.png"), editor_pixels()));
    const qt::ProgramResult r = program.stop();
    (void)client.wait_clients_gone("Gyrastel", 5.0);
    (void)r;
}

}  // namespace
