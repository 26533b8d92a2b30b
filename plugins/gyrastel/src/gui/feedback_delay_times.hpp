#pragma once
// The feedback delay section's numbers: the sync mode of each side, the
// time its knob shows in Host and Pitch mode and where its live marker
// sits, and which tempo divisions are common. Pure functions, so the
// section, its tests and a reader find the same rules.

#include <gyrastel/gyrastel_modes.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gyrastel {

inline constexpr std::size_t k_division_last = 148;  // 149 divisions
inline constexpr std::size_t k_note_last = 144;      // 145 notes, "C8" down to "C-4"
// The note index of A4 in the descending list: the tuning's own pitch.
inline constexpr double k_note_a4 = 39.0;
// The time shown when a note has no positive frequency.
inline constexpr double k_pitch_fallback_ms = 20.0;
// Live times at or below this show no marker.
inline constexpr double k_marker_min_ms = 0.001;

// round(2 v): 1 Host, 2 Pitch, anything else (NaN too) Free.
// [any-thread]
SyncMode sync_mode_from_normalized(double normalized) noexcept;

// The tempo the engine syncs to: the transport's when it is finite and
// inside 10..1000 BPM, else 120.
// [any-thread]
double usable_tempo(double tempo) noexcept;

// The division index of a normalized Feedback Division: round(148 v) half
// away from zero, saturated, capped at 148 (NaN reads 0).
// [any-thread]
std::size_t division_index(double normalized) noexcept;

// Host mode: the length of the division in ms at `tempo` (a whole note is
// 240000 / tempo ms, 2000 ms at 120 BPM).
// [any-thread]
double host_time_ms(double normalized, double tempo) noexcept;

// Host mode: the marker at d / 148 for the division d nearest to the live
// time (ties to the lower index); none at or below 0.001 ms or for a
// non-finite time.
// [any-thread]
std::optional<float> host_marker(double live_ms, double tempo) noexcept;

// The note index of a normalized Feedback Delay Pitch: round(144 v),
// capped at 144.
// [any-thread]
std::size_t note_index(double normalized) noexcept;

// Pitch mode: one period of the note at the tuning (A4 = tuning Hz), in ms;
// 20 ms when the frequency is not positive or not a number.
// [any-thread]
double pitch_time_ms(double normalized, double tuning_hz) noexcept;

// Pitch mode: the note nearest to the live time, at n / 144; none at or
// below 0.001 ms, or when the tuning gives no note.
// [any-thread]
std::optional<float> pitch_marker(double live_ms, double tuning_hz) noexcept;

// A common division: its label ends in "T", or is "1/256", "1/128" or
// "1/64", or does not end in "/64" or "/256".
// [any-thread]
bool is_common_division(std::string_view label) noexcept;

}  // namespace gyrastel
