#pragma once
// Printed legends of the panel: glyph coverage from FreeType (unhinted
// outlines, its integer rasteriser, so the same on every platform),
// placed at whole pixels and composited onto a canvas.

#include "canvas.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace velmora_art {

enum class TextAlign : std::uint8_t { left, center, right };

class TextFace {
public:
    // Opens a font file; answers null when FreeType cannot read it.
    static std::unique_ptr<TextFace> open(const std::string& path);
    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    // Width in pixels of `text` at `pixels` size (UTF-8, Latin-1 range).
    double width(std::string_view text, double pixels, double tracking) const;

    // Draws `text` with its baseline at (x, baseline) in points of the
    // canvas frame, `pixels` high (em size in pixels), letter spacing
    // `tracking` pixels, in `color` (unmultiplied bytes, alpha 0..1).
    void draw(Canvas& canvas, double x, double baseline, TextAlign align, std::string_view text,
              double pixels, double tracking, Rgba color) const;

private:
    TextFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora_art
