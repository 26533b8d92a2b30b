#pragma once
// The GTK host window of the windowed run: a top-level window with a menu
// bar and, below it, a native drawing area that parents the editor's own
// child window. GTK stays inside this file's source; callers see only this
// header, which names no GTK type.

#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/midi_session.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <quelm-core/editor.hpp>
#include <quelm-core/result.hpp>

namespace quelm_standalone {

// What the windowed run gathers for the window's build step.
struct HostWindowSetup {
    const PluginDescriptor* plugin = nullptr;
    std::unique_ptr<quelm_core::Editor> editor;
    // Shared with the host's editor context; 0 or a packed (width, height).
    std::shared_ptr<std::atomic<std::uint64_t>> resize_request;
    // 1 while the computer keyboard plays notes; shared with the menus.
    std::shared_ptr<std::uint8_t> computer_keyboard;
    std::optional<std::filesystem::path> presets_dir;
    AudioSession* session = nullptr;  // outlives the window
    MidiSession* midi = nullptr;      // outlives the window
    // Called once the window is on screen with the editor open (for
    // benchmarks and tests that time or drive the window in-process).
    std::function<void()> on_shown;
};

enum class HostWindowError : std::uint8_t {
    no_display,  // GTK could not open the X display
};

struct HostWindowFailure {
    HostWindowError code = HostWindowError::no_display;
    std::string message;  // the reason, as "could not open the host window: {reason}" shows it
};

struct HostWindowClosed {};

// Opens the window, runs its main loop on the calling thread until the user
// closes it, then closes the editor and releases the handler (which ends
// MIDI input). The editor is released on every path.
// [main-thread] & !realtime
quelm_core::Result<HostWindowClosed, HostWindowFailure> run_host_window(HostWindowSetup setup);

}  // namespace quelm_standalone
