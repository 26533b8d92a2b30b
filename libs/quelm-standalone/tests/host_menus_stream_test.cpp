// The menus when the output stream dies (a device that cannot be made to
// fail on demand is a test's audio host here): the window's status line and
// the error stream say so, and an output device chosen through the menu
// with real input builds a new stream. Device names with "&" and non-ASCII
// text show as they are and are asked for as they are; of two devices with
// one name, each can be chosen.

#include <gtest/gtest.h>

#include "fake_audio_host.hpp"
#include "host_menus.hpp"

#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/midi_session.hpp>
#include <quelm-standalone/output_stream_status.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>

#include <gyrastel/gyrastel_plugin.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

// Xlib (through the driver) last: its macros clash with names above.
#include "menu_driver.hpp"

namespace quelm_standalone {
namespace {

namespace qt = quelm_standalone_test;
using namespace std::chrono_literals;

// Each test drives the menus through a real GTK window while the audio host underneath is a fake
// that the test also holds, so it can stop a stream or add a device and then watch what the window
// reports.
class HostMenusStream : public ::testing::Test, public qt::MenuDriver {
public:
    static void SetUpTestSuite() { gtk_ok_ = qt::init_gtk(); }

    void SetUp() override { build(1, nullptr, false); }

    // The window over the test host's session; `ports` MIDI input ports.
    void build(std::size_t ports, std::shared_ptr<PresetMenu> presets, bool verbose) {
        // Skipping or failing here returns from build alone; when SetUp made the call, GoogleTest
        // then leaves out the test body as well.
        if (!gtk_ok_) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(open_display());
        host_ = std::make_shared<qt::FakeAudioHost>();
        host_->add_output("Speakers & Co", 2, 48000, true);
        // The escapes are the UTF-8 bytes of an o with umlaut and a long dash. Each run is
        // followed by a character that is not a hex digit, which is what ends the escape.
        host_->add_output("Kopfh\xC3\xB6rer \xE2\x80\x94 USB", 2, 48000);
        StandaloneOptions options;
        options.input_enabled = OnOff::off;
        auto started = start_audio(options, describe_plugin<gyrastel::GyrastelPlugin>(), host_);
        ASSERT_TRUE(started.has_value()) << started.error().message;
        audio_ = std::make_unique<AudioSession>(std::move(started).value());
        // The MIDI session is given the audio session's event queue, so audio_ has to exist first.
        midi_ = std::make_unique<MidiSession>(
            start_midi(StandaloneOptions{}, ports, audio_->event_queue));

        window_ = make_window(600, 260);
        // The status callback writes into status_ through this, so the fixture must outlive the
        // menus. It stores a std::string made from the view, which keeps the text valid after the
        // call returns.
        menus_ = append_host_menus(
            GTK_MENU_BAR(bar_),
            HostMenuContext{*audio_, audio_->input, *midi_, keyboard_, std::move(presets),
                            layout_totals(gyrastel::GyrastelPlugin::bus_layouts()), "Gyrastel",
                            verbose, [this](std::string_view l) { status_.emplace_back(l); },
                            host_});
        ASSERT_TRUE(show_window(window_));
    }
    void TearDown() override { teardown(); }
    // Takes things down in the reverse of build: menus, window, MIDI, then audio. Every handle is
    // left empty and checked where needed, so a test may call this, build again and still have
    // TearDown run at the end.
    void teardown() {
        menus_.reset();
        if (window_ != nullptr) gtk_widget_destroy(window_);
        window_ = nullptr;
        pump_for(50ms);
        midi_.reset();
        if (audio_) {
            // Copied out before the reset because the wait below polls it once audio_ is gone.
            const auto ended = audio_->output_worker_ended;
            audio_.reset();
            wait_for([&] { return ended->load(); }, 5s);
        }
    }

    // Keeps the GTK loop turning while it polls, since a menu choice takes effect only as events
    // are handled. Gives false if the host has no running output on that device within five
    // seconds.
    bool runs_on(const std::string& device) {
        return pump_until(
            [&] {
                const auto running = host_->running_output();
                return running && running->device == device;
            },
            5s);
    }

    static inline bool gtk_ok_ = false;
    std::shared_ptr<qt::FakeAudioHost> host_;
    std::unique_ptr<AudioSession> audio_;
    std::unique_ptr<MidiSession> midi_;
    std::uint8_t keyboard_ = 0;
    HostMenusHandle menus_;
    GtkWidget* window_ = nullptr;
    // Status lines in the order they arrived; nothing clears them, so a test counts from the
    // start.
    std::vector<std::string> status_;
};

TEST_F(HostMenusStream, AStoppedStreamIsShownAndADeviceChoiceBuildsANewOne) {
    ASSERT_TRUE(runs_on("Speakers & Co"));
    // The baseline for the later check that choosing a device built a further stream.
    const int built = host_->streams_built();

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(host_->stop_output("the JACK server went away"));
    ASSERT_TRUE(pump_until([&] { return !status_.empty(); }, 5s)) << "the window never heard of it";
    const std::string line =
        "The audio output stopped: the JACK server went away. Choose a device in Settings > Output "
        "Device to start "
        "it again.";
    EXPECT_EQ(status_, std::vector<std::string>{line});
    // Leaves time for a repeated notice to arrive, which the count below would then show.
    pump_for(300ms);
    EXPECT_EQ(status_.size(), 1u) << "one stop, one line";
    // Whole-text equality also proves that nothing else was written to the error stream since the
    // capture began.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + "\n");

    const std::string other = "Kopfh\xC3\xB6rer \xE2\x80\x94 USB";
    GtkWidget* devices = open_path({"Settings", "Output Device"});
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(labels_in(devices), (std::vector<std::string>{"Speakers & Co", other}));
    screenshot("host_menus_device_names.png", 600, 320);
    close_menus();

    choose({"Settings", "Output Device"}, other);
    ASSERT_TRUE(runs_on(other));
    EXPECT_GT(host_->streams_built(), built);
    // Polled separately, as the new stream can be running before the stop reason is cleared.
    EXPECT_TRUE(pump_until([&] { return !audio_->output_status->stopped_reason(); }, 5s));

    // A second stop is told again; the ampersand name is asked for whole.
    ASSERT_TRUE(host_->stop_output("the device was unplugged"));
    ASSERT_TRUE(pump_until([&] { return status_.size() == 2; }, 5s));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the advice after it unchecked.
    EXPECT_EQ(status_[1].rfind("The audio output stopped: the device was unplugged.", 0), 0u)
        << status_[1];
    choose({"Settings", "Output Device"}, "Speakers & Co");
    EXPECT_TRUE(runs_on("Speakers & Co"));
}

// Two interfaces of one name: each is chosen by its own item, the check
// marks only the one that runs, and a bus-layout rebuild stays on it.
TEST_F(HostMenusStream, EachOfTwoEqualNamesIsChosenAndCheckedAlone) {
    ASSERT_TRUE(runs_on("Speakers & Co"));
    // Both are added after the window was built, so the menu has to pick up devices that appear
    // later. Only the ids tell them apart, which is why runs_on is no use here.
    const std::uint32_t first = host_->add_output("USB Audio", 2, 48000).info.id;
    const std::uint32_t second = host_->add_output("USB Audio", 2, 48000).info.id;
    auto runs_on_id = [&](std::uint32_t id) {
        return pump_until(
            [&] {
                const auto running = host_->running_output();
                return running && running->device_id == id;
            },
            5s);
    };
    // Reads both marks whatever nth is; nth only decides whether a screenshot is taken. If the
    // menu does not open, the empty result matches neither expected pair.
    auto checked = [&](std::size_t nth) {
        GtkWidget* devices = open_path({"Settings", "Output Device"});
        if (devices == nullptr) return std::vector<bool>{};
        std::vector<bool> marks;
        for (std::size_t i = 0; i < 2; ++i) {
            GtkWidget* item = item_in(devices, "USB Audio", i);
            // A missing item counts as unchecked, so the comparison fails without a null widget
            // reaching GTK.
            marks.push_back(item != nullptr &&
                            gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE);
        }
        if (nth == 1) screenshot("host_menus_equal_names.png", 600, 320);
        close_menus();
        return marks;
    };

    // The last argument is a zero-based position among items with the same label, so 1 is the
    // second device.
    choose({"Settings", "Output Device"}, "USB Audio", 1);
    ASSERT_TRUE(runs_on_id(second)) << "the second of the name, not the first";
    EXPECT_EQ(checked(1), (std::vector<bool>{false, true}));

    choose({"Settings", "Bus Layout"}, "3 in / 1 out");
    ASSERT_TRUE(pump_until([&] { return audio_->bus_layout_index->load() == 2; }, 5s));
    EXPECT_TRUE(runs_on_id(second)) << "the rebuild stays on the chosen one";
    // The device was added with 2 channels; 1 comes from the output side of the chosen layout.
    EXPECT_EQ(host_->running_output()->config.channels, 1);

    choose({"Settings", "Output Device"}, "USB Audio", 0);
    ASSERT_TRUE(runs_on_id(first));
    EXPECT_EQ(checked(0), (std::vector<bool>{true, false}));
}

TEST_F(HostMenusStream, ManyMidiPortsAndPresetsAreCappedWithANotice) {
    // SetUp has already built a window with one port and no presets, so that one goes before the
    // larger build.
    teardown();
    PresetMenu::Callbacks callbacks;
    callbacks.list = [] {
        std::vector<PresetMenuItem> items(300);
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i].label = items[i].name = "Preset " + std::to_string(i);
        return items;
    };
    ::testing::internal::CaptureStderr();
    build(20, std::make_shared<PresetMenu>(callbacks, "velmorapreset"), true);
    std::string err = ::testing::internal::GetCapturedStderr();
    // A search, not equality, so other output written during a verbose build does not matter.
    EXPECT_NE(
        err.find(
            "MIDI menu shows the first 16 of 20 input ports; route the rest with --midi-input\n"),
        std::string::npos)
        << err;

    GtkWidget* settings = open_path({"Settings"});
    ASSERT_NE(settings, nullptr);
    std::vector<std::string> ports;
    for (const std::string& label : labels_in(settings)) {
        if (label.rfind("MIDI Input", 0) == 0) ports.push_back(label);
    }
    ASSERT_EQ(ports.size(), 16u);
    EXPECT_EQ(ports.front(), "MIDI Input - Port 1");
    EXPECT_EQ(ports.back(), "MIDI Input - Port 16");
    close_menus();

    ::testing::internal::CaptureStderr();
    // The preset notice is expected when the Load menu opens, not during build, hence a second
    // capture around this call.
    GtkWidget* load = open_path({"Presets", "Load"});
    err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(load, nullptr);
    const std::vector<std::string> shown = labels_in(load);
    ASSERT_EQ(shown.size(), 256u);
    // Labels count from 0, so 256 shown items end at 255 and presets 256 to 299 are left out.
    EXPECT_EQ(shown.back(), "Preset 255");
    EXPECT_EQ(err, "presets: showing first 256 of 300 in the Load menu\n");
    close_menus();
}

}  // namespace
}  // namespace quelm_standalone
