/*
 * Decodes PNG bytes to straight 8-bit RGBA and hands the widgets their textures. decode_png runs
 * libpng over a ReadState and then widens the decoded rows to four bytes per pixel;
 * decode_embedded_png wraps it and ends the process on failure. The two texture sets are built on
 * first request and kept in the GUI context's temporary memory under text ids, and
 * UiTextures::load draws on the set from SharedWidgetTextures::get, adding a background of its
 * own. paint_rotated_quad stands apart and turns a texture about its centre.
 */
#include <velmora-gui/textures.hpp>

#include "embedded.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/id.hpp>
#include <quelm-gui/mesh.hpp>
#include <quelm-gui/ui.hpp>

#include <fmt/format.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velmora_gui {

namespace {

// The decoder's state outside the setjmp frame: everything that changes
// after setjmp lives behind this pointer, so nothing the error jump skips
// over is left half-written in a local.
struct ReadState {
    std::span<const std::uint8_t> bytes;
    // Never passes bytes.size(), since read_from_memory advances it only after its bounds check.
    std::size_t offset = 0;
    std::vector<std::uint8_t> buffer;
    // Pointers into buffer, one per row, so buffer must not be resized once they are set.
    std::vector<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int color_type = 0;
    std::size_t line = 0;
    // Set ahead of each stage, because the error jump itself carries no reason; whatever stands
    // here when it lands is what gets reported.
    PngError failed_as = PngError::header;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    // Comparing with the remaining bytes avoids the wrap that offset + count could produce.
    // png_error does not return, so the copy below runs only when the whole request fits.
    if (count > s->bytes.size() - s->offset) png_error(png, "truncated");
    std::memcpy(out, s->bytes.data() + s->offset, count);
    s->offset += count;
}

// libpng prints its errors and warnings by default; ours are reported
// through the result instead.
void on_error(png_structp png, png_const_charp) {
    // libpng requires that an error handler never returns. The jump lands in run_decoder's setjmp,
    // and the 1 makes its condition true.
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Runs the decoder; false when it failed, at the stage s->failed_as says.
bool run_decoder(ReadState* s) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Armed before any reading starts, so every libpng error from here on arrives in this branch.
    // png and info were assigned earlier and are not changed in between, so they still hold valid
    // values after the jump. Keep locals with destructors out of this function, as the jump would
    // skip them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, s, read_from_memory);
    s->failed_as = PngError::header;
    png_read_info(png, info);
    // Expansion turns palette images into RGB, widens grey below 8 bits and makes a transparency
    // chunk an alpha channel. Together with the 16-bit strip this leaves one byte per sample in
    // the four layouts decode_png handles.
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_set_strip_16(png);
    // Has to follow the transform requests: it applies them to info, so that the getters below
    // describe the converted rows and not those in the file.
    png_read_update_info(png, info);
    s->width = png_get_image_width(png, info);
    s->height = png_get_image_height(png, info);
    s->color_type = png_get_color_type(png, info);
    const std::uint64_t bits =
        std::uint64_t{png_get_channels(png, info)} * std::uint64_t{png_get_bit_depth(png, info)};
    // Line = ceil(width * samples * bits / 8), buffer = height * line, both
    // checked: a header may claim sizes no buffer can hold.
    constexpr std::uint64_t k_max = std::numeric_limits<std::size_t>::max();
    // Rearranged from width * bits + 7 <= k_max so that the test cannot overflow itself. With a
    // 32-bit size_t and 32 bits per pixel the widest accepted line is 134217727 pixels. The zero
    // test guards the division.
    if (bits != 0 && s->width > (k_max - 7) / bits) {
        s->failed_as = PngError::buffer_overflow;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Rounds up to whole bytes: 3 RGB pixels take (3 * 24 + 7) / 8 = 9.
    s->line = static_cast<std::size_t>((std::uint64_t{s->width} * bits + 7) / 8);
    if (s->line != 0 && s->height > k_max / s->line) {
        s->failed_as = PngError::buffer_overflow;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The header is accepted, so a jump from here on counts as a decoding failure.
    s->failed_as = PngError::decode;
    s->buffer.assign(s->line * s->height, 0);
    s->rows.resize(s->height);
    for (png_uint_32 y = 0; y < s->height; ++y) s->rows[y] = s->buffer.data() + s->line * y;
    png_read_image(png, s->rows.data());
    // Reads on to the end of the file, so data cut off after the last pixel row still fails as
    // decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

const char* message_of(PngError e) {
    switch (e) {
        case PngError::header:
            return "Failed to read embedded PNG header";
        case PngError::buffer_overflow:
            return "PNG buffer size overflow";
        case PngError::decode:
            return "Failed to decode embedded PNG";
    }
    // Reached only by a value outside the enumerators.
    return "Failed to decode embedded PNG";
}

// Decodes and uploads in one go. Bytes that do not decode abort the process, so this is for
// embedded images only.
quelm_gui::TextureHandle upload(quelm_gui::GuiContext& ctx, std::string name,
                                std::span<const std::uint8_t> png) {
    return ctx.load_texture(std::move(name), decode_embedded_png(png).to_color_image(),
                            k_widget_texture_options);
}

// Keeps the pixels in main memory without creating a texture; the shared pointer lets several sets
// hold the same image.
std::shared_ptr<const DecodedImage> keep_decoded(std::span<const std::uint8_t> png) {
    return std::make_shared<const DecodedImage>(decode_embedded_png(png));
}

}  // namespace

std::span<const std::uint8_t> embedded_png(EmbeddedImage image) {
    using namespace embedded;
    switch (image) {
        case EmbeddedImage::pot_l1:
            return png_pot_l1_bytes();
        case EmbeddedImage::pot_l2:
            return png_pot_l2_bytes();
        case EmbeddedImage::pot_l3:
            return png_pot_l3_bytes();
        case EmbeddedImage::pot_l4:
            return png_pot_l4_bytes();
        case EmbeddedImage::pot_l5:
            return png_pot_l5_bytes();
        case EmbeddedImage::pot_l8:
            return png_pot_l8_bytes();
        case EmbeddedImage::toggle_top:
            return png_toggle_top_bytes();
        case EmbeddedImage::toggle_middle:
            return png_toggle_middle_bytes();
        case EmbeddedImage::toggle_bottom:
            return png_toggle_bottom_bytes();
        case EmbeddedImage::rotating_layer_a:
            return png_rotating_a_bytes();
        case EmbeddedImage::rotating_layer_b:
            return png_rotating_b_bytes();
        case EmbeddedImage::panel_background:
            return png_panel_background_bytes();
    }
    // A value outside the enumerators yields an empty span, which decode_png reports as a header
    // failure.
    return {};
}

quelm_gui::ColorImage DecodedImage::to_color_image() const {
    // The alpha is straight, not premultiplied, just as the PNG stores it. rgba must hold width *
    // height * 4 bytes.
    return quelm_gui::ColorImage::from_rgba_unmultiplied(width, height, rgba.data());
}

quelm_core::Result<DecodedImage, PngFailure> decode_png(std::span<const std::uint8_t> bytes) {
    ReadState state;
    state.bytes = bytes;
    if (!run_decoder(&state)) {
        return PngFailure{state.failed_as, message_of(state.failed_as)};
    }
    DecodedImage out;
    out.width = state.width;
    out.height = state.height;
    // Widened before multiplying: 70000 x 70000 pixels would already wrap in 32 bits.
    const std::size_t n = std::size_t{state.width} * state.height;
    out.rgba.resize(n * 4);
    for (png_uint_32 y = 0; y < state.height; ++y) {
        // Rows are found through state.rows, as the source stride depends on the colour type while
        // the output always uses width * 4.
        const std::uint8_t* src = state.rows[y];
        std::uint8_t* dst = out.rgba.data() + std::size_t{y} * state.width * 4;
        for (png_uint_32 x = 0; x < state.width; ++x, dst += 4) {
            // The colour type is the one after expansion and fixes the source pixel size: 1 byte
            // for grey, 2 for grey with alpha, 3 for RGB and 4 for RGBA. Types without alpha
            // become opaque.
            switch (state.color_type) {
                case PNG_COLOR_TYPE_GRAY:
                    dst[0] = dst[1] = dst[2] = src[x];
                    dst[3] = 255;
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    dst[0] = dst[1] = dst[2] = src[std::size_t{x} * 2];
                    dst[3] = src[std::size_t{x} * 2 + 1];
                    break;
                case PNG_COLOR_TYPE_RGB:
                    std::memcpy(dst, src + std::size_t{x} * 3, 3);
                    dst[3] = 255;
                    break;
                default:  // RGBA; the expansion leaves no palette
                    std::memcpy(dst, src + std::size_t{x} * 4, 4);
                    break;
            }
        }
    }
    return out;
}

// Treats undecodable bytes as fatal; callers that want to handle a failure use decode_png. The
// flush comes first because abort need not write out buffered streams.
DecodedImage decode_embedded_png(std::span<const std::uint8_t> bytes) {
    auto result = decode_png(bytes);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message.c_str());
        std::fflush(stderr);
        std::abort();
    }
    return std::move(result).value();
}

// Builds one set per GUI context: the first call decodes and uploads everything, later ones return
// the held pointer. The two rotating layers stay decoded pixels, while the pot and toggle images
// become textures.
std::shared_ptr<const SharedWidgetTextures> SharedWidgetTextures::get(quelm_gui::GuiContext& ctx) {
    const quelm_gui::Id key = quelm_gui::Id::from_text("velmora:shared_widget_textures");
    using Shared = std::shared_ptr<const SharedWidgetTextures>;
    if (const Shared* held = ctx.temp<Shared>(key)) return *held;
    auto set = std::make_shared<SharedWidgetTextures>();
    set->rotating_a = keep_decoded(embedded_png(EmbeddedImage::rotating_layer_a));
    set->rotating_b = keep_decoded(embedded_png(EmbeddedImage::rotating_layer_b));
    set->pot_l1 = upload(ctx, "velmora:pot_l1", embedded_png(EmbeddedImage::pot_l1));
    set->pot_l2 = upload(ctx, "velmora:pot_l2", embedded_png(EmbeddedImage::pot_l2));
    set->pot_l3 = upload(ctx, "velmora:pot_l3", embedded_png(EmbeddedImage::pot_l3));
    set->pot_l4 = upload(ctx, "velmora:pot_l4", embedded_png(EmbeddedImage::pot_l4));
    set->pot_l5 = upload(ctx, "velmora:pot_l5", embedded_png(EmbeddedImage::pot_l5));
    set->pot_l8 = upload(ctx, "velmora:pot_l8", embedded_png(EmbeddedImage::pot_l8));
    set->toggle_top = upload(ctx, "velmora:toggle_top", embedded_png(EmbeddedImage::toggle_top));
    set->toggle_middle =
        upload(ctx, "velmora:toggle_middle", embedded_png(EmbeddedImage::toggle_middle));
    set->toggle_bottom =
        upload(ctx, "velmora:toggle_bottom", embedded_png(EmbeddedImage::toggle_bottom));
    // Converted to the const pointer type first, so the value is stored under the same type that
    // the lookup above asks for.
    Shared shared = std::move(set);
    ctx.insert_temp(key, shared);
    return shared;
}

std::shared_ptr<const UiTextures> UiTextures::load(quelm_gui::GuiContext& ctx,
                                                   std::string_view name,
                                                   std::span<const std::uint8_t> background_png) {
    // Only the name goes into the key. A second call with the same name returns the first set even
    // if background_png differs, so each background needs its own name.
    const quelm_gui::Id key = quelm_gui::Id::from_text(fmt::format("velmora:ui_textures:{}", name));
    using Held = std::shared_ptr<const UiTextures>;
    if (const Held* held = ctx.temp<Held>(key)) return *held;
    // With the shared set already built, a new name costs one decode and one upload, those of its
    // background.
    const auto shared = SharedWidgetTextures::get(ctx);
    auto set = std::make_shared<UiTextures>();
    set->background = upload(ctx, std::string(name), background_png);
    set->pot_l1 = shared->pot_l1;
    set->pot_l2 = shared->pot_l2;
    set->pot_l3 = shared->pot_l3;
    set->pot_l4 = shared->pot_l4;
    set->pot_l5 = shared->pot_l5;
    set->pot_l8 = shared->pot_l8;
    set->toggle_top = shared->toggle_top;
    set->toggle_middle = shared->toggle_middle;
    set->toggle_bottom = shared->toggle_bottom;
    set->rotating_a = shared->rotating_a;
    set->rotating_b = shared->rotating_b;
    Held held = std::move(set);
    ctx.insert_temp(key, held);
    return held;
}

// Rotates the four corners about centre and draws the whole texture between them. With y pointing
// down, a positive angle turns clockwise. For a 60 x 40 quad at (170, 50) turned by pi / 2, the
// top left corner (-30, -20) lands at (170 + 20, 50 - 30) = (190, 20), the top right of the turned
// shape.
void paint_rotated_quad(const quelm_gui::Painter& painter, quelm_gui::Vec2 centre,
                        quelm_gui::Vec2 size, float angle, quelm_gui::TextureId texture,
                        quelm_gui::Color32 tint) {
    const float a = size.x * 0.5f;
    const float b = size.y * 0.5f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const std::uint32_t color = quelm_gui::pack_color(tint);
    // x and y are offsets from the centre before turning; u and v stay with their corner, which is
    // what makes the image turn along.
    const auto corner = [&](float x, float y, float u, float v) {
        return quelm_gui::Vertex{centre.x + x * c - y * s, centre.y + x * s + y * c, u, v, color};
    };
    quelm_gui::Mesh mesh;
    mesh.texture = texture;
    mesh.vertices = {corner(-a, -b, 0, 0), corner(a, -b, 1, 0), corner(a, b, 1, 1),
                     corner(-a, b, 0, 1)};
    // Two triangles sharing the diagonal from corner 0 to corner 2, so the vertex order above must
    // run around the outline.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    painter.add_mesh(mesh);
}

}  // namespace velmora_gui
