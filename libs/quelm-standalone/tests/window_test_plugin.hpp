#pragma once
// A small plugin for the host window's tests: the Gyrastel effect's audio
// side (its instance wrapped so the notes that reach its processing are
// recorded) under a real framework editor (quelm-imvex) with a few widgets:
// a transport lamp, a strip of 128 note cells lit while the plugin holds
// the note, a value bar and a typed text field for one parameter, and a
// "Compact" switch that changes the editor's size answers and asks the
// host for the compact size. Colours and places are named here so a test
// reading pixels back finds the same numbers.

#include <quelm-standalone/plugin_descriptor.hpp>

#include <quelm-gui/color.hpp>
#include <quelm-gui/geometry.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace quelm_standalone_test {

// The notes the plugin's processing holds right now (set by note-on, cleared
// by note-off), and the steady-clock time of the last note-on it saw.
struct NoteRecord {
    std::array<std::atomic<std::uint64_t>, 2> held{};
    std::atomic<std::int64_t> last_note_on_ns{0};
    std::atomic<std::uint32_t> note_ons{0};

    bool is_held(std::uint8_t note) const {
        return ((held[note / 64].load() >> (note % 64)) & 1u) != 0;
    }
};

namespace window_test_ui {
inline constexpr std::uint32_t k_width = 640;
inline constexpr std::uint32_t k_height = 400;
inline constexpr std::uint32_t k_compact_height = 240;
inline constexpr std::uint32_t k_min_width = 320;
inline constexpr std::uint32_t k_min_height = 200;
inline constexpr std::uint32_t k_compact_min_height = 120;
inline constexpr std::uint32_t k_max_width = 1280;
inline constexpr std::uint32_t k_max_height = 800;
inline constexpr std::uint32_t k_compact_max_height = 480;

// Places in logical pixels from the editor's top-left corner; they do not
// move when the editor is resized (the background fills the rest).
inline constexpr quelm_gui::Rect k_lamp{{20, 20}, {80, 50}};
inline constexpr float k_cells_x = 20.0f;
inline constexpr float k_cell_width = 4.0f;
inline constexpr quelm_gui::Rect k_cells{{20, 60}, {20 + 128 * 4, 90}};
inline constexpr quelm_gui::Rect k_bar_track{{20, 100}, {420, 120}};
inline constexpr quelm_gui::Rect k_field{{20, 130}, {160, 152}};
inline constexpr quelm_gui::Rect k_compact_button{{20, 165}, {160, 190}};

// A point inside the cell of `note` (0..127).
inline quelm_gui::Vec2 note_cell(int note) {
    return {k_cells_x + k_cell_width * static_cast<float>(note) + 1.0f, k_cells.center().y};
}

inline constexpr quelm_gui::Color32 k_background = quelm_gui::Color32::from_rgb(24, 40, 72);
inline constexpr quelm_gui::Color32 k_playing = quelm_gui::Color32::from_rgb(0, 200, 0);
inline constexpr quelm_gui::Color32 k_stopped = quelm_gui::Color32::from_rgb(200, 0, 0);
inline constexpr quelm_gui::Color32 k_cell_off = quelm_gui::Color32::from_rgb(60, 60, 60);
inline constexpr quelm_gui::Color32 k_cell_on = quelm_gui::Color32::from_rgb(255, 255, 255);
inline constexpr quelm_gui::Color32 k_bar = quelm_gui::Color32::from_rgb(250, 200, 0);
inline constexpr quelm_gui::Color32 k_bar_empty = quelm_gui::Color32::from_rgb(10, 10, 10);
}  // namespace window_test_ui

// The plugin: Gyrastel's identity texts with the name "Window Test".
quelm_standalone::PluginDescriptor window_test_plugin(const std::shared_ptr<NoteRecord>& record);

// The parameter the value bar and the text field edit.
std::uint32_t window_test_param_id();

}  // namespace quelm_standalone_test
