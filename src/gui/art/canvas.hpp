#pragma once
// The asset generator's drawing surface: premultiplied RGBA in sRGB
// space, one double per channel, composited with "over" (as the GPU
// blends the finished textures), and quantised once at the end.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora_art {

// A premultiplied colour, channels 0..1.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
    static Rgba rgb(double r, double g, double b) { return {r, g, b, 1.0}; }
    // From bytes, unmultiplied, with coverage/alpha `a`.
    static Rgba bytes(int r, int g, int b, double a = 1.0) {
        return {r / 255.0 * a, g / 255.0 * a, b / 255.0 * a, a};
    }
    Rgba scaled(double k) const { return {r * k, g * k, b * k, a * k}; }
};

inline Rgba over(Rgba top, Rgba under) {
    const double k = 1.0 - top.a;
    return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k, top.a + under.a * k};
}

// Maps pixel coordinates to the drawing's own units (points around an
// origin), so art is written in the points the editor places it at.
struct Frame {
    double origin_x = 0;  // the point of pixel coordinate (0, 0)'s corner
    double origin_y = 0;
    double points_per_pixel_x = 1;
    double points_per_pixel_y = 1;
};

class Canvas {
public:
    Canvas(int width, int height, Frame frame);
    int width() const { return width_; }
    int height() const { return height_; }
    const Frame& frame() const { return frame_; }

    Rgba at(int x, int y) const { return px_[index(x, y)]; }
    void set(int x, int y, Rgba c) { px_[index(x, y)] = c; }

    // Composites shade(point) over the canvas inside the point rectangle
    // [x0, x1] x [y0, y1], averaging n x n samples per pixel: shapes get
    // anti-aliased edges from the shader's own hard coverage.
    void paint(double x0, double y0, double x1, double y1, int n,
               const std::function<Rgba(double, double)>& shade);
    void paint_all(int n, const std::function<Rgba(double, double)>& shade) {
        paint(-1e9, -1e9, 1e9, 1e9, n, shade);
    }

    // 8-bit unmultiplied RGBA (or RGB, dropping alpha), rounded half up.
    std::vector<std::uint8_t> to_bytes(bool with_alpha) const;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    int width_;
    int height_;
    Frame frame_;
    std::vector<Rgba> px_;
};

// Writes 8-bit RGBA or RGB rows as a PNG with libpng: not interlaced, no
// time or text chunks, fixed compression settings, so the same pixels
// always give the same file. Answers whether it worked.
bool write_png(const std::string& path, int width, int height, bool with_alpha,
               const std::vector<std::uint8_t>& bytes);

}  // namespace velmora_art
