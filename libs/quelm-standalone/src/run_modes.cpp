// The runner: options, one mode, exit codes and console lines.

#include "host_window_gtk.hpp"

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/host_editor_context.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/midi_session.hpp>
#include <quelm-standalone/parse_options.hpp>
#include <quelm-standalone/preset_actions.hpp>
#include <quelm-standalone/run.hpp>
#include <quelm-standalone/verbose.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>

#include <fmt/format.h>
#include <unistd.h>

#include <quelm-core/editor.hpp>

namespace quelm_standalone {
namespace {

void eprint(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

[[noreturn]] void park_forever() {
    for (;;) {
        ::pause();
    }
}

AudioSession start_audio_or_exit(const StandaloneOptions& options, const PluginDescriptor& plugin) {
    auto started = start_audio(options, plugin, system_audio_host());
    if (auto* err = std::get_if<std::string>(&started)) {
        eprint(fmt::format("Error: {}\n", *err));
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
    const std::shared_ptr<const std::atomic<bool>> ended = session->output_worker_ended;
    session.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (ended && !ended->load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
    AudioSession session = start_audio_or_exit(options, plugin);
    MidiSession midi = start_midi(options, 1, session.event_queue);
    if (verbose()) {
        eprint(fmt::format("Plugin: {}\n", plugin.name));
        eprint("Ctrl-C to quit.\n");
    }
    park_forever();
}

void run_windowed(const PluginDescriptor& plugin, const StandaloneOptions& options) {
    if (verbose()) {
        eprint(fmt::format("Plugin: {}\n", plugin.name));
        eprint(fmt::format("Category: {}\n", plugin.category));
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
    setup.computer_keyboard =
        std::make_shared<std::atomic<std::uint8_t>>(options.qwerty_keys ? 1 : 0);
    setup.presets_dir = options.presets_dir;
    setup.session = &*session;
    setup.midi = &*windowed_midi;
    params.reset();
    auto shown = run_host_window(std::move(setup));
    if (!shown) {
        session.reset();
        eprint(fmt::format("Error: could not open the host window: {}\n", shown.error().message));
        std::fflush(stdout);
        std::_Exit(1);
    }
    release_audio(session);
    if (verbose()) {
        eprint("Goodbye!\n");
    }
}

void run_with_plugin(const PluginDescriptor& plugin, const Defaults& defaults, int argc,
                     char** argv) {
    // Console attachment is a no-op on this platform.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    ParseOptionsResult parsed = parse_options(plugin.preset_extension, std::move(args));
    if (auto* err = std::get_if<OptionsError>(&parsed)) {
        eprint(fmt::format("Error: {}\n", err->message));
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
