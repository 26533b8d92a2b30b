// The Settings and Presets menus on a real GTK window under a real X server,
// opened and chosen with real pointer and key events (XTest), over a real
// audio session on a real JACK server: each command's effect is observed
// where a user would notice it (recorded JACK output, stream connections,
// MIDI connections, parameter values, files on disk).

#include <gtest/gtest.h>

#include "host_menus.hpp"

#include "input_jack_peer.hpp"
#include "jack_test_client.hpp"
#include "preset_test_files.hpp"
#include "program_runner.hpp"

#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/midi_session.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>
#include <quelm-standalone/verbose.hpp>

#include <gtest/gtest.h>

#include <gyrastel/gyrastel_plugin.hpp>
#include <quelm-params/params.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_library.hpp>
#include <quelm-utils/state_blob.hpp>

// Xlib (through the driver) last: its macros clash with names above.
#include "menu_driver.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace quelm_standalone {
namespace {

namespace fs = std::filesystem;
namespace qt = quelm_standalone_test;
using namespace std::chrono_literals;

using preset_test::read_bytes;

// Counts the server's xruns while it lives (a client of its own).
class XrunCounter {
public:
    // When no server can be reached the client stays null and the count stays 0, so a test that
    // needs a real count has to know that a server runs.
    XrunCounter() {
        client_ = jack_client_open(qt::unique_client_name("qs-xruns").c_str(), JackNoStartServer,
                                   nullptr);
        if (client_ == nullptr) return;
        // JACK takes callbacks only while the client is inactive, so both are set before
        // jack_activate.
        jack_set_xrun_callback(client_, &XrunCounter::on_xrun, this);
        // The client has no ports and does no work; returning 0 keeps it in the server's graph.
        jack_set_process_callback(
            client_, [](jack_nframes_t, void*) { return 0; }, nullptr);
        jack_activate(client_);
    }
    ~XrunCounter() {
        // Closing the client ends its callbacks while count_ still exists.
        if (client_ != nullptr) jack_client_close(client_);
    }
    // JACK holds a pointer to this object, so it must not be copied.
    XrunCounter(const XrunCounter&) = delete;
    XrunCounter& operator=(const XrunCounter&) = delete;
    int count() const { return count_.load(); }

private:
    // Called from a thread of the JACK library, which is why the count is atomic.
    static int on_xrun(void* self) {
        static_cast<XrunCounter*>(self)->count_.fetch_add(1);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    std::atomic<int> count_{0};
};

// Public helpers: the chooser's driver, a timer callback, uses them too.
class HostMenusGui : public ::testing::Test, public qt::MenuDriver {
public:
    // GTK is initialized once for the suite. The result is kept so that a machine without a
    // display skips the tests and does not fail them.
    static void SetUpTestSuite() { gtk_ok_ = qt::init_gtk(); }

    void SetUp() override {
        // googletest runs TearDown even after a skip or a failed ASSERT here, so TearDown has to
        // cope with each member still being empty.
        if (!qt::jack_server_configured()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
        if (!gtk_ok_) GTEST_SKIP() << "no X display";
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
        int ev = 0, err = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(dpy_, &ev, &err, &major, &minor))
            << "no XTest on this server";

        std::string pattern = (fs::temp_directory_path() / "host-menus-XXXXXX").string();
        // mkdtemp writes the final name into the pattern, hence the writable string. root_ is set
        // only after success, so TearDown removes no directory that this test did not make.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Where a saved user preset is expected: the data directory set below plus the
        // subdirectory given in the PresetIdentity.
        user_ = root_ / "data" / "velmora" / "gyrastel";
        // Copied into a string because setenv may invalidate the pointer from getenv. The optional
        // keeps an unset variable apart from an empty one.
        saved_xdg_ = std::getenv("XDG_DATA_HOME")
                         ? std::optional<std::string>(std::getenv("XDG_DATA_HOME"))
                         : std::nullopt;
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);

        // One client is the speaker and the microphone, a second one the
        // other output device.
        device_ = std::make_unique<qt::JackTestClient>(qt::unique_client_name("qs-menu-dev"), 2, 2);
        other_ = std::make_unique<qt::JackTestClient>(qt::unique_client_name("qs-menu-alt"), 0, 2);
        ASSERT_TRUE(device_->ok() && other_->ok());
        // Both microphone channels carry a steady tone, so any moment of the recorded output can
        // be judged by its level.
        device_->set_sine(0, 220.0, 0.25f);
        device_->set_sine(1, 220.0, 0.25f);

        StandaloneOptions options;
        // The same client feeds the effect and records it, so one object shows the whole path from
        // microphone to speaker.
        options.output = device_->name();
        options.input = device_->name();
        options.input_enabled = OnOff::on;
        ::testing::internal::CaptureStderr();
        auto started =
            start_audio(options, describe_plugin<gyrastel::GyrastelPlugin>(), system_audio_host());
        // What the start wrote to stderr is kept only to explain a failure in the next line.
        const std::string err_text = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started.has_value()) << started.error().message << err_text;
        audio_ = std::make_unique<AudioSession>(std::move(started).value());
        ASSERT_TRUE(device_->wait_connected(10.0));
        // The streams come up on other threads. Without these waits a test could measure silence
        // that is only the start-up.
        ASSERT_TRUE(wait_for([&] { return audio_->input.mic_active->load() == 1; }, 10s));

        // MIDI input goes to a queue the test holds, so a test can pop the notes itself.
        notes_ = std::make_shared<EventQueue>();
        midi_ = std::make_unique<MidiSession>(start_midi(StandaloneOptions{}, 1, notes_));

        const PresetIdentity identity{"Velmora", "Gyrastel", "velmora/gyrastel", "velmorapreset",
                                      describe_plugin<gyrastel::GyrastelPlugin>().id_hash};
        // The window comes before the menus because the save dialog takes it as its parent.
        window_ = make_window(640, 300);
        presets_ = build_preset_menu(audio_->plugin, root_ / "factory", identity,
                                     gtk_save_dialog(GTK_WINDOW(window_)),
                                     [this](std::string_view line) { status_.emplace_back(line); });
        // The menus work on the fixture's own session, MIDI and keyboard_ objects, so these have
        // to outlive menus_.
        menus_ = append_host_menus(
            GTK_MENU_BAR(bar_),
            HostMenuContext{*audio_, audio_->input, *midi_, keyboard_, presets_,
                            layout_totals(gyrastel::GyrastelPlugin::bus_layouts()), "Gyrastel",
                            true, [this](std::string_view l) { status_.emplace_back(l); },
                            nullptr});
        ASSERT_TRUE(show_window(window_));
    }

    void TearDown() override {
        // The menus go first, while the objects their handlers act on still exist.
        menus_.reset();
        if (window_ != nullptr) gtk_widget_destroy(window_);
        // Lets GTK finish what destroying the window left pending before the sessions go.
        pump_for(50ms);
        midi_.reset();
        if (audio_) {
            // The flag is shared and copied out before the session is destroyed, so it can still
            // be read afterwards. Waiting on it keeps the next test from starting beside a worker
            // that is still ending.
            const auto ended = audio_->output_worker_ended;
            audio_.reset();
            wait_for([&] { return ended->load(); }, 5s);
        }
        if (saved_xdg_)
            ::setenv("XDG_DATA_HOME", saved_xdg_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // root_ is empty when SetUp stopped early. The error_code form keeps a failed removal from
        // throwing out of the teardown.
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // Writes a factory preset with every level parameter at normalized `t`.
    void add_factory_preset(const std::string& name, double t) {
        auto& params = *audio_->plugin->instance->params();
        std::vector<std::uint32_t> ids;
        std::vector<double> plain;
        // Levels only (gains, thresholds): a switch to 64 times oversampling
        // or a longer delay line is a heavier engine, not a slower load.
        for (const quelm_params::ParamInfo& info : params.param_infos()) {
            if (info.kind != quelm_params::ParamKind::Float ||
                info.unit != quelm_params::ParamUnit::Decibels) {
                continue;
            }
            const std::uint32_t id = info.id;
            const double before = params.get_plain(id).value_or(0.0);
            // The plain value at `t` is found by moving the live parameter there and reading it
            // back; the next line restores the old value, so adding a preset leaves the parameters
            // as they were.
            const auto at = params.set_normalized_get_plain(id, t);
            params.set_plain(id, before);
            // A parameter that gives no plain value is left out of the file, which keeps ids and
            // plain the same length.
            if (at) {
                ids.push_back(id);
                plain.push_back(*at);
            }
        }
        quelm_utils::PresetMeta meta;
        // The last group of the uuid has 12 characters, filled from the left with zeros: "Soft"
        // becomes 00000000Soft. The name must not be longer than 12, since the subtraction is
        // unsigned.
        meta.uuid = "f0000000-0000-4000-8000-" + std::string(12 - name.size(), '0') + name;
        meta.name = name;
        fs::create_directories(root_ / "factory");
        std::ofstream out(root_ / "factory" / (name + ".velmorapreset"), std::ios::binary);
        // The state carries the effect's id hash, the same one the menu's PresetIdentity was
        // given.
        const auto bytes = quelm_utils::encode_preset_file(
            meta, quelm_utils::StateBlob::encode(
                      describe_plugin<gyrastel::GyrastelPlugin>().id_hash, ids, plain, {}, {}));
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // A snapshot in the set's own order, so two of them can be compared with ==.
    std::vector<double> all_values() const {
        return audio_->plugin->instance->params()->collect_values().values;
    }

    static inline bool gtk_ok_ = false;
    fs::path root_, user_;
    std::optional<std::string> saved_xdg_;
    std::unique_ptr<qt::JackTestClient> device_, other_;
    std::unique_ptr<AudioSession> audio_;
    std::shared_ptr<EventQueue> notes_;
    std::unique_ptr<MidiSession> midi_;
    // The menu item flips this byte directly, and the tests write it to play the part of the
    // shortcut.
    std::uint8_t keyboard_ = 0;
    std::shared_ptr<PresetMenu> presets_;
    HostMenusHandle menus_;
    GtkWidget* window_ = nullptr;
    std::vector<std::string> status_;
};

TEST_F(HostMenusGui, SettingsShowsEveryItemAndTheLiveChecks) {
    GtkWidget* settings = open_path({"Settings"});
    ASSERT_NE(settings, nullptr);
    // labels_in gives "-" for a separator, so this fixes the grouping as well as the order.
    EXPECT_EQ(labels_in(settings),
              (std::vector<std::string>{"Mic Input", "Audio Output", "Computer Keyboard", "-",
                                        "Input Device", "Output Device", "-", "Input Channels",
                                        "Output Channels", "-", "Bus Layout", "-", "MIDI Input",
                                        "MIDI Channel"}));
    // Microphone and output are ticked because SetUp started both; keyboard_ starts at 0.
    EXPECT_TRUE(
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_in(settings, "Mic Input"))));
    EXPECT_TRUE(
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_in(settings, "Audio Output"))));
    EXPECT_FALSE(gtk_check_menu_item_get_active(
        GTK_CHECK_MENU_ITEM(item_in(settings, "Computer Keyboard"))));
    close_menus();

    GtkWidget* devices = open_path({"Settings", "Output Device"});
    ASSERT_NE(devices, nullptr);
    const auto names = labels_in(devices);
    EXPECT_NE(std::find(names.begin(), names.end(), device_->name()), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), other_->name()), names.end());
    EXPECT_TRUE(
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_in(devices, device_->name()))));
    // rfind with position 0 looks at the start only, so it returns 0 exactly when the name begins
    // with that text.
    for (const std::string& n : names)
        EXPECT_NE(n.rfind("Gyrastel", 0), 0u) << "our own stream is no device";
    screenshot("host_menus_output_device.png", 900, 500);
    close_menus();

    GtkWidget* layouts = open_path({"Settings", "Bus Layout"});
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(labels_in(layouts),
              (std::vector<std::string>{"4 in / 2 out", "3 in / 2 out", "3 in / 1 out"}));
    close_menus();

    // The checks follow state changed elsewhere (a shortcut) at the next
    // opening.
    audio_->output_enabled->store(0);
    // Both cells are written behind the menu's back, so the ticks below can be right only if they
    // are refreshed on opening.
    keyboard_ = 1;
    settings = open_path({"Settings"});
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_in(settings, "Audio Output"))));
    EXPECT_TRUE(gtk_check_menu_item_get_active(
        GTK_CHECK_MENU_ITEM(item_in(settings, "Computer Keyboard"))));
    screenshot("host_menus_settings.png", 700, 420);
    close_menus();
}

TEST_F(HostMenusGui, AudioOutputSilencesAndRestoresTheRecordedOutput) {
    // Sound must be there first, or the silence measured after the click would prove nothing.
    ASSERT_GT(qt::recorded_level(*device_), 0.01)
        << "the microphone's sine plays through the effect";
    ::testing::internal::CaptureStderr();
    // The request lines are expected on stderr with verbose output on. It is switched off again
    // before the text is read, so it does not carry over into other tests.
    set_verbose(true);
    choose({"Settings"}, "Audio Output");
    EXPECT_EQ(audio_->output_enabled->load(), 0);
    // Much stricter than the limit in the microphone test: output that is off must be silent, with
    // no effect tail left.
    EXPECT_LT(qt::recorded_level(*device_), 1e-6);
    choose({"Settings"}, "Audio Output");
    EXPECT_EQ(audio_->output_enabled->load(), 1);
    EXPECT_GT(qt::recorded_level(*device_), 0.01);
    choose({"Settings"}, "Computer Keyboard");
    EXPECT_EQ(keyboard_, 1);
    set_verbose(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "output: OFF (request, via menu)\noutput: ON (request, via menu)\n"
              "computer keyboard: ON (request, via menu)\n");
}

TEST_F(HostMenusGui, MicInputAsksTheMicrophoneThreadAndTheCheckFollowsIt) {
    // The level with the microphone on is the yardstick for the silence check further down.
    const double on = qt::recorded_level(*device_);
    ASSERT_GT(on, 0.01);
    choose({"Settings"}, "Mic Input");
    // The click only asks; another thread stops the capture, so the test waits for the flag and
    // does not read it at once.
    ASSERT_TRUE(wait_for([&] { return audio_->input.mic_active->load() == 0; }, 5s));
    // What is left is the effect's own tail, far below the signal.
    std::this_thread::sleep_for(300ms);
    // The limit is a hundredth of the earlier level, 40 dB down, so it does not depend on the
    // effect's gain.
    EXPECT_LT(qt::recorded_level(*device_), on / 100)
        << "no microphone, no sound through the effect";
    GtkWidget* settings = open_path({"Settings"});
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_in(settings, "Mic Input"))));
    close_menus();
    choose({"Settings"}, "Mic Input");
    // Opening the input again may take longer than closing it, hence the longer limit.
    ASSERT_TRUE(wait_for([&] { return audio_->input.mic_active->load() == 1; }, 10s));
    EXPECT_GT(qt::recorded_level(*device_), 0.01);
}

TEST_F(HostMenusGui, OutputDeviceAndBusLayoutChoicesRebuildTheStream) {
    choose({"Settings", "Output Device"}, other_->name());
    ASSERT_TRUE(other_->wait_connected(10.0)) << "the new device gets the stream";
    EXPECT_TRUE(wait_for([&] { return !device_->sink_connected(0); }, 5s)) << "the old one is left";
    // The recorded name is waited for separately, since it may change later than the connections
    // do.
    EXPECT_TRUE(wait_for(
        [&] { return current_device_name(*audio_->output_device_name) == other_->name(); }, 5s));
    EXPECT_GT(qt::recorded_level(*other_), 0.01);

    choose({"Settings", "Output Channels"}, "Channel 2 (mono)");
    // The stored number is the routing number of the item: mono 2 is 4, and the pair 1 & 2 is 1.
    EXPECT_EQ(audio_->output_channel_spec->load(), 4u);
    choose({"Settings", "Input Channels"}, "Channels 1 & 2");
    EXPECT_EQ(audio_->input.input_channel_spec->load(), 1u);
    GtkWidget* routing = open_path({"Settings", "Output Channels"});
    ASSERT_NE(routing, nullptr);
    EXPECT_TRUE(
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_in(routing, "Channel 2 (mono)"))));
    EXPECT_FALSE(gtk_check_menu_item_get_active(
        GTK_CHECK_MENU_ITEM(item_in(routing, "All channels (direct)"))));
    close_menus();
    // Back to direct before the layout with one output, which has no channel 2 to route to.
    choose({"Settings", "Output Channels"}, "All channels (direct)");
    EXPECT_EQ(audio_->output_channel_spec->load(), 0u);

    choose({"Settings", "Bus Layout"}, "3 in / 1 out");
    // The index counts from 0 in the order the menu shows, so "3 in / 1 out" is 2.
    EXPECT_TRUE(wait_for([&] { return audio_->bus_layout_index->load() == 2; }, 10s));
    // The rebuilt stream has a single output, so one connection is all there is to wait for.
    ASSERT_TRUE(other_->wait_connected(10.0, 1));
    EXPECT_GT(qt::recorded_level(*other_), 0.01) << "sound again after the rebuild";
    // The routing menus follow the rebuilt stream's single channel.
    routing = open_path({"Settings", "Output Channels"});
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(labels_in(routing),
              (std::vector<std::string>{"All channels (direct)", "-", "Channel 1 (mono)"}));
    close_menus();
}

TEST_F(HostMenusGui, AMidiPortChoiceConnectsTheSourceAndItsNotesArrive) {
    // The peer owns the MIDI port and has to live until the end of the test.
    testing::JackPeer peer(testing::unique_client_name("qs-menu-keys"), true);
    ASSERT_TRUE(peer.ok());
    choose({"Settings", "MIDI Input"}, peer.midi_port_name());
    // The name appears once the connection has been made on another thread, some time after the
    // click.
    ASSERT_TRUE(wait_for(
        [&] { return midi_port_device_name(*midi_->port_names(), 0) == peer.midi_port_name(); },
        5s));
    std::vector<QueuedEvent> got;
    ASSERT_TRUE(wait_for(
        [&] {
            // A note-on for note 64 on the first channel, sent again on each try because one sent
            // before the connection carries data would be lost. Several may therefore arrive, and
            // only the first is looked at.
            peer.send_midi({0x90, 64, 100});
            std::this_thread::sleep_for(30ms);
            while (auto e = notes_->pop()) got.push_back(*e);
            return !got.empty();
        },
        5s));
    EXPECT_EQ(got[0].body.kind(), quelm_core::EventKind::NoteOn);
    EXPECT_EQ(got[0].body.note().note, 64);

    choose({"Settings", "MIDI Channel"}, "Channel 1");
    // Channels are stored from 0, so "Channel 1" is 0.
    EXPECT_EQ(midi_->channel_filter()->load(), 0);
    GtkWidget* ports = open_path({"Settings", "MIDI Input"});
    ASSERT_NE(ports, nullptr);
    EXPECT_TRUE(
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_in(ports, peer.midi_port_name()))));
    close_menus();
    choose({"Settings", "MIDI Input"}, "None");
    EXPECT_TRUE(
        wait_for([&] { return !midi_port_device_name(*midi_->port_names(), 0).has_value(); }, 5s));
}

TEST_F(HostMenusGui, PresetLoadsWhileAudioRunsWithoutXrunsNaNsOrOverloads) {
    add_factory_preset("Soft", 0.4);
    add_factory_preset("Hard", 0.6);
    GtkWidget* load = open_path({"Presets", "Load"});
    ASSERT_NE(load, nullptr);
    // "Hard" was written last but is listed first, so the order is by name. The files were also
    // written after SetUp built the menu, so the list is read later than that.
    EXPECT_EQ(labels_in(load), (std::vector<std::string>{"Hard", "Soft"}));
    screenshot("host_menus_presets_load.png", 700, 400);
    close_menus();

    // The same menu use without loads is the control: a machine too busy
    // to keep the dummy driver on time says nothing about the loads.
    int idle_xruns = 0;
    {
        // Does the same number of rounds and records as many frames as the loading loop, so that
        // the two counts can be compared.
        XrunCounter idle;
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(open_path({"Presets"}), nullptr);
            close_menus();
            ASSERT_TRUE(device_->record(4800, 5.0));
        }
        idle_xruns = idle.count();
    }
    // Starts before the first load, so the click on "Soft" is counted too.
    XrunCounter xruns;
    const std::vector<double> before = all_values();
    choose({"Presets", "Load"}, "Soft");
    const std::vector<double> soft = all_values();
    EXPECT_NE(soft, before) << "the preset changed the parameters";
    GtkWidget* presets = open_path({"Presets"});
    ASSERT_NE(presets, nullptr);
    // The greyed item also shows that the menu knows which preset was loaded and where it came
    // from.
    EXPECT_FALSE(gtk_widget_get_sensitive(item_in(presets, "Save Preset")))
        << "a factory preset is not saved over";
    close_menus();

    // Loads through the menu while the effect plays: recorded in between.
    for (int i = 0; i < 6; ++i) {
        // Going forth and back makes each of the six rounds a load, with a recording right behind
        // it.
        choose({"Presets"}, i % 2 == 0 ? "Next Preset" : "Previous Preset");
        ASSERT_TRUE(device_->record(4800, 5.0));
        for (float s : device_->recording(0)) {
            // ASSERT ends the test at the first bad sample, so one fault does not fill the log
            // with thousands of lines.
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_LT(std::fabs(s), 2.0f) << "no burst beyond the preset's own gain";
        }
    }
    // The message is built only when the check fails, that is when status_ has a first element to
    // show.
    EXPECT_TRUE(status_.empty()) << status_.front();
    // Placed after the sample checks, so those have been made even when the timing cannot be
    // judged.
    if (idle_xruns > 0) {
        GTEST_SKIP() << "the JACK server ran late without any load (" << idle_xruns
                     << " xruns): the machine is too busy to judge the loads' timing";
    }
    EXPECT_EQ(xruns.count(), 0) << "a menu load never holds up the audio callback";
}

// What the chooser showed, read while it runs.
struct ChooserSeen {
    // These are copied while the dialog is open, since its widgets may be gone by the time the
    // test compares them.
    std::string title;
    std::string filter;
    std::string name;
    std::string folder;
    bool overwrite_confirmation = false;
};

TEST_F(HostMenusGui, SaveAsThroughTheRealFileChooserWritesAListedLoadablePreset) {
    // The chooser runs modally inside the click, in a loop of its own on
    // this thread: a timer in that loop looks at it and types into it.
    struct Driver {
        HostMenusGui* test = nullptr;
        // Advances by one per timer tick: 0 looks for the dialog, 1 moves the pointer, 2 reads the
        // folder and types, 3 confirms, 4 is done.
        int stage = 0;
        ChooserSeen seen;
        GtkWidget* dialog = nullptr;
    } driver{this, 0, {}, nullptr};
    // The callback is a plain C function pointer, so the lambda captures nothing and gets its
    // state through `data`. The pause between ticks lets the dialog handle the events of one stage
    // before the next begins.
    const guint timer = g_timeout_add(
        150,
        [](gpointer data) -> gboolean {
            auto* d = static_cast<Driver*>(data);
            if (d->stage == 0) {
                GList* tops = gtk_window_list_toplevels();
                for (GList* t = tops; t != nullptr; t = t->next) {
                    // Only a mapped dialog counts, since one that exists but is not on screen
                    // could not receive the pointer or the keys.
                    if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) &&
                        gtk_widget_get_mapped(GTK_WIDGET(t->data))) {
                        d->dialog = GTK_WIDGET(t->data);
                    }
                }
                // The list belongs to the caller, the windows in it do not, so only the list is
                // freed.
                g_list_free(tops);
                if (d->dialog == nullptr) return G_SOURCE_CONTINUE;
                GtkFileChooser* chooser = GTK_FILE_CHOOSER(d->dialog);
                d->seen.title = gtk_window_get_title(GTK_WINDOW(d->dialog));
                GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
                d->seen.filter = filter != nullptr ? gtk_file_filter_get_name(filter) : "";
                // This string is a new one that has to be freed, unlike the title and the filter
                // name, which GTK keeps.
                gchar* name = gtk_file_chooser_get_current_name(chooser);
                d->seen.name = name != nullptr ? name : "";
                g_free(name);
                d->seen.overwrite_confirmation =
                    gtk_file_chooser_get_do_overwrite_confirmation(chooser) != FALSE;
                d->stage = 1;
                return G_SOURCE_CONTINUE;
            }
            if (d->stage == 1) {
                // Keys go to the window under the pointer (no window manager).
                const auto [x, y] = centre_of(d->dialog);
                // The pointer moves in a stage of its own, so the dialog has the keyboard input
                // before the first key is sent.
                XTestFakeMotionEvent(d->test->dpy_, DefaultScreen(d->test->dpy_), x, y,
                                     CurrentTime);
                // Xlib buffers requests; without the flush the motion could wait in the buffer
                // while the timer returns to the loop.
                XFlush(d->test->dpy_);
                d->stage = 2;
                return G_SOURCE_CONTINUE;
            }
            if (d->stage == 2) {
                // Read two ticks after the dialog was found, which gives the chooser time to
                // settle on its folder.
                gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(d->dialog));
                d->seen.folder = folder != nullptr ? folder : "";
                g_free(folder);
                d->test->screenshot("host_menus_save_dialog.png", 1280, 800);
                // Selects the suggested name, so the typed text replaces it together with its
                // extension.
                d->test->key(XK_a, true);
                d->test->type("Menu Saved");
                d->stage = 3;
                return G_SOURCE_CONTINUE;
            }
            if (d->stage == 3) {
                d->test->key(XK_Return);
                d->stage = 4;
            }
            // Stage 3 falls through to here, so the timer ends itself once Return has been sent.
            return G_SOURCE_REMOVE;
        },
        &driver);
    // Taken before the save, as the values the file has to bring back at the end.
    const std::vector<double> saved_values = all_values();
    choose({"Presets"}, "Save Preset As...");
    // An unfinished timer still points at the local `driver`, so it has to go before the test
    // returns. After stage 4 it has already removed itself, and removing it twice would make GLib
    // complain.
    if (driver.stage < 4) g_source_remove(timer);
    ASSERT_EQ(driver.stage, 4) << "the chooser never showed";
    EXPECT_EQ(driver.seen.title, "Save preset for Gyrastel");
    EXPECT_EQ(driver.seen.filter, "Velmora preset");
    EXPECT_EQ(driver.seen.name, "Preset.velmorapreset");
    EXPECT_EQ(fs::path(driver.seen.folder), user_) << "the chooser starts in the user folder";
    EXPECT_TRUE(driver.seen.overwrite_confirmation);

    // The typed name had no extension: the file has it.
    const fs::path file = user_ / "Menu Saved.velmorapreset";
    ASSERT_TRUE(fs::is_regular_file(file)) << (status_.empty() ? "" : status_[0]);
    // The name inside the file is the typed one without the extension, while the file name has it.
    const auto decoded = quelm_utils::decode_preset_file(read_bytes(file));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->meta.name, "Menu Saved");
    // Decoding asks for this effect's id hash, so the file is shown to belong to it.
    EXPECT_TRUE(quelm_utils::StateBlob::decode_for(
        decoded->state, describe_plugin<gyrastel::GyrastelPlugin>().id_hash));
    EXPECT_TRUE(presets_->has_current()) << "the new user preset is current";
    EXPECT_EQ(presets_->save_label(), "Save Preset (Menu Saved.velmorapreset)");

    // The program lists it.
    const qt::ProgramResult listed =
        qt::run_program({"--list-presets"}, {{"XDG_DATA_HOME", (root_ / "data").string()}}, 30.0);
    // A separate process, given the same data directory, finds the file with nothing but the disk
    // in common.
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("user     -              Menu Saved\n"), std::string::npos)
        << listed.out;

    // It loads back to the same parameters.
    auto& params = *audio_->plugin->instance->params();
    // Moves each collected parameter away from its saved value, so the load has real work to do;
    // the next line makes sure that the values did change.
    for (std::uint32_t id : params.collect_values().ids) params.set_normalized(id, 0.9);
    ASSERT_NE(all_values(), saved_values);
    choose({"Presets", "Load"}, "Menu Saved");
    // Compared exactly: the plain values must survive the way to the file and back without
    // rounding.
    EXPECT_EQ(all_values(), saved_values);
}

}  // namespace
}  // namespace quelm_standalone
