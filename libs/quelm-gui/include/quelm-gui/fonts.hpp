#pragma once
// Font families, font ids and the font definitions a GUI context loads.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace quelm_gui {

// A font family: the two generic ones or one chosen by name.
struct FontFamily {
    enum class Kind : std::uint8_t { proportional, monospace, name };
    Kind kind = Kind::proportional;
    std::string name;  // for Kind::name

    static FontFamily proportional() { return {Kind::proportional, {}}; }
    static FontFamily monospace() { return {Kind::monospace, {}}; }
    static FontFamily named(std::string n) { return {Kind::name, std::move(n)}; }
    // NOLINTNEXTLINE(modernize-use-nullptr): a false positive on a defaulted <=>
    friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

// A family at a size in points. With `italics` the text is drawn
// slanted: every glyph leans right by k_italic_slant of its height above
// the baseline (the faces carry no italic of their own), and the text
// measures that much wider at the top.
struct FontId {
    float size = 14.0f;
    FontFamily family = FontFamily::proportional();
    bool italics = false;
};

// The lean of italic text: horizontal shift per unit of height above the
// baseline (about 11 degrees).
inline constexpr float k_italic_slant = 0.2f;

// The adjustments of one face.
struct FontTweak {
    float scale = 1.0f;
    float y_offset_factor = 0.0f;
    float y_offset = 0.0f;
};

// One font face: the bytes of a TrueType/OpenType file, borrowed (they
// must outlive every context using them; embedded data does), and the face
// index within the file. Empty bytes name the toolkit's built-in face.
struct FontData {
    std::span<const std::uint8_t> bytes;
    std::uint32_t index = 0;
    FontTweak tweak;
};

// The faces and families of a context. A family lists faces by name in
// order of preference: a glyph comes from the first face that has it.
struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    std::map<FontFamily, std::vector<std::string>> families;

    // The toolkit's own face ("proggy_clean", built in) as the only face
    // of both generic families.
    static FontDefinitions defaults();
};

// The name of the built-in face in FontDefinitions::defaults().
inline constexpr const char* k_builtin_font_name = "proggy_clean";

}  // namespace quelm_gui
