// The runner: options, one mode, exit codes and console lines.

#include "host_window_gtk.hpp"

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/console.hpp>
#include <quelm-standalone/host_editor_context.hpp>
#include <quelm-standalone/midi_session.hpp>
#include <quelm-standalone/parse_options.hpp>
#include <quelm-standalone/preset_actions.hpp>
#include <quelm-standalone/run.hpp>
#include <quelm-standalone/verbose.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <variant>

#include <fmt/format.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <quelm-core/editor.hpp>

namespace quelm_standalone {
namespace {

// The headless run's main thread sleeps until one of the end signals or the
// output stream's stop wakes it. The handler only records the signal and
// writes one byte into a pipe (both safe in a handler); the main thread
// then closes the streams, so that the JACK server sees an orderly leave,
// and ends the process by the signal's default action, as a parent expects.
int g_wake_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_end_signal = 0;

extern "C" void on_end_signal(int signal_number) {
    if (g_end_signal != 0) {
        // A second signal: the user insists, the default action follows.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    g_end_signal = signal_number;
    const char byte = 1;
    const ssize_t n = ::write(g_wake_pipe[1], &byte, 1);
    (void)n;
}

void install_end_signals() {
    if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // without a pipe the default actions stay
    }
    struct sigaction action {};
    action.sa_handler = &on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Waits for an end signal (its number) or for the output stream to stop (0).
int wait_for_end(const AudioSession& session) {
    const OutputStreamStatus* status = session.output_status.get();
    for (;;) {
        if (g_end_signal != 0) {
            return g_end_signal;
        }
        if (status != nullptr && status->stopped_reason()) {
            return 0;
        }
        pollfd fds[2] = {{g_wake_pipe[0], POLLIN, 0},
                         {status != nullptr ? status->wake_fd() : -1, POLLIN, 0}};
        // The timeout only covers a system that gave no descriptors.
        (void)::poll(fds, 2, 1000);
    }
}

// Waits until every thread behind the flags has closed its streams and
// clients, at most one and a half seconds.
void wait_ended(std::initializer_list<std::shared_ptr<const std::atomic<bool>>> flags) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (const auto& flag : flags) {
        while (flag && !flag->load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

AudioSession start_audio_or_exit(const StandaloneOptions& options, const PluginDescriptor& plugin) {
    std::variant<AudioSession, std::string> started = std::string();
    try {
        started = start_audio(options, plugin, system_audio_host());
    } catch (const std::bad_alloc&) {
        // An allocation that fails on the way up ends the start like any
        // other failure, with a line, never with an abort.
        started = std::string("not enough memory to start audio");
    }
    if (auto* err = std::get_if<std::string>(&started)) {
        eprint("Error: {}\n", console_safe(*err));
        std::fflush(stdout);
        // The output worker may still hold a half-built stream; do not run
        // static destructors under it.
        std::_Exit(1);
    }
    return std::move(std::get<AudioSession>(started));
}

// Drops the session and gives the output worker a moment to let go of the
// device (a run that follows may open it again; a process that ends should
// not run its static destructors under a stream still closing).
void release_audio(std::optional<AudioSession>& session) {
    if (!session) return;
    const auto output_ended = session->output_worker_ended;
    const auto input_ended = session->input.ended;
    session.reset();
    wait_ended({output_ended, input_ended});
}

}  // namespace

void list_bus_layouts(const PluginDescriptor& plugin) {
    std::string out;
    const auto layouts = plugin.bus_layouts();
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        out += fmt::format("{}: {} in / {} out\n", i, layouts[i].input_channel_count(),
                           layouts[i].output_channel_count());
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void run_headless(const PluginDescriptor& plugin, const StandaloneOptions& options) {
    // Before audio starts: a signal during start-up then waits for the start
    // to finish instead of killing a JACK client inside its opening.
    install_end_signals();
    std::optional<AudioSession> session = start_audio_or_exit(options, plugin);
    std::optional<MidiSession> midi = start_midi(options, 1, session->event_queue);
    if (verbose()) {
        eprint("Plugin: {}\n", plugin.name);
        eprint("Ctrl-C to quit.\n");
    }
    const int signal_number = wait_for_end(*session);
    if (signal_number == 0) {
        // A supervisor sees the exit code; the user sees why.
        eprint("Error: the audio stream stopped: {}\n",
               console_safe(session->output_status->stopped_reason().value_or("")));
    }
    const auto output_ended = session->output_worker_ended;
    const auto input_ended = session->input.ended;
    const auto midi_ended = midi->ended();
    session.reset();
    midi.reset();
    wait_ended({output_ended, input_ended, midi_ended});
    std::fflush(stdout);
    if (signal_number == 0) {
        std::_Exit(1);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    std::_Exit(128 + signal_number);
}

void run_windowed(const PluginDescriptor& plugin, const StandaloneOptions& options) {
    if (verbose()) {
        eprint("Plugin: {}\n", plugin.name);
        eprint("Category: {}\n", plugin.category);
    }
    std::optional<AudioSession> session = start_audio_or_exit(options, plugin);
    // Kept open for the rest of the process, also when the headless run
    // follows and starts MIDI anew.
    static std::optional<MidiSession> windowed_midi;
    windowed_midi.emplace(start_midi(options, 1, session->event_queue));
    std::shared_ptr<quelm_params::Params> params;
    {
        auto guard = session->plugin->mutex.lock();  // a broken lock is used all the same
        params = session->plugin->instance->params();
    }
    std::unique_ptr<quelm_core::Editor> editor = plugin.editor(params);
    if (!editor) {
        eprint("Plugin returned no editor - falling back to headless mode.\n");
        params.reset();
        // The headless run opens the output device again.
        release_audio(session);
        run_headless(plugin, options);
    }
    // The window's answers are read by its build step (and again after
    // every resize and request).
    HostWindowSetup setup;
    setup.plugin = &plugin;
    setup.editor = std::move(editor);
    setup.resize_request = std::make_shared<ResizeRequestCell>(0);
    setup.computer_keyboard = std::make_shared<std::uint8_t>(options.qwerty_keys ? 1 : 0);
    setup.presets_dir = options.presets_dir;
    setup.session = &*session;
    setup.midi = &*windowed_midi;
    params.reset();
    auto shown = run_host_window(std::move(setup));
    if (!shown) {
        release_audio(session);
        eprint("Error: could not open the host window: {}\n", console_safe(shown.error().message));
        std::fflush(stdout);
        std::_Exit(1);
    }
    // The window set MIDI's stop flag when it let go of its handler.
    const auto midi_ended = windowed_midi->ended();
    windowed_midi.reset();
    release_audio(session);
    wait_ended({midi_ended});
    if (verbose()) {
        eprint("Goodbye!\n");
    }
}

void run_with_plugin(const PluginDescriptor& plugin, const Defaults& defaults, int argc,
                     char** argv) {
    // Console attachment is a no-op on this platform; a console that was
    // closed outright is replaced by /dev/null.
    guard_standard_streams();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    ParseOptionsResult parsed = parse_options(plugin.preset_extension, std::move(args));
    if (auto* err = std::get_if<OptionsError>(&parsed)) {
        eprint("Error: {}\n", console_safe(err->message));
        eprint("Run with --help for usage.\n");
        std::fflush(stdout);
        std::exit(2);
    }
    StandaloneOptions options = std::move(std::get<StandaloneOptions>(parsed));
    if (options.help_shown) {
        return;
    }
    set_verbose(options.verbose);
    if (options.input_enabled == OnOff::unset) {
        options.input_enabled = defaults.input_enabled;
    }
    if (options.output_enabled == OnOff::unset) {
        options.output_enabled = defaults.output_enabled;
    }
    if (options.list_devices) {
        list_audio_devices(*system_audio_host());
    } else if (options.list_midi) {
        list_midi_inputs();
    } else if (options.list_presets) {
        const PresetIdentity identity{plugin.vendor, plugin.name, plugin.id_path,
                                      plugin.preset_extension, plugin.id_hash};
        list_presets(identity, options.presets_dir);
    } else if (options.list_bus_layouts) {
        list_bus_layouts(plugin);
    } else if (options.headless) {
        run_headless(plugin, options);
    } else {
        run_windowed(plugin, options);
    }
}

}  // namespace quelm_standalone
