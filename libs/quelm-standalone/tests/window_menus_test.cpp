// The menus end to end in the windowed run: the test plugin's program under
// a private X server with a window manager and the test JACK server, its
// menus opened and chosen with real input (XTest: a click on the menu bar,
// then the keys a keyboard user presses), their effects read back where a
// user sees them: the editor's value bar and note cells, the recorded JACK
// output, the program's ports and connections on the JACK graph, the files
// on disk and the program's own lines.

#include "input_jack_peer.hpp"
#include "jack_test_client.hpp"
#include "preset_test_files.hpp"
#include "program_runner.hpp"
#include "window_test_plugin.hpp"

#include <gtest/gtest.h>

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/midi_session.hpp>

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/state_blob.hpp>

#include <unistd.h>

#include <algorithm>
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
#include <jack/jack.h>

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

// The places of the Settings menu's items for the test plugin (it takes
// input, plays two channels, has three bus layouts and one MIDI port); the
// keys pass over the separators.
enum SettingsItem : int {
    k_mic_input,
    k_audio_output,
    k_computer_keyboard,
    k_input_device,
    k_output_device,
    k_input_channels,
    k_output_channels,
    k_bus_layout,
    k_midi_input,
    k_midi_channel,
};
constexpr int k_settings = 0;
constexpr int k_presets = 1;

// The output stream's JACK client carries the plugin's name; the
// microphone's is "{name} input".
constexpr const char* k_program_client = "Window Test";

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
        click_client(which == k_settings ? 34 : 101, 12);
    }
    // Chooses an item by its places: `path` holds the item's place in the
    // menu `which`, then in each submenu down to it (a submenu opens with
    // its first item selected). A screenshot of the open menus is left
    // under `picture` when given.
    void choose_at(int which, const std::vector<int>& path, const std::string& picture = {}) const {
        open_menu(which);
        for (int i = 0; i <= path.front(); ++i) tap(XK_Down);
        for (std::size_t level = 1; level < path.size(); ++level) {
            tap(XK_Right);
            for (int i = 0; i < path[level]; ++i) tap(XK_Down);
        }
        if (!picture.empty())
            qt::write_png(qt::artifact(picture), qt::capture_window(dpy_, DefaultRootWindow(dpy_)));
        tap(XK_Return);
    }
    // Chooses `name` from the Settings submenu at `item`, whose entries are
    // `listing()` from place `first` on (as this process lists them, which
    // is what the program lists), and waits for the program's line
    // "{line}{name}". A client coming or going in between moves the entries,
    // so a line naming another entry is tried again.
    testing::AssertionResult choose_listed(int item,
                                           const std::function<std::vector<std::string>()>& listing,
                                           int first, const std::string& name,
                                           const std::string& line,
                                           const std::string& picture = {}) const {
        std::string chosen;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::vector<std::string> names = listing();
            const auto at = std::find(names.begin(), names.end(), name);
            if (at == names.end()) return testing::AssertionFailure() << name << " is not listed";
            const std::size_t lines = count_of(line);
            choose_at(k_settings, {item, first + static_cast<int>(at - names.begin())}, picture);
            if (!wait_for([&] { return count_of(line) > lines; })) break;
            const std::string err = program_->err_so_far();
            const std::size_t from = err.rfind(line) + line.size();
            chosen = err.substr(from, err.find('\n', from) - from);
            if (chosen == name) return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "chose \"" << chosen << "\" for \"" << name << "\": " << program_->err_so_far();
    }
    // The Output Device menu's entries: the output devices less the
    // program's own streams.
    static std::vector<std::string> output_devices() {
        std::vector<std::string> names =
            quelm_standalone::audio_device_names(*quelm_standalone::listing_audio_host(),
                                                 quelm_standalone::StreamDirection::output)
                .names;
        std::erase_if(names,
                      [](const std::string& n) { return n.rfind(k_program_client, 0) == 0; });
        return names;
    }
    std::size_t count_of(const std::string& text) const {
        const std::string err = program_->err_so_far();
        std::size_t n = 0;
        for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            ++n;
        return n;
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
    choose_at(k_presets, {0, 0}, "window_menus_load.png");
    EXPECT_TRUE(wait_for([&] { return bar_at(0.25); })) << program_->err_so_far();
    EXPECT_TRUE(err_has("loaded preset \"Quarter\" (factory)\n")) << program_->err_so_far();

    // Presets > Next Preset: the third item.
    choose_at(k_presets, {2});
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
    ASSERT_GT(qt::recorded_level(device), 0.01) << program_->err_so_far();

    choose_at(k_settings, {k_audio_output});
    ASSERT_TRUE(wait_for([&] { return err_has("output: OFF (request, via menu)\n"); }))
        << program_->err_so_far();
    EXPECT_LT(qt::recorded_level(device), 1e-6);

    choose_at(k_settings, {k_audio_output});
    ASSERT_TRUE(wait_for([&] { return err_has("output: ON (request, via menu)\n"); }))
        << program_->err_so_far();
    EXPECT_GT(qt::recorded_level(device), 0.01);
}

// Settings > Output Device moves the stream to another JACK client: the
// program's client comes back there and the effect sounds on it; Settings
// > Bus Layout rebuilds it with the layout's one output channel, which the
// graph shows as one output port.
TEST_F(WindowedMenus, OutputDeviceAndBusLayoutSwitchesRebuildTheStream) {
    qt::JackTestClient device(qt::unique_client_name("qs-window-dev"), 2, 2);
    qt::JackTestClient other(qt::unique_client_name("qs-window-alt"), 0, 2);
    ASSERT_TRUE(device.ok() && other.ok());
    device.set_sine(0, 220.0, 0.25f);
    device.set_sine(1, 220.0, 0.25f);
    start({"-v", "--output", device.name(), "--input", device.name(), "--input-enabled", "on"});
    if (HasFatalFailure()) return;
    // Reads the program's ports off the graph. Opened once the program
    // runs: a client without ports opened just before the program (right
    // after an earlier run ended) was seen to hold the program's first
    // device listing inside jack_client_open past the window's timeout.
    quelm_standalone::testing::JackPeer graph(qt::unique_client_name("qs-window-graph"));
    ASSERT_TRUE(graph.ok());
    ASSERT_TRUE(device.wait_connected(10.0));
    ASSERT_GT(qt::recorded_level(device), 0.01) << program_->err_so_far();
    const std::string ports = std::string("^") + k_program_client + ":";
    auto output_ports = [&] { return graph.ports(ports, JackPortIsOutput, true).size(); };
    EXPECT_EQ(output_ports(), 2u);

    ASSERT_TRUE(choose_listed(k_output_device, output_devices, 0, other.name(),
                              "output device: ", "window_menus_output_device.png"));
    ASSERT_TRUE(other.wait_connected(10.0)) << "the program's client is back, on the new device";
    EXPECT_TRUE(wait_for([&] { return !device.sink_connected(0) && !device.sink_connected(1); }))
        << "the old device is left";
    EXPECT_TRUE(wait_for([&] {
        return err_has("Output: " + other.name() + " @ 48000 Hz, 2 ch\n");
    })) << program_->err_so_far();
    EXPECT_EQ(output_ports(), 2u);
    EXPECT_GT(qt::recorded_level(other), 0.01) << "sound again on the new device";

    choose_at(k_settings, {k_bus_layout, 2}, "window_menus_bus_layout.png");
    ASSERT_TRUE(wait_for([&] { return err_has("bus layout: 3 in / 1 out\n"); }))
        << program_->err_so_far();
    EXPECT_TRUE(
        wait_for([&] { return err_has("Output: " + other.name() + " @ 48000 Hz, 1 ch\n"); }, 10s))
        << program_->err_so_far();
    EXPECT_TRUE(wait_for([&] { return output_ports() == 1u; }, 10s)) << output_ports();
    ASSERT_TRUE(other.wait_connected(10.0, 1));
    EXPECT_FALSE(other.sink_connected(1)) << "one channel, one connection";
    EXPECT_GT(qt::recorded_level(other), 0.01) << "sound again after the rebuild";
}

// Settings > MIDI Input connects a JACK MIDI source chosen by name; the
// notes it plays reach the plugin, whose editor lights the note's cell
// while the plugin holds it. "None" disconnects it again.
TEST_F(WindowedMenus, MidiInputChoiceConnectsASourceWhoseNotesReachThePlugin) {
    qt::JackTestClient device(qt::unique_client_name("qs-window-out"), 0, 2);
    quelm_standalone::testing::JackPeer keys(qt::unique_client_name("qs-window-keys"), true);
    ASSERT_TRUE(device.ok() && keys.ok());
    start({"-v", "--output", device.name(), "--input-enabled", "off"});
    if (HasFatalFailure()) return;
    const std::string source = keys.midi_port_name();
    EXPECT_TRUE(pixel_is(ui::note_cell(64), ui::k_cell_off));

    ASSERT_TRUE(choose_listed(k_midi_input, quelm_standalone::midi_input_names, 1, source,
                              "midi input (port 0): ", "window_menus_midi_input.png"));
    ASSERT_TRUE(wait_for([&] { return err_has("MIDI input (port 0): " + source + "\n"); }))
        << program_->err_so_far();
    // Played until its cell lights: a note sent while the connection is
    // being made may be lost, as on any port.
    EXPECT_TRUE(wait_for(
        [&] {
            keys.send_midi({0x90, 64, 100});
            return wait_for([&] { return pixel_is(ui::note_cell(64), ui::k_cell_on); }, 500ms);
        },
        10s))
        << program_->err_so_far();
    qt::write_png(qt::artifact("window_menus_midi_note.png"), editor_pixels());
    keys.send_midi({0x80, 64, 0});
    EXPECT_TRUE(wait_for([&] { return pixel_is(ui::note_cell(64), ui::k_cell_off); }));

    // MIDI Input > None, the first item.
    choose_at(k_settings, {k_midi_input, 0});
    ASSERT_TRUE(wait_for([&] { return err_has("midi input (port 0): none\n"); }))
        << program_->err_so_far();
    EXPECT_TRUE(wait_for(
        [&] { return err_has("MIDI input (port 0): disconnected from " + source + "\n"); }, 5s))
        << program_->err_so_far();
    keys.send_midi({0x90, 70, 100});
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(pixel_is(ui::note_cell(70), ui::k_cell_off)) << "no note through a closed port";
}

}  // namespace
