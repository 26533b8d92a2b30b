/*
 * Shades points into premultiplied doubles, rounds them to bytes and writes those as a PNG. paint
 * composites each pixel's average over what is already there, so later calls lie on top. Rounding
 * waits until to_bytes, whose rows write_png passes on unchanged, so both need the same
 * with_alpha.
 */
#include "canvas.hpp"

#include "art_math.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace velmora_art {

Canvas::Canvas(int width, int height, Frame frame)
    : width_(width),
      height_(height),
      frame_(frame),
      px_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

void Canvas::paint(double x0, double y0, double x1, double y1, int n,
                   const std::function<Rgba(double, double)>& shade) {
    const Frame& f = frame_;
    const auto px_of = [](double p, double origin, double ppp) { return (p - origin) / ppp; };
    // The range is half-open and clamped while still a double, so the huge rectangle of paint_all
    // shrinks to the canvas before the cast to int. With origin -10 and 0.5 points per pixel, x0 =
    // -3 starts at pixel (-3 + 10) / 0.5 = 14.
    const int ix0 =
        static_cast<int>(clamp(std::floor(px_of(x0, f.origin_x, f.points_per_pixel_x)), 0, width_));
    const int ix1 = static_cast<int>(
        clamp(std::floor(px_of(x1, f.origin_x, f.points_per_pixel_x)) + 1, 0, width_));
    const int iy0 = static_cast<int>(
        clamp(std::floor(px_of(y0, f.origin_y, f.points_per_pixel_y)), 0, height_));
    const int iy1 = static_cast<int>(
        clamp(std::floor(px_of(y1, f.origin_y, f.points_per_pixel_y)) + 1, 0, height_));
    const double inv = 1.0 / (n * n);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            Rgba sum;
            for (int sy = 0; sy < n; ++sy) {
                // Samples sit at the centres of an n x n grid, for n = 2 at 0.25 and 0.75 of the
                // pixel; one opaque sample in four gives alpha 0.25.
                const double py = f.origin_y + (y + (sy + 0.5) / n) * f.points_per_pixel_y;
                for (int sx = 0; sx < n; ++sx) {
                    const double pxp = f.origin_x + (x + (sx + 0.5) / n) * f.points_per_pixel_x;
                    const Rgba c = shade(pxp, py);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    sum.a += c.a;
                }
            }
            if (sum.a <= 0.0 && sum.r <= 0.0 && sum.g <= 0.0 && sum.b <= 0.0) continue;
            set(x, y, over(sum.scaled(inv), at(x, y)));
        }
    }
}

std::vector<std::uint8_t> Canvas::to_bytes(bool with_alpha) const {
    const int channels = with_alpha ? 4 : 3;
    std::vector<std::uint8_t> out(px_.size() * static_cast<std::size_t>(channels));
    const auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::floor(clamp01(v) * 255.0 + 0.5));
    };
    for (std::size_t i = 0; i < px_.size(); ++i) {
        const Rgba& c = px_[i];
        const double a = clamp01(c.a);
        const std::uint8_t a8 = byte(a);
        std::uint8_t* o = &out[i * static_cast<std::size_t>(channels)];
        // Alpha below 0.5 / 255 rounds to 0, and leaving here keeps a zero alpha out of the
        // division below.
        if (with_alpha && a8 == 0) {
            o[0] = o[1] = o[2] = o[3] = 0;
            continue;
        }
        // Premultiplied 0.25 at alpha 0.5 becomes 0.5, byte 128. Without alpha the premultiplied
        // value is written as it is, as if over black.
        const double un = with_alpha ? 1.0 / a : 1.0;
        o[0] = byte(c.r * un);
        o[1] = byte(c.g * un);
        o[2] = byte(c.b * un);
        if (with_alpha) o[3] = a8;
    }
    return out;
}

bool write_png(const std::string& path, int width, int height, bool with_alpha,
               const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // libpng reports an error by jumping back here with a non-zero result, so writing stops and
    // the cleanup below still runs.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, file);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const std::size_t row = static_cast<std::size_t>(width) * (with_alpha ? 4u : 3u);
        for (int y = 0; y < height; ++y) {
            png_write_row(png, bytes.data() + row * static_cast<std::size_t>(y));
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that the file is closed after a failure too; buffered data may fail
    // to reach the disk only here.
    return std::fclose(file) == 0 && ok;
}

}  // namespace velmora_art
