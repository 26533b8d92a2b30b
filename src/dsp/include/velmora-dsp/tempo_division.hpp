#pragma once
// Tempo divisions: the 149 musical note lengths that the tempo-synced
// feedback delay offers, from "1/256" to "4/1", ordered by increasing
// length with the triplets ("…T", two thirds of the plain value) standing
// among the straight values by their length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora_dsp {

// One division, by its index 0..148 in increasing length. A value
// outside 0..148 is not a division; convert plain indices with
// division_from_index.
enum class TempoDivision : std::uint8_t {
    first = 0,    // "1/256"
    eighth = 15,  // "1/8", the default of the Feedback Division parameters
    last = 148,   // "4/1"
};

inline constexpr std::size_t k_tempo_division_count = 149;
inline constexpr TempoDivision k_default_tempo_division = TempoDivision::eighth;

// The labels in index order ("1/256", "1/128T", …, "4/1"); each is a
// NUL-terminated literal with static storage, so .data() may be kept.
extern const std::array<std::string_view, k_tempo_division_count> k_tempo_division_labels;

// The lengths in whole notes, in index order: the nearest 64-bit floats to
// the exact fractions ("1/8T" is 1/12, "4T" is 8/3).
extern const std::array<double, k_tempo_division_count> k_tempo_division_whole_notes;

// The label of d (static text). A value outside 0..148 gives "1/256".
// [any-thread]
std::string_view division_label(TempoDivision d) noexcept;

// The length of d in whole notes. A value outside 0..148 gives 1/256.
// [any-thread]
double division_whole_notes(TempoDivision d) noexcept;

// The division of a plain index as an enum parameter holds it: any index
// outside 1..148 becomes 0 ("1/256"), so 0..148 keep their meaning.
// [any-thread]
TempoDivision division_from_index(std::uint64_t index) noexcept;

}  // namespace velmora_dsp
