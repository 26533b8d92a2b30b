#pragma once
// Test PNG files written with libpng into memory: any colour type, bit
// depth and palette, so the decoder meets the files other tools write.

#include <png.h>

#include <cstdint>
#include <vector>

namespace velmora_gui_test {

struct PngRecipe {
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    int bit_depth = 8;
    int color_type = PNG_COLOR_TYPE_RGBA;
    std::vector<std::uint8_t> rows;           // packed rows, as libpng takes them
    std::vector<png_color> palette;           // PNG_COLOR_TYPE_PALETTE only
    std::vector<std::uint8_t> palette_alpha;  // a tRNS chunk when not empty
    int interlace = PNG_INTERLACE_NONE;
};

inline std::vector<std::uint8_t> encode_png(const PngRecipe& recipe) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bit_depth, recipe.color_type,
                 recipe.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!recipe.palette.empty()) {
        png_set_PLTE(png, info, recipe.palette.data(), static_cast<int>(recipe.palette.size()));
    }
    if (!recipe.palette_alpha.empty()) {
        png_set_tRNS(png, info, recipe.palette_alpha.data(),
                     static_cast<int>(recipe.palette_alpha.size()), nullptr);
    }
    png_write_info(png, info);
    const std::size_t line = recipe.rows.size() / recipe.height;
    std::vector<png_bytep> rows(recipe.height);
    for (std::uint32_t y = 0; y < recipe.height; ++y) {
        rows[y] = const_cast<png_bytep>(recipe.rows.data() + line * y);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The fields of a PNG file's header chunk.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace = 0;
};

inline PngHeader read_png_header(const std::uint8_t* bytes) {
    const auto be32 = [](const std::uint8_t* p) {
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
               (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    };
    // Signature (8), chunk length (4), "IHDR" (4), then the fields.
    return {be32(bytes + 16), be32(bytes + 20), bytes[24], bytes[25], bytes[28]};
}

}  // namespace velmora_gui_test
