#pragma once
// The host window's "Settings" and "Presets" menus on GTK 3.
//
// Settings switches the microphone, the speaker output and the computer
// keyboard, and picks the input and output devices, the channel routing of
// each direction, the bus layout, the device of each MIDI input port and the
// MIDI channel filter. Presets loads, steps through and saves presets
// through the PresetMenu. Every submenu refills from live state when it
// opens; every command writes a shared cell or sends a request to the thread
// that owns the device, so no menu waits for the audio, microphone or MIDI
// threads.
//
// GTK stays inside quelm-standalone's sources: this header is private.

#include "host_menu_model.hpp"
#include "preset_menu.hpp"

#include <quelm-standalone/audio_host.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/input_control.hpp>
#include <quelm-standalone/midi_session.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <quelm-core/bus_layout.hpp>

#include <gtk/gtk.h>

namespace quelm_standalone {

// The totals of each layout, saturated to 16 bits.
std::vector<LayoutTotals> layout_totals(const std::vector<quelm_core::BusLayout>& layouts);

// The computer-keyboard byte as the window keeps it: a plain byte or a
// shared atomic one (main thread only either way).
class ComputerKeyboardCell {
public:
    ComputerKeyboardCell(std::uint8_t& plain) : plain_(&plain) {}  // NOLINT: converts by design
    ComputerKeyboardCell(
        std::shared_ptr<std::atomic<std::uint8_t>> shared)  // NOLINT: converts by design
        : shared_(std::move(shared)) {}

    std::uint8_t load() const noexcept {
        if (shared_) return shared_->load(std::memory_order_relaxed);
        return plain_ != nullptr ? *plain_ : 0;
    }
    void store(std::uint8_t v) noexcept {
        if (shared_)
            shared_->store(v, std::memory_order_relaxed);
        else if (plain_ != nullptr)
            *plain_ = v;
    }

private:
    std::uint8_t* plain_ = nullptr;
    std::shared_ptr<std::atomic<std::uint8_t>> shared_;
};

// What the menus reach. The references must outlive the returned menus (the
// host window holds all of them).
struct HostMenuContext {
    AudioSession& audio;  // output control, shared cells, the output stream's channel count
    InputControl& input;  // the microphone control (audio.input in the window)
    MidiSession& midi;
    ComputerKeyboardCell computer_keyboard;  // 1 while the computer keyboard plays notes
    std::shared_ptr<PresetMenu> presets;
    std::vector<LayoutTotals> bus_layouts;
    std::string plugin_name;
    bool verbose = false;
    // The window's visible status line, may be empty. Failures (a save that
    // failed, a preset that no longer loads, an output stream that stopped)
    // go to the error stream anyway; the sink gets the same text without
    // the newline, so it must not print to the error stream itself.
    StatusSink status;
    // The audio host the device menus list; none makes one of their own, so
    // listing never waits on the host the output worker uses.
    std::shared_ptr<AudioHost> device_host;
};

class HostMenus;

// Releases the menus' state; the widgets stay with the bar.
struct HostMenusDeleter {
    void operator()(HostMenus* menus) const noexcept;
};
using HostMenusHandle = std::unique_ptr<HostMenus, HostMenusDeleter>;

// Appends "Settings" and "Presets" to `bar` and returns their state, which
// the window keeps while it lives; the state holds its own references to the
// menu widgets, so it may be released before or after the bar is destroyed.
// It also watches the output stream: when it stops on its own, a line says
// so and a device chosen from Output Device builds a new stream.
// [main-thread] & !realtime
HostMenusHandle append_host_menus(GtkMenuBar* bar, HostMenuContext context);

// The save dialog of the program: GTK's file chooser in save mode, modal to
// `parent`, with overwrite confirmation; a typed name without the
// extension gets it appended.
// [main-thread] & !realtime
SaveDialog gtk_save_dialog(GtkWindow* parent);

}  // namespace quelm_standalone
