/*
 * Turns UTF-8 strings into antialiased glyphs blended onto a Canvas, using FreeType. Opening a
 * face gives an object that owns its own library and font handle. Drawing first measures the
 * string to place its start, then renders glyph by glyph, so both passes must load and advance
 * alike. Each pass sets the size on the shared face first, because the size persists there between
 * calls.
 */
#include "text.hpp"

#include "art_math.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace velmora_art {

struct TextFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first: closing the library also frees its faces. The null checks cover an open
    // that failed halfway.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// Decodes sequences of one to three bytes; for example E2 80 93 gives 0x2013.
std::vector<std::uint32_t> code_points(std::string_view s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < s.size()) {
            out.push_back(((c & 0x1fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3fu));
            i += 2;
        } else if ((c & 0xf0) == 0xe0 && i + 2 < s.size()) {
            out.push_back(((c & 0x0fu) << 12) |
                          ((static_cast<unsigned char>(s[i + 1]) & 0x3fu) << 6) |
                          (static_cast<unsigned char>(s[i + 2]) & 0x3fu));
            i += 3;
        } else {
            // Longer, truncated or stray bytes are dropped one at a time, so the loop still
            // advances.
            i += 1;
        }
    }
    return out;
}

void set_size(FT_Face face, double pixels) {
    // Sizes are in 1/64 units, and at 72 dpi one point is one pixel: 12 pixels become 768.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::floor(pixels * 64.0 + 0.5)), 72, 72);
}

}  // namespace

std::unique_ptr<TextFace> TextFace::open(const std::string& path) {
    std::unique_ptr<TextFace> t(new TextFace());
    t->impl_ = std::make_unique<Impl>();
    if (FT_Init_FreeType(&t->impl_->library) != 0) return nullptr;
    if (FT_New_Face(t->impl_->library, path.c_str(), 0, &t->impl_->face) != 0) return nullptr;
    return t;
}

TextFace::~TextFace() = default;

double TextFace::width(std::string_view text, double pixels, double tracking) const {
    FT_Face face = impl_->face;
    set_size(face, pixels);
    double w = 0;
    const auto cps = code_points(text);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (FT_Load_Char(face, cps[i], FT_LOAD_NO_HINTING) != 0) continue;
        w += static_cast<double>(face->glyph->advance.x) / 64.0;
        // Tracking goes between glyphs only, so three glyphs get two gaps and centred text isn't
        // pushed sideways.
        if (i + 1 < cps.size()) w += tracking;
    }
    return w;
}

void TextFace::draw(Canvas& canvas, double x, double baseline, TextAlign align,
                    std::string_view text, double pixels, double tracking, Rgba color) const {
    FT_Face face = impl_->face;
    const Frame& f = canvas.frame();
    double pen = (x - f.origin_x) / f.points_per_pixel_x;
    const double w = width(text, pixels, tracking);
    if (align == TextAlign::center) pen -= w / 2;
    if (align == TextAlign::right) pen -= w;
    const double base_px = (baseline - f.origin_y) / f.points_per_pixel_y;
    // The baseline snaps to a whole pixel row, shared by the entire string.
    const int by = static_cast<int>(std::floor(base_px + 0.5));
    set_size(face, pixels);
    for (const std::uint32_t cp : code_points(text)) {
        if (FT_Load_Char(face, cp, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        // Only the drawn position is rounded; the pen keeps its fraction, so rounding errors don't
        // add up.
        const int gx = static_cast<int>(std::floor(pen + 0.5)) + g->bitmap_left;
        const int gy = by - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int cx = gx + static_cast<int>(col);
                const int cy = gy + static_cast<int>(row);
                // Glyph parts beyond the canvas are clipped.
                if (cx < 0 || cy < 0 || cx >= canvas.width() || cy >= canvas.height()) continue;
                const unsigned char cov =
                    g->bitmap.buffer[static_cast<std::ptrdiff_t>(row) * g->bitmap.pitch + col];
                if (cov == 0) continue;
                canvas.set(cx, cy, over(color.scaled(cov / 255.0), canvas.at(cx, cy)));
            }
        }
        pen += static_cast<double>(g->advance.x) / 64.0 + tracking;
    }
}

}  // namespace velmora_art
