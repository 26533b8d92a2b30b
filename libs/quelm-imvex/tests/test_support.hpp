/*
 * Gives the tests ways to judge a result from outside: by the colour of pixels in a tightly packed
 * RGBA buffer, by a PNG to look at, and by the lines a logger received. The pixel helpers build on
 * each other, from one pixel to a tolerant comparison to a count over an area, and none of them
 * checks bounds. Log capture works by scope: it has to be constructed before the code under test
 * logs, and it detaches itself when destroyed.
 */
#pragma once

// Helpers shared by the editor's tests: pixel probes over RGBA images,
// writing a PNG artefact, the font file the tests draw with, log capture.

#include <quelm-gui/log.hpp>

#include <png.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quelm_imvex_test {

// Signed channels, so a difference can go negative before its absolute value is taken.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

inline Rgba pixel(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x,
                  std::uint32_t y) {
    // Widened before multiplying so large images do not wrap at 32 bits. With width 200, pixel
    // (187, 110) starts at (110 * 200 + 187) * 4 = 88748.
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

// The tolerance is inclusive and applies to each colour channel separately; alpha is not compared.
inline bool near(Rgba p, Rgba want, int tolerance = 3) {
    return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
           std::abs(p.b - want.b) <= tolerance;
}

// Pixels inside [x0, x1) x [y0, y1) whose colour is within `tolerance` of `want`.
inline int count_near(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x0,
                      std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, Rgba want,
                      int tolerance) {
    int n = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            if (near(pixel(px, width, x, y), want, tolerance)) ++n;
        }
    }
    return n;
}

inline std::filesystem::path artifact_dir() {
    std::filesystem::path dir = QUELM_TEST_ARTIFACT_DIR;
    // An existing directory is fine here; a real failure throws.
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes RGBA8 rows as a PNG; answers whether it worked.
inline bool write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& px,
                      std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that rows are packed without padding, so the buffer must hold
    // width * height * 4 bytes.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

inline const std::vector<std::uint8_t>& test_font_bytes() {
    // Read once, on first use. A missing file gives an empty vector, not an error, so tests that
    // need the font check for that.
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf",
                         std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Captures the records of one log target while it lives.
class LogCapture {
public:
    explicit LogCapture(const std::string& target)
        : logger_(quelm_gui::target_logger(target)),
          sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        sink_->set_pattern("%l|%v");
        // spdlog does not lock this list against loggers in use, so attach before starting a
        // thread that logs to the target.
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = logger_->sinks();
        for (auto it = sinks.begin(); it != sinks.end(); ++it) {
            // Matched by identity, so other sinks on the same logger stay.
            if (*it == sink_) {
                sinks.erase(it);
                break;
            }
        }
    }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }
    int count(const std::string& line) const {
        int n = 0;
        // Formatted records end in a line break, which is stripped so the whole line can be
        // compared, as in "error|some text".
        for (auto l : lines()) {
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            if (l == line) ++n;
        }
        return n;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace quelm_imvex_test
