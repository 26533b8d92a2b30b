// Draws the program's window icon at every size the window offers (16, 24,
// 32, 48, 64, 128 and 256 pixels) and writes them as PNG files and as one
// C++ header that embeds those files. Run by the build; the output depends
// on nothing but this source, so every build gets the same bytes.
//
// The art: a rounded dark tile holding a dynamics transfer curve, a
// straight input-equals-output line up to a soft knee and a flatter line
// above it, over a faint grid, with the knee marked by a dot.
//
// Usage: window_icon_art <header path> <png folder>

#include "rgba_png.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using quelm_standalone::write_rgba_png;

namespace {

struct Rgba {
    double r, g, b, a;  // straight alpha, 0..1
};

constexpr std::array<int, 7> k_sizes{16, 24, 32, 48, 64, 128, 256};
constexpr int k_supersample = 8;  // per axis

// Over-compositing of straight-alpha colours.
Rgba over(Rgba top, Rgba bottom) {
    const double a = top.a + bottom.a * (1.0 - top.a);
    if (a <= 0.0) return {0, 0, 0, 0};
    const auto mix = [&](double t, double b) {
        return (t * top.a + b * bottom.a * (1.0 - top.a)) / a;
    };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

double rounded_box_distance(double x, double y, double half, double radius) {
    const double qx = std::fabs(x) - (half - radius);
    const double qy = std::fabs(y) - (half - radius);
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// The transfer curve in unit coordinates (0..1, y up): 1:1 below the knee,
// 1:4 above it, a quadratic blend across the knee's width.
double transfer(double x) {
    constexpr double threshold = 0.55;
    constexpr double knee = 0.22;
    constexpr double slope = 0.25;
    const double lo = threshold - knee / 2.0;
    const double hi = threshold + knee / 2.0;
    if (x <= lo) return x;
    if (x >= hi) return threshold + (x - threshold) * slope;
    const double d = x - lo;
    return x + (slope - 1.0) * d * d / (2.0 * knee);
}

double distance_to_curve(double x, double y) {
    double best = 1e9;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        const double dx = x - t;
        const double dy = y - transfer(t);
        best = std::min(best, dx * dx + dy * dy);
    }
    return std::sqrt(best);
}

// One sample of the art at (u, v) in 0..1 (v down).
Rgba sample(double u, double v, int size) {
    const double px = 1.0 / size;  // one output pixel in unit lengths
    const double box = rounded_box_distance(u - 0.5, v - 0.5, 0.5 - 0.5 * px, 0.2);
    if (box > 0.0) return {0, 0, 0, 0};
    // Tile: deep blue-grey, lighter towards the top.
    Rgba c{0.10 + 0.06 * (1.0 - v), 0.12 + 0.07 * (1.0 - v), 0.17 + 0.09 * (1.0 - v), 1.0};
    // Rim light just inside the edge.
    if (box > -std::max(1.0 * px, 0.012)) c = over({0.45, 0.52, 0.65, 0.55}, c);
    // The plot area.
    const double m = 0.2;
    const double x = (u - m) / (1.0 - 2.0 * m);
    const double y = 1.0 - (v - m) / (1.0 - 2.0 * m);
    const double w = std::max(1.2 * px / (1.0 - 2.0 * m), 0.035);
    if (size >= 48 && x > 0.0 && x < 1.0 && y > 0.0 && y < 1.0) {
        for (const double g : {0.25, 0.5, 0.75}) {
            if (std::fabs(x - g) < 0.006 || std::fabs(y - g) < 0.006)
                c = over({0.6, 0.7, 0.85, 0.12}, c);
        }
    }
    if (x >= -0.02 && x <= 1.02 && y >= -0.02 && y <= 1.02) {
        // The unity diagonal, faint, for reference.
        if (size >= 32 && std::fabs(x - y) / std::sqrt(2.0) < w * 0.35 && x > transfer(0.44)) {
            c = over({0.6, 0.7, 0.85, 0.35}, c);
        }
        const double d = distance_to_curve(std::clamp(x, 0.0, 1.0), y);
        if (d < w) c = over({0.98, 0.72, 0.22, 1.0}, c);  // amber
        const double kx = 0.55;
        const double ky = transfer(kx);
        const double kd = std::hypot(x - kx, y - ky);
        if (kd < w * 1.9) c = over({0.35, 0.85, 0.80, 1.0}, c);  // teal knee dot
    }
    return c;
}

std::vector<std::uint8_t> draw(int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            // Premultiplied averaging of the sub-samples, straight alpha out.
            double r = 0, g = 0, b = 0, a = 0;
            for (int sj = 0; sj < k_supersample; ++sj) {
                for (int si = 0; si < k_supersample; ++si) {
                    const double u = (i + (si + 0.5) / k_supersample) / size;
                    const double v = (j + (sj + 0.5) / k_supersample) / size;
                    const Rgba s = sample(u, v, size);
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            }
            const double n = k_supersample * k_supersample;
            const auto byte = [](double x) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0));
            };
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(j) * size + i) * 4];
            p[0] = byte(a > 0 ? r / a : 0);
            p[1] = byte(a > 0 ? g / a : 0);
            p[2] = byte(a > 0 ? b / a : 0);
            p[3] = byte(a / n);
        }
    }
    return rgba;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::uint8_t buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_icon_art <header> <png folder>\n");
        return 2;
    }
    const std::string header = argv[1];
    const std::string folder = argv[2];
    std::string out =
        "// Generated by window_icon_art from its source; do not edit.\n#pragma once\n\n"
        "#include <cstddef>\n\nnamespace quelm_standalone {\n\nstruct WindowIconPng {\n"
        "    int size;\n    const unsigned char* bytes;\n    std::size_t length;\n};\n\n";
    std::string table = "inline constexpr WindowIconPng k_window_icon_pngs[] = {\n";
    for (const int size : k_sizes) {
        const std::string path = folder + "/window_icon_" + std::to_string(size) + ".png";
        if (!write_rgba_png(path.c_str(), size, size, draw(size).data())) {
            std::fprintf(stderr, "window_icon_art: cannot write %s\n", path.c_str());
            return 1;
        }
        const std::vector<std::uint8_t> bytes = read_file(path);
        const std::string name = "k_window_icon_" + std::to_string(size);
        out += "inline constexpr unsigned char " + name + "[] = {";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i % 16 == 0) out += "\n   ";
            out += " " + std::to_string(bytes[i]) + ",";
        }
        out += "\n};\n";
        table += "    {";
        table += std::to_string(size);
        table += ", " + name;
        table += ", sizeof " + name;
        table += "},\n";
    }
    out += "\n" + table + "};\n\n}  // namespace quelm_standalone\n";
    FILE* f = std::fopen(header.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "window_icon_art: cannot write %s\n", header.c_str());
        return 1;
    }
    return 0;
}
