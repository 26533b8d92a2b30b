// Audio start and the output worker over a fake host whose devices and
// stream failures the test controls.

#include "fake_audio_host.hpp"

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/channel_spec.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>

#include <gyrastel/gyrastel_params.hpp>
#include <gyrastel/gyrastel_plugin.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <poll.h>
#include <quelm-core/realtime_check.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qs = quelm_standalone;
namespace qt = quelm_standalone_test;

namespace {

// Resets seen by every instance of the fake plugin.
struct ResetLog {
    // Set by a test and cleared by the instance when it hands the warning out.
    std::atomic<bool> raise_warning{false};
    std::mutex mutex;
    // Guarded by mutex, because instances may append from another thread while the test reads.
    std::vector<quelm_core::AudioConfig> resets;
    std::vector<double> rates;
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return resets.size();
    }
    // Needs at least one logged reset, since back() on an empty vector is undefined; callers check
    // count() first.
    quelm_core::AudioConfig last() {
        std::lock_guard<std::mutex> lock(mutex);
        return resets.back();
    }
};

// Fills each output channel with a constant 0.5, despite its name. Tests can thus tell a processed
// block (0.5) from a muted one (0.0) and see which device channels the plugin's output reaches.
class SilentProcessor final : public quelm_core::Processor {
public:
    std::int32_t process(const quelm_core::AudioBuffer& buffer, const quelm_core::EventList&,
                         const quelm_core::ProcessContext&) override {
        for (std::size_t ch = 0; ch < buffer.output_channel_count(); ++ch) {
            for (double& v : buffer.output(ch)) {
                v = 0.5;
            }
        }
        return 0;
    }
};

// Stands in for the real plugin instance and writes the resets and rates it is given to the shared
// log. The log is held by shared_ptr, so the test and the instance can go away in either order.
class LoggingInstance final : public qs::PluginInstance {
public:
    explicit LoggingInstance(std::shared_ptr<ResetLog> log) : log_(std::move(log)) {}
    quelm_core::Processor& processor() override { return processor_; }
    std::shared_ptr<quelm_params::Params> params() const override { return params_; }
    std::shared_ptr<quelm_core::MeterSlots> meters() const override { return nullptr; }
    std::shared_ptr<quelm_core::SharedStateBytes> shared_state() const override { return nullptr; }
    void set_sample_rate(double rate) override {
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->rates.push_back(rate);
    }
    void reset(const quelm_core::AudioConfig& config) override {
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->resets.push_back(config);
    }
    bool apply_extra_state(std::span<const std::uint8_t>) override { return true; }
    std::optional<std::string> take_warning() override {
        // Reads and clears the flag in one atomic step, so one raised warning is returned once,
        // however often this is polled.
        if (log_->raise_warning.exchange(false)) {
            return std::string("the delay lines kept their size.");
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<ResetLog> log_;
    SilentProcessor processor_;
    std::shared_ptr<gyrastel::GyrastelParams> params_ =
        std::make_shared<gyrastel::GyrastelParams>();
};

// Describes a plugin with the real Gyrastel bus layouts and parameters but a logging instance, so
// layout indices in the tests are genuine: index 0 opens two output channels and index 2 opens
// one. The editor factory returns null.
qs::PluginDescriptor fake_plugin(std::shared_ptr<ResetLog> log) {
    qs::PluginDescriptor d;
    d.name = "Gyrastel";
    d.vendor = "Velmora";
    d.id_path = "velmora/gyrastel";
    d.category = "effect";
    d.preset_extension = "velmorapreset";
    d.bus_layouts = [] { return gyrastel::GyrastelPlugin::bus_layouts(); };
    // The lambda holds its own reference to the log, so each instance made from this descriptor,
    // or from a copy of it, reports to the same log.
    d.create_instance = [log]() -> std::unique_ptr<qs::PluginInstance> {
        return std::make_unique<LoggingInstance>(log);
    };
    d.editor = [](std::shared_ptr<quelm_params::Params>) {
        return std::unique_ptr<quelm_core::Editor>();
    };
    return d;
}

// Lines of the microphone side (no input device on the fake host) are not
// this test's business.
std::string without_input_notes(const std::string& err) {
    std::string out;
    std::size_t pos = 0;
    while (pos < err.size()) {
        std::size_t end = err.find('\n', pos);
        // The newline is kept with its line. A last line without one runs to the end of the text,
        // so pos still advances and the loop ends.
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(pos, end - pos);
        // rfind with position 0 matches only at the start of the line, so the same words further
        // along do not drop it.
        if (line.rfind("Note: no input device", 0) != 0 && line.rfind("mic ", 0) != 0 &&
            line.rfind("Input:", 0) != 0) {
            out += line;
        }
        pos = end;
    }
    return out;
}

// Waits for work done on another thread by testing the condition about every 5 ms. The last test
// after the deadline catches a change that came during the final sleep. The condition may run many
// times, so it should only look and not act.
bool eventually(const std::function<bool()>& condition, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Switches the microphone side off, so the expected texts and stream counts concern the output
// alone. Tests then change only the options they are about.
qs::StandaloneOptions base_options() {
    qs::StandaloneOptions o;
    o.input_enabled = qs::OnOff::off;
    return o;
}

// Outcome of one start: either session is set, or error and kind are.
struct Started {
    std::optional<qs::AudioSession> session;
    std::string error;
    std::optional<qs::AudioErrorKind> kind;
    std::string err;  // standard error during start, input notes removed
};

Started start(const qs::StandaloneOptions& options, const std::shared_ptr<qt::FakeAudioHost>& host,
              const std::shared_ptr<ResetLog>& log) {
    Started s;
    // gtest allows one stderr capture at a time. This one ends before the function returns, so a
    // test that wants the later output has to begin its own capture afterwards.
    testing::internal::CaptureStderr();
    auto r = qs::start_audio(options, fake_plugin(log), host);
    s.err = without_input_notes(testing::internal::GetCapturedStderr());
    if (!r) {
        s.error = r.error().message;
        s.kind = r.error().kind;
    } else {
        s.session.emplace(std::move(r).value());
    }
    return s;
}

// The rows fail at successive stages of the start: finding the device, querying its configuration,
// building the stream and playing it. Each checks the exact message and error kind, and that no
// stream is left running.
TEST(AudioStart, ErrorsThatEndTheStart) {
    struct Case {
        const char* label;
        std::function<void(qt::FakeAudioHost&)> setup;
        std::optional<std::string> output;
        std::string error;
        qs::AudioErrorKind kind;
    };
    using Kind = qs::AudioErrorKind;
    const Case cases[] = {
        {"no devices", [](qt::FakeAudioHost&) {}, std::nullopt,
         "no default audio output device. Plug in or enable an output, then retry.",
         Kind::no_device},
        {"no match", [](qt::FakeAudioHost& h) { h.add_output("Speakers", 2, 48000, true); }, "zzz",
         "no output device matching 'zzz'. Run with --list-devices to see available outputs.",
         Kind::no_device},
        {"config query fails",
         [](qt::FakeAudioHost& h) {
             // add_output returns a reference to the stored device, so the row can plant the
             // failure on it directly.
             h.add_output("Speakers", 2, 48000, true).config_error = "boom";
         },
         std::nullopt, "could not query default config for the audio output: boom",
         Kind::config_unavailable},
        {"build fails",
         [](qt::FakeAudioHost& h) {
             h.add_output("Speakers", 2, 48000, true).build_error = "busy";
         },
         std::nullopt, "could not build output stream: busy", Kind::stream_failed},
        {"start fails",
         [](qt::FakeAudioHost& h) { h.add_output("Speakers", 2, 48000, true).play_error = "nope"; },
         std::nullopt, "could not start output stream: nope", Kind::stream_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = std::make_shared<qt::FakeAudioHost>();
        c.setup(*host);
        auto options = base_options();
        options.output = c.output;
        const Started s = start(options, host, std::make_shared<ResetLog>());
        EXPECT_FALSE(s.session.has_value());
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.kind, c.kind);
        // Matters most for the last row, where the stream was built before starting it failed.
        EXPECT_FALSE(host->running_output().has_value());
    }
}

// Headset Speakers is added first and Speakers is the default, so neither the order nor the
// default flag alone could satisfy both of the first two rows.
TEST(AudioStart, DeviceMatchingPrefersTheExactName) {
    struct Case {
        std::string query;
        std::string opened;
    };
    const Case cases[] = {
        {"Speakers", "Speakers"},          // exact beats the earlier "Headset Speakers"
        {"speakers", "Headset Speakers"},  // substring: the first in order wins
        {"usb", "USB Audio Device"},       // case folded
        {"SPEAKERS 2", "Speakers 2"},
    };
    for (const Case& c : cases) {
        auto host = std::make_shared<qt::FakeAudioHost>();
        host->add_output("Headset Speakers", 2, 48000);
        host->add_output("Speakers", 2, 48000, true);
        host->add_output("Speakers 2", 2, 48000);
        host->add_output("USB Audio Device", 2, 48000);
        auto options = base_options();
        options.output = c.query;
        Started s = start(options, host, std::make_shared<ResetLog>());
        ASSERT_TRUE(s.session) << s.error;
        const auto running = host->running_output();
        ASSERT_TRUE(running);
        EXPECT_EQ(running->device, c.opened) << c.query;
        EXPECT_EQ(s.session->output_device_name->get(), c.opened);
        // The stream takes its name from the plugin descriptor.
        EXPECT_EQ(running->stream_name, "Gyrastel");
    }
}

TEST(AudioDevices, LookupSkipsUnreadableNamesAndListsTheDefault) {
    qt::FakeAudioHost host;
    host.add_output("", 2, 48000).info.name.reset();  // a device whose name cannot be read
    host.add_output("Speakers", 2, 48000, true);
    host.add_output("Line Out", 2, 48000);
    // An empty query is contained in every name, so the first device with a readable name is
    // found. The nameless one added before it is passed over.
    const auto first = qs::find_audio_device(host, "", qs::StreamDirection::output);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Speakers");
    // The letters in do occur in Line Out, but that is an output, and the search must stay within
    // the direction asked for.
    EXPECT_FALSE(qs::find_audio_device(host, "in", qs::StreamDirection::input));
    EXPECT_EQ(qs::find_audio_device(host, "LINE", qs::StreamDirection::output)->name, "Line Out");

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    qs::list_audio_devices(host, out);
    // A stream that was written needs repositioning before it may be read, and the text starts at
    // the beginning.
    std::rewind(out);
    char text[256] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, n),
              "Audio devices\nOutput:\n  Speakers (default)\n  Line Out\nInput:\n");
}

// Each row adjusts a two-channel 48000 Hz device, the options or both, then compares the running
// stream, the session's cells, the plugin's last reset and the printed notes. An option that
// cannot be met leads to a note and a fallback, not to a failed start.
TEST(AudioStart, LayoutRateAndBufferChoices) {
    struct Case {
        const char* label;
        std::function<void(qt::FakeAudioHost::Device&)> device;
        std::function<void(qs::StandaloneOptions&)> options;
        std::uint16_t channels;
        std::uint32_t rate;
        // Largest block, in frames, that the last reset must announce: 8192 by default, the
        // requested size when it is accepted, or the delivered size when that is longer.
        std::uint32_t reset_block;
        // The layout the session ends up with. It stays 2 even where the device keeps a
        // two-channel stream, because only the mapping differs.
        std::uint64_t layout_index;
        std::string err;
    };
    const Case cases[] = {
        {"defaults", [](auto&) {}, [](auto&) {}, 2, 48000, 8192, 0, ""},
        {"layout out of range", [](auto&) {}, [](auto& o) { o.bus_layout = 7; }, 2, 48000, 8192, 0,
         "--bus-layout 7: out of range (plugin declares 3 layout(s)); using the default layout\n"},
        {"mono layout on a device with a one-channel configuration", [](auto&) {},
         [](auto& o) { o.bus_layout = 2; }, 1, 48000, 8192, 2, ""},
        {"mono layout on a device without one", [](auto& d) { d.channel_counts = {2}; },
         [](auto& o) { o.bus_layout = 2; }, 2, 48000, 8192, 2,
         "bus-layout: device doesn't offer 1 output channels; keeping the 2-channel device stream "
         "and mapping the "
         "plugin's output onto it\n"},
        {"stereo layout on a four-channel device",
         [](auto& d) {
             // The device prefers four channels but also offers two, so the stream opens with the
             // two that the layout needs.
             d.info.output_channels = 4;
             d.channel_counts = {1, 2, 3, 4};
         },
         [](auto&) {}, 2, 48000, 8192, 0, ""},
        {"unsupported rate", [](auto&) {}, [](auto& o) { o.sample_rate = 44100; }, 2, 48000, 8192,
         0, "sample rate 44100 Hz not supported; using device default 48000\n"},
        {"supported rate",
         [](auto& d) {
             // The rate has to be in the device's list to be taken; the row above asks for the
             // same 44100 without it and stays at 48000.
             d.info.sample_rates = {44100, 48000};
         },
         [](auto& o) { o.sample_rate = 44100; }, 2, 44100, 8192, 0, ""},
        {"fixed buffer", [](auto&) {}, [](auto& o) { o.buffer = 256; }, 2, 48000, 256, 0, ""},
        {"the largest buffer", [](auto&) {}, [](auto& o) { o.buffer = 32768; }, 2, 48000, 32768, 0,
         ""},
        // Nothing is reserved for a block no device delivers.
        {"buffer beyond any device", [](auto&) {}, [](auto& o) { o.buffer = 4294967295u; }, 2,
         48000, 8192, 0,
         "buffer size 4294967295 frames not supported (at most 32768); using the device default\n"},
        {"buffer one past the largest", [](auto&) {}, [](auto& o) { o.buffer = 32769; }, 2, 48000,
         8192, 0,
         "buffer size 32769 frames not supported (at most 32768); using the device default\n"},
        // The backend delivers longer blocks than asked: the plugin is reset
        // for what really arrives.
        {"buffer below the backend's period", [](auto& d) { d.delivered_frames = 1024; },
         [](auto& o) { o.buffer = 256; }, 2, 48000, 1024, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = std::make_shared<qt::FakeAudioHost>();
        // The row edits the stored device through the returned reference, which has to happen
        // before start looks at it.
        c.device(host->add_output("Speakers", 2, 48000, true));
        auto options = base_options();
        c.options(options);
        auto log = std::make_shared<ResetLog>();
        Started s = start(options, host, log);
        ASSERT_TRUE(s.session) << s.error;
        EXPECT_EQ(s.err, c.err);
        const auto running = host->running_output();
        ASSERT_TRUE(running);
        EXPECT_EQ(running->config.channels, c.channels);
        EXPECT_EQ(running->config.sample_rate, c.rate);
        EXPECT_EQ(s.session->sample_rate, c.rate);
        EXPECT_EQ(s.session->bus_layout_index->load(), c.layout_index);
        EXPECT_EQ(s.session->transport->sample_rate.load(), c.rate);
        // An assertion rather than an expectation, because last() below needs a logged reset.
        ASSERT_GE(log->count(), 1u);
        // The last reset is compared, not the first. Where 256 frames are asked for and 1024
        // arrive, only the final bound matters, and it must cover 1024.
        EXPECT_EQ(log->last().max_block_len, c.reset_block);
        EXPECT_EQ(log->last().sample_rate, c.rate);
        // The input side gets the channel count of the device stream, not of the layout: for the
        // mono layout on a device without a one-channel configuration this is 2.
        EXPECT_EQ(s.session->input.output_channel_count->load(), c.channels);
    }
}

TEST(AudioStart, CellsFromTheOptions) {
    auto host = std::make_shared<qt::FakeAudioHost>();
    // Four channels is the only configuration on offer, so the two-channel layout has to be mapped
    // onto a wider stream and the pair 3-4 exists to route to.
    host->add_output("Speakers", 4, 48000, true).channel_counts = {4};
    auto options = base_options();
    options.bpm = 150.0;
    options.output_enabled = qs::OnOff::off;
    options.output_channels = "3-4";
    options.input_channels = "2";
    Started s = start(options, host, std::make_shared<ResetLog>());
    ASSERT_TRUE(s.session) << s.error;
    // The cell holds thousandths of a beat per minute, so 150.0 is stored as 150000.
    EXPECT_EQ(s.session->transport->tempo.load(), 150000u);
    EXPECT_EQ(s.session->transport->playing.load(), 0);
    EXPECT_EQ(s.session->output_enabled->load(), 0);
    // Options count channels from 1 and the cells from 0: 3-4 becomes the stereo pair starting at
    // 2, and input channel 2 becomes mono 1.
    EXPECT_EQ(s.session->output_channel_spec->load(), qs::ChannelSpec::stereo(2).pack());
    EXPECT_EQ(s.session->input.input_channel_spec->load(), qs::ChannelSpec::mono(1).pack());
    // Holds although base_options switches the input off.
    EXPECT_TRUE(s.session->takes_input);
    // The first build stores the device it opened.
    EXPECT_EQ(s.session->output_device_name->get(), "Speakers");

    // Muted: the stream runs and plays silence.
    EXPECT_EQ(s.err,
              "bus-layout: device doesn't offer 2 output channels; keeping the 4-channel device "
              "stream and "
              "mapping the plugin's output onto it\n");
    // Holds 64 frames of four interleaved samples. They start at 1.0, so the zeros found
    // afterwards show that the callback really wrote silence and did not just leave the buffer
    // alone.
    std::vector<float> block(64 * 4, 1.0f);
    ASSERT_TRUE(host->run_output_block(block));
    for (const float v : block) {
        EXPECT_EQ(v, 0.0f);
    }
    // Storing the cell is enough: the next block is audible without a new stream.
    s.session->output_enabled->store(1);
    ASSERT_TRUE(host->run_output_block(block));
    // Routed to device channels 3 and 4 only.
    EXPECT_EQ(block[0], 0.0f);
    EXPECT_EQ(block[1], 0.0f);
    EXPECT_EQ(block[2], 0.5f);
    EXPECT_EQ(block[3], 0.5f);
}

// Runs a session on Headphones while Speakers is the default. A return to the previous device can
// thus be told from a fallback to the default, and Studio serves as a target that fails by its
// rate.
class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<qt::FakeAudioHost>();
        host->add_output("Speakers", 2, 48000, true);
        host->add_output("Headphones", 2, 48000);
        host->add_output("Studio", 2, 96000);  // cannot run the stream's rate
        log = std::make_shared<ResetLog>();
        auto options = base_options();
        options.output = "Headphones";
        started = start(options, host, log);
        ASSERT_TRUE(started.session) << started.error;
        // Begins once start() has ended its own capture, so the text read later holds what is
        // printed after the start.
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        // A capture left open would break the next one, so it is ended here when the test did not
        // read it.
        if (!captured) {
            (void)testing::internal::GetCapturedStderr();
        }
    }
    // Ends the capture and returns its text, so a test can call it once, after everything it
    // expects has been printed.
    std::string stderr_text() {
        captured = true;
        return without_input_notes(testing::internal::GetCapturedStderr());
    }
    // Waits until the host reports a running stream on the named device. It is true at once if the
    // stream already runs there, so a test that expects a rebuild on the same device also has to
    // watch streams_built().
    bool runs_on(const std::string& name) {
        return eventually([&] {
            auto r = host->running_output();
            return r && r->device == name;
        });
    }
    qs::AudioSession& session() { return *started.session; }

    std::shared_ptr<qt::FakeAudioHost> host;
    std::shared_ptr<ResetLog> log;
    Started started;
    bool captured = false;
};

// A warning the audio side raises is printed by the output worker (the
// callback itself never writes to the console), once, within a poll or two.
TEST_F(Worker, PrintsAWarningTheAudioSideRaised) {
    log->raise_warning = true;
    // The cleared flag shows that the warning was taken, not yet that it was printed. The sleep
    // below leaves time for the printing and for further polls, which must not print it again.
    ASSERT_TRUE(eventually([&] { return !log->raise_warning.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(stderr_text(), "Warning: the delay lines kept their size.\n");
}

TEST_F(Worker, DeviceSwitchKeepsThePluginState) {
    // Taken after the start, so only resets caused by the switch would raise it.
    const std::size_t resets = log->count();
    qs::request_device(session().output_requests, std::string("Speakers"));
    ASSERT_TRUE(runs_on("Speakers"));
    // Polled on its own, since seeing the new stream on the host does not promise that the name
    // cell has been stored yet.
    EXPECT_TRUE(eventually([&] { return session().output_device_name->get() == "Speakers"; }));
    EXPECT_EQ(log->count(), resets);                              // same block bound: no reset
    qs::request_device(session().output_requests, std::nullopt);  // the default device
    ASSERT_TRUE(runs_on("Speakers"));
    // A successful switch prints nothing.
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Worker, FailedDeviceSwitchRestoresThePreviousDevice) {
    // Headphones is already running, so runs_on alone would pass before the worker had done
    // anything. The rise in the build count shows that the switch was tried.
    const int built = host->streams_built();
    qs::request_device(session().output_requests, std::string("Studio"));
    ASSERT_TRUE(eventually(
        [&] { return host->streams_built() > built && host->running_output().has_value(); }));
    ASSERT_TRUE(runs_on("Headphones"));
    EXPECT_EQ(stderr_text(),
              "output device switch failed: could not build output stream: rate not supported by "
              "Studio; restoring "
              "previous device\n");
}

TEST_F(Worker, RestoreFallsBackToTheDefaultDevice) {
    // With the target and the previous device both failing, only the default is left. The expected
    // text holds just the first failure, so the move to the default is made without a line of its
    // own.
    host->configure("Studio", [&](qt::FakeAudioHost::Device& d) { d.build_error = "busy"; });
    host->configure("Headphones",
                    [&](qt::FakeAudioHost::Device& d) { d.build_error = "unplugged"; });
    qs::request_device(session().output_requests, std::string("Studio"));
    ASSERT_TRUE(runs_on("Speakers"));
    EXPECT_EQ(
        stderr_text(),
        "output device switch failed: could not build output stream: busy; restoring previous "
        "device\n");
}

TEST_F(Worker, FailedRestoreLeavesSilenceUntilTheNextSwitch) {
    for (const char* name : {"Studio", "Headphones", "Speakers"}) {
        host->configure(name, [&](qt::FakeAudioHost::Device& d) {
            // Each device fails with its own name in the text. The expected output then shows that
            // the error printed for the restore is the one from Speakers, the last resort, and not
            // the one from Headphones.
            d.build_error = std::string(name) + " busy";
        });
    }
    qs::request_device(session().output_requests, std::string("Studio"));
    // An empty name cell says that no device is in use, which is the state after the restore has
    // failed too.
    ASSERT_TRUE(eventually([&] { return !session().output_device_name->get().has_value(); }));
    EXPECT_FALSE(host->running_output().has_value());
    // With the fault cleared, the next request has to succeed, which shows that the worker keeps
    // serving requests after a failed restore.
    host->configure("Speakers", [&](qt::FakeAudioHost::Device& d) { d.build_error.reset(); });
    qs::request_device(session().output_requests, std::string("Speakers"));
    ASSERT_TRUE(runs_on("Speakers"));
    EXPECT_EQ(stderr_text(),
              "output device switch failed: could not build output stream: Studio busy; restoring "
              "previous device\n"
              "failed to restore previous output device: could not build output stream: Speakers "
              "busy\n");
}

// The main thread learns that the stream died, with the reason, from the
// session's status (its descriptor wakes a waiting loop); a device request
// then builds a new stream and the status clears.
TEST_F(Worker, StoppedStreamIsReportedAndADeviceRequestRebuildsIt) {
    const qs::OutputStreamStatus& status = *session().output_status;
    EXPECT_FALSE(status.stopped_reason());
    pollfd quiet{status.wake_fd(), POLLIN, 0};
    // A timeout of 0 makes poll look without waiting; 0 means that the descriptor is not readable,
    // so a loop waiting on it would stay asleep.
    EXPECT_EQ(::poll(&quiet, 1, 0), 0);
    ASSERT_TRUE(host->stop_output("the server went away"));
    ASSERT_TRUE(eventually([&] { return status.stopped_reason().has_value(); }));
    EXPECT_EQ(status.stopped_reason(), "the server went away");
    EXPECT_FALSE(host->running_output().has_value());
    pollfd woken{status.wake_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&woken, 1, 0), 1);
    // Acknowledging quiets the descriptor, so one stop does not wake the loop again and again. The
    // test looks for the reason to clear only after a new stream is running.
    session().output_status->acknowledge();
    EXPECT_EQ(::poll(&woken, 1, 0), 0);
    // The menus still show the device the stream ran on.
    EXPECT_EQ(session().output_device_name->get(), "Headphones");
    qs::request_device(session().output_requests, std::string("Speakers"));
    ASSERT_TRUE(runs_on("Speakers"));
    EXPECT_TRUE(eventually([&] { return !status.stopped_reason().has_value(); }));
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Worker, BusLayoutSwitchResetsThePluginAndRevertsOnFailure) {
    const std::size_t resets = log->count();
    // Layout 2 has one output channel, so the stream is rebuilt with one and, unlike after a
    // device switch, the plugin is reset.
    qs::request_bus_layout(session().output_requests, 2);
    ASSERT_TRUE(eventually([&] { return session().bus_layout_index->load() == 2; }));
    auto running = host->running_output();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->config.channels, 1);
    EXPECT_EQ(session().input.output_channel_count->load(), 1u);
    EXPECT_GT(log->count(), resets);

    // play_error strikes after the stream is built, so the failed attempts count in
    // streams_built() as well.
    host->configure("Headphones", [&](qt::FakeAudioHost::Device& d) { d.play_error = "gone"; });
    host->configure("Speakers", [&](qt::FakeAudioHost::Device& d) { d.play_error = "gone too"; });
    qs::request_bus_layout(session().output_requests, 0);
    // Five is the start, the switch to layout 2, the failed try of layout 0, and the failed
    // restores on Headphones and then on Speakers.
    ASSERT_TRUE(eventually([&] { return host->streams_built() >= 5; }));
    // The last build is counted before its failure is printed; the pause lets that line come out
    // before the capture ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Both the switch and the restore failed, yet the cell keeps the previous layout and not the
    // requested 0.
    EXPECT_EQ(session().bus_layout_index->load(), 2u);
    EXPECT_EQ(
        stderr_text(),
        "bus-layout switch failed: could not start output stream: gone; reverting to the previous "
        "layout\n"
        "failed to restore the previous bus layout: could not start output stream: gone too\n");
}

TEST_F(Worker, BusLayoutSwitchWithoutADevice) {
    // Taking away all three devices leaves not even a default to build on.
    host->remove("Headphones");
    host->remove("Speakers");
    host->remove("Studio");
    qs::request_bus_layout(session().output_requests, 1);
    // The request changes nothing that could be polled, so the test waits a fixed time for the
    // line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(stderr_text(), "bus-layout: no output device\n");
}

TEST_F(Worker, DroppingTheSessionEndsTheStream) {
    ASSERT_TRUE(host->running_output());
    // Taken out of the session first, because session() must not be used once the session is
    // reset.
    const auto ended = session().output_worker_ended;
    EXPECT_FALSE(ended->load());
    started.session.reset();
    EXPECT_TRUE(eventually([&] { return !host->running_output().has_value(); }));
    EXPECT_TRUE(eventually([&] { return ended->load(); }));
    EXPECT_EQ(stderr_text(), "");
}

// Two identical interfaces under one name: either can be chosen, the cell
// tells which one runs, and every rebuild (a bus-layout switch, the restore
// after a failed switch) comes back on the one in use, not on the first of
// the name.
TEST(WorkerEqualNames, EveryBuildStaysOnTheChosenOneOfEqualNames) {
    auto host = std::make_shared<qt::FakeAudioHost>();
    // The names are the same, so the host's ids are what tells the two devices apart.
    const std::uint32_t first = host->add_output("USB Audio", 2, 48000).info.id;
    const std::uint32_t second = host->add_output("USB Audio", 2, 48000, true).info.id;
    host->add_output("Studio", 2, 96000);  // cannot run the stream's rate
    // No output is named, so the start opens the default, which is the second of the pair.
    auto options = base_options();
    Started started = start(options, host, std::make_shared<ResetLog>());
    ASSERT_TRUE(started.session) << started.error;
    qs::AudioSession& session = *started.session;
    // Compares both views of the same fact: the id running on the host, and the session's choice
    // as a name with an ordinal counted from 0 among the devices of that name.
    auto runs_on = [&](std::uint32_t id, std::size_t ordinal) {
        return eventually([&] {
            auto r = host->running_output();
            return r && r->device_id == id &&
                   qs::current_device(*session.output_device_name) ==
                       qs::DeviceChoice{"USB Audio", ordinal};
        });
    };
    testing::internal::CaptureStderr();
    EXPECT_TRUE(runs_on(second, 1)) << "the default device is the second of its name";

    // Without an ordinal the request means the first of the name, even though the second is
    // running and is the default.
    qs::request_device(session.output_requests, std::string("USB Audio"));
    EXPECT_TRUE(runs_on(first, 0));
    qs::request_device(session.output_requests, std::string("USB Audio"), 1);
    EXPECT_TRUE(runs_on(second, 1));

    qs::request_bus_layout(session.output_requests, 2);
    ASSERT_TRUE(eventually([&] { return session.bus_layout_index->load() == 2; }));
    EXPECT_TRUE(runs_on(second, 1));
    EXPECT_EQ(host->running_output()->config.channels, 1);

    // A block size change rebuilds on the same one of the two.
    const int built_before_change = host->streams_built();
    ASSERT_TRUE(host->change_block_size(1024));
    // The device and ordinal stay the same across this rebuild, so only the build count shows that
    // it took place.
    ASSERT_TRUE(eventually([&] { return host->streams_built() > built_before_change; }));
    EXPECT_TRUE(runs_on(second, 1));

    const int built = host->streams_built();
    qs::request_device(session.output_requests, std::string("Studio"));
    // Waits for the attempt on Studio before checking the device, since the second interface was
    // running before the request as well.
    ASSERT_TRUE(eventually([&] { return host->streams_built() > built; }));
    EXPECT_TRUE(runs_on(second, 1)) << "restored on the device that ran";

    // An ordinal past the devices of the name comes back to the first.
    qs::request_device(session.output_requests, std::string("USB Audio"), 5);
    EXPECT_TRUE(runs_on(first, 0));
    EXPECT_EQ(without_input_notes(testing::internal::GetCapturedStderr()),
              "Note: the JACK buffer size changed to 1024 frames; the audio output was restarted\n"
              "output device switch failed: could not build output stream: rate not supported by "
              "Studio; restoring previous device\n");
}

// A block size that the backend changes under the running stream (a JACK
// period change) rebuilds the stream on the same device, once per change,
// with a line. A size beyond any before prepares the plugin for it; either
// way the first block of the new size finds its scratch ready (allocates
// nothing) and is processed.
TEST(WorkerBlockSize, ChangeRebuildsTheStreamOnTheSameDevice) {
    struct Case {
        const char* label;
        std::optional<std::uint32_t> buffer;      // --buffer
        std::vector<std::uint32_t> sizes;         // the backend's sizes in turn
        std::vector<std::uint32_t> reset_bounds;  // the plugin resets they cause
    };
    // Without --buffer the plugin is prepared for 8192 frames, so 1024, 64 and 8192 all fit and
    // cause no reset. With 256 the bound grows as needed: 1024 causes a reset, 64 fits, and 4096
    // causes another, which gives {1024, 4096}.
    const Case cases[] = {
        {"within the block bound", std::nullopt, {1024, 64, 8192}, {}},
        {"beyond the block bound", 256, {1024, 64, 4096}, {1024, 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = std::make_shared<qt::FakeAudioHost>();
        host->add_output("Speakers", 2, 48000, true);
        host->add_output("Headphones", 2, 48000);
        auto log = std::make_shared<ResetLog>();
        auto options = base_options();
        options.output = "Headphones";
        options.buffer = c.buffer;
        Started s = start(options, host, log);
        ASSERT_TRUE(s.session) << s.error;
        // Baselines after the start, so that the checks below see only what the size changes
        // cause.
        const std::size_t resets_at_start = log->count();
        const int built_at_start = host->streams_built();
        testing::internal::CaptureStderr();
        std::string expected;
        for (const std::uint32_t frames : c.sizes) {
            ASSERT_TRUE(host->change_block_size(frames));
            // A block can only be run once the worker has put a new stream in place of the old
            // one.
            ASSERT_TRUE(eventually([&] { return host->running_output().has_value(); }));
            EXPECT_EQ(host->running_output()->device, "Headphones");
            // Allocated before the realtime scope opens, so that it is not counted there. It
            // starts at zero, so 0.5 at both ends shows that the new length was filled from the
            // first sample to the last.
            std::vector<float> block(std::size_t{frames} * 2, 0.0f);
            {
                // The inner braces end the scope before the expected text is formatted, because
                // fmt::format allocates.
                const quelm_core::RealtimeScope scope("the first block of the new size");
                ASSERT_TRUE(host->run_output_block(block));
                EXPECT_EQ(scope.allocations(), 0u);
            }
            EXPECT_EQ(block.front(), 0.5f);
            EXPECT_EQ(block.back(), 0.5f);
            expected += fmt::format(
                "Note: the JACK buffer size changed to {} frames; the audio output was "
                "restarted\n",
                frames);
        }
        // One build per change, and nothing more while nothing changes.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Three sizes per row mean exactly three builds; a worker that rebuilt again without a new
        // change would exceed that during the sleep.
        EXPECT_EQ(host->streams_built(), built_at_start + static_cast<int>(c.sizes.size()));
        EXPECT_EQ(without_input_notes(testing::internal::GetCapturedStderr()), expected);
        EXPECT_FALSE(s.session->output_status->stopped_reason());
        std::vector<std::uint32_t> reset_bounds;
        {
            // The vector is read directly here and not through count() or last(), so the test has
            // to take the lock itself.
            std::lock_guard<std::mutex> lock(log->mutex);
            // Skips the resets of the start, leaving those caused by the size changes in their
            // order.
            for (std::size_t i = resets_at_start; i < log->resets.size(); ++i) {
                reset_bounds.push_back(log->resets[i].max_block_len);
                EXPECT_EQ(log->resets[i].sample_rate, 48000.0);
            }
        }
        EXPECT_EQ(reset_bounds, c.reset_bounds);
    }
}

// A rebuild that fails after a block size change leaves the stream stopped,
// as a dead one is: the reason reaches the main thread (which ends the
// headless run or shows it in the window), the build is not tried again,
// and a device request builds a new stream.
TEST_F(Worker, FailedRebuildAfterABlockSizeChangeStopsTheStream) {
    // The running stream is not touched by this; the fault shows only when the worker next starts
    // one on Headphones.
    host->configure("Headphones", [&](qt::FakeAudioHost::Device& d) { d.play_error = "gone"; });
    const int built = host->streams_built();
    ASSERT_TRUE(host->change_block_size(1024));
    const qs::OutputStreamStatus& status = *session().output_status;
    ASSERT_TRUE(eventually([&] { return status.stopped_reason().has_value(); }));
    EXPECT_EQ(status.stopped_reason(),
              "the JACK buffer size changed and the output could not be restarted: could not "
              "start output stream: gone");
    pollfd woken{status.wake_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&woken, 1, 0), 1);
    // Leaves time for a repeated attempt to show up in the build count.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // One failed try and no more. Speakers would work, but this path does not fall back to the
    // default as a failed device switch does.
    EXPECT_EQ(host->streams_built(), built + 1);
    EXPECT_FALSE(host->running_output().has_value());
    // The name stays, so the device that was lost can still be shown; after a failed restore the
    // cell is empty instead.
    EXPECT_EQ(session().output_device_name->get(), "Headphones");
    qs::request_device(session().output_requests, std::string("Speakers"));
    ASSERT_TRUE(runs_on("Speakers"));
    EXPECT_TRUE(eventually([&] { return !status.stopped_reason().has_value(); }));
    // The failure travels through the status alone and is not printed by the worker.
    EXPECT_EQ(stderr_text(), "");
}

TEST(WorkerDeathTest, BrokenPluginLockStopsTheProgramAtTheNextBuild) {
    // The threadsafe style runs the test program anew for the dying child. That suits a session
    // with threads of its own, as a plain fork would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto host = std::make_shared<qt::FakeAudioHost>();
            host->add_output("Speakers", 2, 48000, true);
            auto options = base_options();
            Started s = start(options, host, std::make_shared<ResetLog>());
            if (!s.session) {
                // EXPECT_DEATH wants a nonzero exit code or a signal, so leaving with 0 makes the
                // test fail. That covers a start that did not work here and, after the wait below,
                // a worker that outlived the poisoned lock.
                std::exit(0);
            }
            s.session->plugin->mutex.poison();
            qs::request_device(s.session->output_requests, std::nullopt);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::exit(0);
        },
        "plugin mutex poisoned at audio setup");
}

}  // namespace
