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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <quelm-core/bus_layout.hpp>

#include <gtk/gtk.h>

namespace quelm_standalone {

// The totals of each layout, saturated to 16 bits.
std::vector<LayoutTotals> layout_totals(const std::vector<quelm_core::BusLayout>& layouts);

// What the menus reach. The references must outlive the returned menus (the
// host window holds all of them).
struct HostMenuContext {
    AudioSession& audio;  // output control, shared cells, the output stream's channel count
    InputControl& input;  // the microphone control (audio.input in the window)
    MidiSession& midi;
    std::uint8_t& computer_keyboard;  // 1 while the computer keyboard plays notes
    std::shared_ptr<PresetMenu> presets;
    std::vector<LayoutTotals> bus_layouts;
    std::string plugin_name;
    bool verbose = false;
    StatusSink status;  // may be empty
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
// the window keeps alive while the bar exists and releases before the bar is
// destroyed.
// [main-thread] & !realtime
HostMenusHandle append_host_menus(GtkMenuBar* bar, HostMenuContext context);

// The save dialog of the program: GTK's file chooser in save mode, modal to
// `parent`, with overwrite confirmation; a typed name without the
// extension gets it appended.
// [main-thread] & !realtime
SaveDialog gtk_save_dialog(GtkWindow* parent);

}  // namespace quelm_standalone
