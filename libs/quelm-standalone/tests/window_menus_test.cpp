// The menus end to end in the windowed run: the test plugin's program under
// a private X server with a window manager and the test JACK server, its
// menus opened and chosen with real input (XTest: a click on the menu bar,
// then the keys a keyboard user presses), their effects read back where a
// user sees them: the editor's value bar, the recorded JACK output, the
// files on disk and the program's own lines.

#include "jack_test_client.hpp"
#include "preset_test_files.hpp"
#include "program_runner.hpp"
#include "window_test_plugin.hpp"

#include <gtest/gtest.h>

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/state_blob.hpp>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros clash with names above.
#include "real_window_test.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qt = quelm_standalone_test;
namespace ui = quelm_standalone_test::window_test_ui;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The parameter the test plugin's value bar shows: the first one.
std::uint32_t bar_param_id() {
    return gyrastel::GyrastelParams().param_infos().front().id;
}

using qt::wait_for;

class WindowedMenus : public qt::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) return;
        std::string pattern = (fs::temp_directory_path() / "window-menus-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        if (program_) program_->stop();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // A factory preset that sets the value bar's parameter to normalized `t`.
    void add_preset(const std::string& name, double t) {
        gyrastel::GyrastelParams params;
        const std::uint32_t id = bar_param_id();
        const double plain = params.set_normalized_get_plain(id, t).value_or(0.0);
        const std::vector<std::uint32_t> ids{id};
        const std::vector<double> values{plain};
        quelm_utils::PresetMeta meta;
        meta.uuid = "f0000000-0000-4000-8000-00000000000" + std::to_string(name.size() % 10);
        meta.name = name;
        quelm_standalone::preset_test::write_file(
            root_ / "factory" / (name + ".velmorapreset"),
            quelm_utils::encode_preset_file(
                meta, quelm_utils::StateBlob::encode(quelm_standalone::preset_test::k_hash, ids,
                                                     values, {}, {})));
    }

    void start(std::vector<std::string> args) {
        args.insert(args.end(), {"--presets-dir", (root_ / "factory").string()});
        program_ = std::make_unique<qt::RunningProgram>(
            QUELM_WINDOW_TEST_HOST, args,
            qt::EnvChanges{{"DISPLAY", server_->display_name()},
                           {"XDG_DATA_HOME", (root_ / "data").string()},
                           {"GSETTINGS_BACKEND", "memory"}});
        ASSERT_TRUE(windows_appear(*program_, "Window Test", 15s));
        ASSERT_TRUE(editor_shows(*program_, {300, 300}, ui::k_background, 15s));
    }

    // The value bar ends at normalized `t`.
    bool bar_at(double t) const {
        const float x = ui::k_bar_track.min.x + ui::k_bar_track.width() * static_cast<float>(t);
        const float y = ui::k_bar_track.center().y;
        return pixel_is({x - 4, y}, ui::k_bar) && pixel_is({x + 4, y}, ui::k_bar_empty);
    }

    void click_client(int x, int y) const { click_at(top_, x, y, {80ms, 60ms, 250ms}); }
    void tap(KeySym sym, KeySym modifier = NoSymbol) const {
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, modifier), True, CurrentTime);
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), True, CurrentTime);
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), False, CurrentTime);
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, modifier), False, CurrentTime);
        XFlush(dpy_);
        std::this_thread::sleep_for(200ms);
    }
    void type(const std::string& text) const {
        for (char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            tap(c == ' ' ? XK_space : static_cast<KeySym>(upper ? c - 'A' + 'a' : c),
                upper ? XK_Shift_L : NoSymbol);
        }
    }
    // Clicks "Settings" (0) or "Presets" (1) on the menu bar; the menu
    // opens with no item selected, so the first Down selects its first item.
    void open_menu(int which) const {
        // The bar's item centres in this server's default theme and font.
        click_client(which == 0 ? 34 : 101, 12);
    }
    bool err_has(const std::string& line) const {
        return program_->err_so_far().find(line) != std::string::npos;
    }

    fs::path root_;
    std::unique_ptr<qt::RunningProgram> program_;
};

TEST_F(WindowedMenus, PresetsLoadAndSaveThroughTheWindowsMenus) {
    add_preset("Quarter", 0.25);
    add_preset("Threequarter", 0.75);
    start({"-v", "--input-enabled", "off"});
    if (HasFatalFailure()) return;

    // Presets > Load > the first item.
    open_menu(1);
    tap(XK_Down);
    tap(XK_Right);
    qt::write_png(std::filesystem::path(QUELM_TEST_ARTIFACT_DIR) / "window_menus_load.png",
                  qt::capture_window(dpy_, DefaultRootWindow(dpy_)));
    tap(XK_Return);
    EXPECT_TRUE(wait_for([&] { return bar_at(0.25); })) << program_->err_so_far();
    EXPECT_TRUE(err_has("loaded preset \"Quarter\" (factory)\n")) << program_->err_so_far();

    // Presets > Next Preset: the third item.
    open_menu(1);
    for (int i = 0; i < 3; ++i) tap(XK_Down);
    tap(XK_Return);
    EXPECT_TRUE(wait_for([&] { return bar_at(0.75); })) << program_->err_so_far();

    // Ctrl+Shift+S: the real chooser; a typed name without the extension.
    click_client(300, 300);
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, XK_Control_L), True, CurrentTime);
    tap(XK_s, XK_Shift_L);
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, XK_Control_L), False, CurrentTime);
    XFlush(dpy_);
    ASSERT_TRUE(wait_for(
        [&] {
            return !qt::windows_named(dpy_, DefaultRootWindow(dpy_), "Save preset for Window Test")
                        .empty();
        },
        10s))
        << program_->err_so_far();
    std::this_thread::sleep_for(500ms);
    tap(XK_a, XK_Control_L);
    type("Window Saved");
    tap(XK_Return);
    const fs::path file = root_ / "data" / "velmora" / "gyrastel" / "Window Saved.velmorapreset";
    ASSERT_TRUE(wait_for([&] { return fs::is_regular_file(file); }, 10s)) << program_->err_so_far();
    EXPECT_TRUE(wait_for([&] { return err_has("saved preset -> " + file.string() + "\n"); }))
        << program_->err_so_far();
    const auto decoded =
        quelm_utils::decode_preset_file(quelm_standalone::preset_test::read_bytes(file));
    ASSERT_TRUE(decoded);
    const auto state =
        quelm_utils::StateBlob::decode_for(decoded->state, quelm_standalone::preset_test::k_hash);
    ASSERT_TRUE(state);
    gyrastel::GyrastelParams params;
    const double want = params.set_normalized_get_plain(bar_param_id(), 0.75).value_or(-1);
    bool found = false;
    for (const auto& [id, value] : state->params) {
        if (id == bar_param_id()) {
            found = true;
            EXPECT_DOUBLE_EQ(value, want) << "the saved preset holds what was playing";
        }
    }
    EXPECT_TRUE(found);

    const qt::ProgramResult r = program_->stop();
    const qt::ProgramResult listed =
        qt::run_program({"--list-presets"}, {{"XDG_DATA_HOME", (root_ / "data").string()}}, 30.0);
    EXPECT_NE(listed.out.find("Window Saved\n"), std::string::npos) << listed.out << listed.err;
    (void)r;
}

TEST_F(WindowedMenus, AudioOutputFromTheSettingsMenuSilencesTheRecordedOutput) {
    qt::JackTestClient device(qt::unique_client_name("qs-window-menus"), 2, 2);
    ASSERT_TRUE(device.ok());
    device.set_sine(0, 220.0, 0.25f);
    device.set_sine(1, 220.0, 0.25f);
    start({"-v", "--output", device.name(), "--input", device.name(), "--input-enabled", "on"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(device.wait_connected(10.0));
    ASSERT_TRUE(device.record(12000, 5.0));
    const double on = qt::median_window_rms(device.recording(0));
    ASSERT_GT(on, 0.01) << program_->err_so_far();

    // Settings > Audio Output: the second item.
    open_menu(0);
    tap(XK_Down);
    tap(XK_Down);
    tap(XK_Return);
    ASSERT_TRUE(wait_for([&] { return err_has("output: OFF (request, via menu)\n"); }))
        << program_->err_so_far();
    ASSERT_TRUE(device.record(12000, 5.0));
    EXPECT_LT(qt::median_window_rms(device.recording(0)), 1e-6);

    open_menu(0);
    tap(XK_Down);
    tap(XK_Down);
    tap(XK_Return);
    ASSERT_TRUE(wait_for([&] { return err_has("output: ON (request, via menu)\n"); }))
        << program_->err_so_far();
    ASSERT_TRUE(device.record(12000, 5.0));
    EXPECT_GT(qt::median_window_rms(device.recording(0)), 0.01);
}

}  // namespace
