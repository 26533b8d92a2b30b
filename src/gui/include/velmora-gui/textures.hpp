#pragma once
// The widget kit's images: PNG files carried inside the program (drawn by
// the repository's asset generator at build time), decoded once per GUI
// context and uploaded as textures, and the one drawing primitive for
// them, a textured quad turned about its centre.
//
// Provides: the embedded PNG bytes, the decoder, the per-context shared
// widget texture set, the per-name texture set with a panel background,
// paint_rotated_quad.
// Leaves out: the widgets that draw with them (knob, layered pot, toggle).

#include <quelm-core/result.hpp>
#include <quelm-gui/color.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-gui/texture.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelm_gui {
class GuiContext;
class Painter;
}  // namespace quelm_gui

namespace velmora_gui {

// The embedded images. Sizes in pixels; every image is 8-bit, not
// interlaced, RGBA except the panel background (RGB).
enum class EmbeddedImage : std::uint8_t {
    pot_l1,            // 209 x 209: scale ticks around the pot
    pot_l2,            // 209 x 209: the pot's soft drop shadow
    pot_l3,            // 148 x 148: knurled skirt
    pot_l4,            // 136 x 137: body
    pot_l5,            // 107 x 107: cap
    pot_l8,            // 209 x 209: index notch, turned with the value
    toggle_top,        // 98 x 98: lever up (position 0)
    toggle_middle,     // 98 x 98: lever end-on (middle of three)
    toggle_bottom,     // 98 x 98: lever down (last position)
    rotating_layer_a,  // 209 x 209: colour of the turning pointer layer
    rotating_layer_b,  // 209 x 209: mask of the turning pointer layer
    panel_background,  // 1521 x 1285 RGB: one channel half of the panel
};
inline constexpr std::size_t k_embedded_image_count = 12;

// The PNG file of an image; it lives in the program's image.
// [any-thread]
std::span<const std::uint8_t> embedded_png(EmbeddedImage image);

// The panel background's PNG (the effect uploads it under "gyrastel:bg").
// [any-thread]
inline std::span<const std::uint8_t> panel_background_png() {
    return embedded_png(EmbeddedImage::panel_background);
}

// A decoded image: width x height pixels of UNMULTIPLIED sRGB RGBA bytes,
// rows top to bottom. The toolkit premultiplies on upload
// (to_color_image); the turning pot layer reads colour and alpha apart.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4

    // The premultiplied toolkit image of these pixels.
    // [any-thread] & !realtime
    quelm_gui::ColorImage to_color_image() const;
};

enum class PngError : std::uint8_t { header, buffer_overflow, decode };

struct PngFailure {
    PngError error;
    std::string message;  // the text the fatal stop prints
};

// Decodes a PNG file of any colour type and bit depth (palette and low
// depths expanded, transparency chunks become alpha, 16-bit samples cut to
// 8 bits) into RGBA. Fails with "Failed to read embedded PNG header",
// "PNG buffer size overflow" or "Failed to decode embedded PNG".
// [any-thread] & !realtime
quelm_core::Result<DecodedImage, PngFailure> decode_png(std::span<const std::uint8_t> bytes);

// decode_png for the program's own images: a failure is a build defect and
// stops the program (the message on stderr, then abort).
// [any-thread] & !realtime
DecodedImage decode_embedded_png(std::span<const std::uint8_t> bytes);

// All widget textures: linear filtering both ways, edges clamped, no
// mipmaps.
inline constexpr quelm_gui::TextureOptions k_widget_texture_options{
    quelm_gui::TextureFilter::linear, quelm_gui::TextureFilter::linear};

// The nine widget textures and the two turning-layer images of one GUI
// context, shared by every UI of it. Copying a handle keeps its texture.
struct SharedWidgetTextures {
    quelm_gui::TextureHandle pot_l1;                 // "velmora:pot_l1"
    quelm_gui::TextureHandle pot_l2;                 // "velmora:pot_l2"
    quelm_gui::TextureHandle pot_l3;                 // "velmora:pot_l3"
    quelm_gui::TextureHandle pot_l4;                 // "velmora:pot_l4"
    quelm_gui::TextureHandle pot_l5;                 // "velmora:pot_l5"
    quelm_gui::TextureHandle pot_l8;                 // "velmora:pot_l8"
    quelm_gui::TextureHandle toggle_top;             // "velmora:toggle_top"
    quelm_gui::TextureHandle toggle_middle;          // "velmora:toggle_middle"
    quelm_gui::TextureHandle toggle_bottom;          // "velmora:toggle_bottom"
    std::shared_ptr<const DecodedImage> rotating_a;  // kept decoded, not uploaded
    std::shared_ptr<const DecodedImage> rotating_b;

    // The context's set, decoded and uploaded on the first call and kept in
    // the context's temporary memory (it goes with the context).
    // [main-thread] & !realtime
    static std::shared_ptr<const SharedWidgetTextures> get(quelm_gui::GuiContext& ctx);
};

// The texture set of one UI name: its panel background plus shares of the
// context's widget textures.
struct UiTextures {
    quelm_gui::TextureHandle background;  // uploaded under the UI name
    quelm_gui::TextureHandle pot_l1;
    quelm_gui::TextureHandle pot_l2;
    quelm_gui::TextureHandle pot_l3;
    quelm_gui::TextureHandle pot_l4;
    quelm_gui::TextureHandle pot_l5;
    quelm_gui::TextureHandle pot_l8;
    quelm_gui::TextureHandle toggle_top;
    quelm_gui::TextureHandle toggle_middle;
    quelm_gui::TextureHandle toggle_bottom;
    std::shared_ptr<const DecodedImage> rotating_a;
    std::shared_ptr<const DecodedImage> rotating_b;

    // The set for `name` in `ctx`, kept under "velmora:ui_textures:{name}":
    // the first call for a name decodes `background_png` and uploads it
    // named `name`; later calls return the same set and upload nothing.
    // [main-thread] & !realtime
    static std::shared_ptr<const UiTextures> load(quelm_gui::GuiContext& ctx, std::string_view name,
                                                  std::span<const std::uint8_t> background_png);
};

// Adds one textured quad of `size` points centred on `centre`, turned by
// `angle` radians (clockwise on screen, y grows downward), texture
// coordinates (0, 0) at the unturned top-left corner to (1, 1), every
// vertex tinted `tint` (premultiplied). Triangles (0, 1, 2), (0, 2, 3).
// [main-thread] & !realtime
void paint_rotated_quad(const quelm_gui::Painter& painter, quelm_gui::Vec2 centre,
                        quelm_gui::Vec2 size, float angle, quelm_gui::TextureId texture,
                        quelm_gui::Color32 tint);

}  // namespace velmora_gui
