// The RtAudio host in this process under a real JACK server: the program's
// own clients never show as devices, while other clients do, each once.

#include "jack_test_client.hpp"

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>

#include <gyrastel/gyrastel_plugin.hpp>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <variant>

namespace qs = quelm_standalone;
namespace qt = quelm_standalone_test;

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(JackHost, OwnClientsAreLeftOutOfDeviceLists) {
    if (!qt::jack_server_configured()) {
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
    }
    qt::JackTestClient client(qt::unique_client_name("qs-host"), 2, 2);
    ASSERT_TRUE(client.ok());
    const auto host = qs::system_audio_host();

    qs::StandaloneOptions options;
    options.output = client.name();
    options.input_enabled = qs::OnOff::off;
    testing::internal::CaptureStderr();
    auto started = qs::start_audio(options, qs::describe_plugin<gyrastel::GyrastelPlugin>(), host);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started.has_value()) << started.error().message << err;
    ASSERT_TRUE(client.wait_connected(10.0));

    // The output stream's client ("Gyrastel", outputs only) would list as an
    // input device; the test client lists in both directions.
    const qs::DeviceNames inputs = qs::audio_device_names(*host, qs::StreamDirection::input);
    const qs::DeviceNames outputs = qs::audio_device_names(*host, qs::StreamDirection::output);
    for (const auto& n : inputs.names) {
        EXPECT_NE(n.rfind("Gyrastel", 0), 0u) << n;
    }
    EXPECT_TRUE(contains(inputs.names, client.name()));
    EXPECT_TRUE(contains(outputs.names, client.name()));
    EXPECT_FALSE(qs::find_audio_device(*host, "Gyrastel", qs::StreamDirection::input).has_value());
    // The client is really there for others to see.
    const auto peers = client.sink_connections(0);
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].rfind("Gyrastel", 0), 0u) << peers[0];

    const auto ended = started.value().output_worker_ended;
    { qs::AudioSession gone = std::move(started).value(); }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended->load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended->load());
}

// Two clients that register their ports in turn (two programs starting at
// once): RtAudio lists each once per run of adjacent ports, so twice. Each
// is still one device, found at once, and a stream opened on it takes all
// its ports.
TEST(JackHost, ClientsWithInterleavedPortsListOnce) {
    if (!qt::jack_server_configured()) {
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
    }
    const std::string source_name = qt::unique_client_name("qs-src");
    const std::string sink_name = qt::unique_client_name("qs-sink");
    jack_client_t* source = jack_client_open(source_name.c_str(), JackNoStartServer, nullptr);
    jack_client_t* sink = jack_client_open(sink_name.c_str(), JackNoStartServer, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(sink, nullptr);
    jack_port_t* sink_ports[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        ASSERT_NE(jack_port_register(source, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsOutput, 0),
                  nullptr);
        sink_ports[i] = jack_port_register(sink, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput, 0);
        ASSERT_NE(sink_ports[i], nullptr);
    }
    ASSERT_EQ(jack_activate(source), 0);
    ASSERT_EQ(jack_activate(sink), 0);
    const auto host = qs::system_audio_host();

    const qs::DeviceNames inputs = qs::audio_device_names(*host, qs::StreamDirection::input);
    const qs::DeviceNames outputs = qs::audio_device_names(*host, qs::StreamDirection::output);
    EXPECT_EQ(std::count(inputs.names.begin(), inputs.names.end(), source_name), 1);
    EXPECT_EQ(std::count(outputs.names.begin(), outputs.names.end(), sink_name), 1);

    qs::StandaloneOptions options;
    options.output = sink_name;
    options.input_enabled = qs::OnOff::off;
    testing::internal::CaptureStderr();
    auto started = qs::start_audio(options, qs::describe_plugin<gyrastel::GyrastelPlugin>(), host);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started.has_value()) << started.error().message << err;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((jack_port_connected(sink_ports[0]) == 0 || jack_port_connected(sink_ports[1]) == 0) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(jack_port_connected(sink_ports[0]), 1);
    EXPECT_EQ(jack_port_connected(sink_ports[1]), 1);
    { qs::AudioSession gone = std::move(started).value(); }
    jack_client_close(source);
    jack_client_close(sink);
}

}  // namespace
