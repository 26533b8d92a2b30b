// The two note-name lists of the Filter Note and Feedback Delay Pitch
// parameters, built at compile time as static, NUL-terminated texts.

#include <gyrastel/gyrastel_params.hpp>

#include <array>
#include <cstddef>
#include <string_view>

namespace gyrastel {

namespace {

// Texts such as "D#10" and "C#-4" take four of the eight characters, and size leaves out the NUL.
// The appends do no bounds check of their own, but a write past the array during constant
// evaluation stops the build.
struct NoteText {
    std::array<char, 8> chars{};  // zero-filled: always NUL-terminated
    std::size_t size = 0;
};

constexpr void append(NoteText& t, std::string_view s) {
    for (const char c : s) {
        t.chars[t.size++] = c;
    }
}

// The recursion writes the higher digits first: for 10 it appends '1' from the inner call, then
// '0'.
constexpr void append_int(NoteText& t, int n) {
    if (n < 0) {
        t.chars[t.size++] = '-';
        n = -n;
    }
    if (n >= 10) {
        append_int(t, n / 10);
    }
    t.chars[t.size++] = static_cast<char>('0' + n % 10);
}

// Semitone s counted from "C0" = 0: pitch class s mod 12, octave
// floor(s / 12), so -1 is "B-1" and -48 "C-4".
constexpr NoteText note_text(int semitone) {
    constexpr std::array<std::string_view, 12> k_pitch_classes{"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};
    // The % operator truncates toward zero, so -1 % 12 is -1; adding 12 and reducing again gives
    // 11, "B". Subtracting that 11 below makes the division exact: -12 / 12 = -1.
    const int pitch_class = ((semitone % 12) + 12) % 12;
    const int octave = (semitone - pitch_class) / 12;
    NoteText t;
    append(t, k_pitch_classes[static_cast<std::size_t>(pitch_class)]);
    append_int(t, octave);
    return t;
}

template <std::size_t N>
constexpr std::array<NoteText, N> note_texts(int first_semitone, int direction) {
    std::array<NoteText, N> texts{};
    for (std::size_t k = 0; k < N; ++k) {
        texts[k] = note_text(first_semitone + direction * static_cast<int>(k));
    }
    return texts;
}

// The views point into the argument, so it must outlive them. That is why the texts are named
// constants below and not temporaries.
template <std::size_t N>
constexpr std::array<std::string_view, N> views_of(const std::array<NoteText, N>& texts) {
    std::array<std::string_view, N> views{};
    for (std::size_t k = 0; k < N; ++k) {
        views[k] = std::string_view(texts[k].chars.data(), texts[k].size);
    }
    return views;
}

constexpr auto k_from_c0_texts = note_texts<k_note_count_from_c0>(0, 1);
constexpr auto k_from_c8_texts = note_texts<k_note_count_from_c8>(96, -1);
constexpr auto k_from_c0 = views_of(k_from_c0_texts);
constexpr auto k_from_c8 = views_of(k_from_c8_texts);

// Index 57 is 4 * 12 + 9, hence "A4"; counting down from 96, index 144 is semitone -48.
static_assert(k_from_c0[57] == "A4");
static_assert(k_from_c0[123] == "D#10");
static_assert(k_from_c8[48] == "C4");
static_assert(k_from_c8[97] == "B-1");
static_assert(k_from_c8[144] == "C-4");

}  // namespace

// An index past the end gives entry 0, "C0".
std::string_view note_label_from_c0(std::uint64_t index) noexcept {
    return k_from_c0[index < k_from_c0.size() ? index : 0];
}

std::string_view note_label_from_c8(std::uint64_t index) noexcept {
    return k_from_c8[index < k_from_c8.size() ? index : 0];
}

std::span<const std::string_view> note_labels_from_c0() noexcept {
    return k_from_c0;
}

std::span<const std::string_view> note_labels_from_c8() noexcept {
    return k_from_c8;
}

}  // namespace gyrastel
