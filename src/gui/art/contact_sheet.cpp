/*
 * Lays the generated art out on one opaque sheet: single layers, enlarged toggles, assembled pots
 * and a populated panel. Everything is drawn through place, which walks the destination pixels,
 * turns each one back into the source and reads it with sample. pot stacks the layers of an ArtSet
 * in a fixed order, and contact_sheet runs its rows from top to bottom, finishing the panel on a
 * canvas of its own before placing it.
 */
#include "contact_sheet.hpp"

#include "art_math.hpp"

namespace velmora_art {

namespace {

// Pixel i has its centre at i + 0.5, hence the shift by a half: x = 2.5 reads pixel 2 alone, x =
// 3.0 mixes pixels 2 and 3 equally. Neighbours outside count as transparent, so the borders of an
// image fade out instead of ending in a hard step. Mixing premultiplied values keeps the colour of
// transparent pixels from bleeding in.
Rgba sample(const Canvas& src, double x, double y) {
    // Bilinear, premultiplied, transparent outside.
    const double fx = std::floor(x - 0.5);
    const double fy = std::floor(y - 0.5);
    const double tx = x - 0.5 - fx;
    const double ty = y - 0.5 - fy;
    const auto get = [&](int ix, int iy) {
        if (ix < 0 || iy < 0 || ix >= src.width() || iy >= src.height()) return Rgba{};
        return src.at(ix, iy);
    };
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const Rgba a = get(ix, iy), b = get(ix + 1, iy), c = get(ix, iy + 1), d = get(ix + 1, iy + 1);
    const auto mix = [](Rgba p, Rgba q, double t) {
        return Rgba{lerp(p.r, q.r, t), lerp(p.g, q.g, t), lerp(p.b, q.b, t), lerp(p.a, q.a, t)};
    };
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

// Draws `src` with its centre at (cx, cy) of `dst` (pixels), `w` x `h`
// pixels large, turned by `angle` (clockwise).
void place(Canvas& dst, const Canvas& src, double cx, double cy, double w, double h, double angle) {
    const double c = cos_d(angle);
    const double s = sin_d(angle);
    // Half the diagonal covers the quad at any angle, and the 2 extra pixels leave room for the
    // faded border.
    const double reach = std::sqrt(w * w + h * h) / 2 + 2;
    const int x0 = static_cast<int>(clamp(std::floor(cx - reach), 0, dst.width()));
    const int x1 = static_cast<int>(clamp(std::floor(cx + reach) + 1, 0, dst.width()));
    const int y0 = static_cast<int>(clamp(std::floor(cy - reach), 0, dst.height()));
    const int y1 = static_cast<int>(clamp(std::floor(cy + reach) + 1, 0, dst.height()));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            // Back-turn into the unturned quad.
            const double ux = c * dx + s * dy;
            const double uy = -s * dx + c * dy;
            // Scales from the quad to source pixels, so w and h must not be 0. When w equals the
            // source width and the left edge falls on a whole pixel, samples land on pixel centres
            // and the image is not blurred.
            const double sx = (ux / w + 0.5) * src.width();
            const double sy = (uy / h + 0.5) * src.height();
            const Rgba p = sample(src, sx, sy);
            if (p.a > 0) dst.set(x, y, over(p, dst.at(x, y)));
        }
    }
}

// The turning pointer layer for one angle: the colour field where the
// turned mask covers it.
Canvas turned_pointer(const Canvas& a, const Canvas& b, double angle) {
    // The colours of `a` stay where they are and only the mask `b` turns, so shading in the field
    // keeps its direction while the pointer moves. Just the mask's alpha is used. The turn is
    // about the centre of `a`, so `b` needs the same size to turn about its own.
    Canvas out(a.width(), a.height(), a.frame());
    const double c = cos_d(angle);
    const double s = sin_d(angle);
    // This centre is in pixel indices, 104 for a width of 209; the 0.5 added at the sample call
    // converts to the pixel-centre coordinates used there.
    const double x0 = (a.width() - 1) / 2.0;
    const double y0 = (a.height() - 1) / 2.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const Rgba col = a.at(x, y);
            if (col.a <= 0) continue;
            const double sx = x0 + c * (x - x0) + s * (y - y0);
            const double sy = y0 - s * (x - x0) + c * (y - y0);
            const Rgba m = sample(b, sx + 0.5, sy + 0.5);
            if (m.a > 0.001) out.set(x, y, col.scaled(m.a));
        }
    }
    return out;
}

void fill(Canvas& c, int r, int g, int b) {
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) c.set(x, y, Rgba::bytes(r, g, b));
}

// Composes a whole pot of 88.2 points at `ppp` pixels per point.
void pot(Canvas& dst, const ArtSet& art, double cx, double cy, double ppp, double value) {
    // value 0..1 spans 300 degrees around upright: 0 gives -150, 0.25 gives -75, 0.5 gives 0 and 1
    // gives 150.
    const double angle = (value * 300.0 - 150.0) * k_pi / 180.0;
    const double full = 88.2 * ppp;
    place(dst, art.l1, cx, cy, full, full, 0);
    place(dst, art.l2, cx, cy, full, full, 0);
    place(dst, art.l3, cx, cy, 62.5 * ppp, 62.5 * ppp, 0);
    place(dst, art.l4, cx, cy, 57.5 * ppp, 57.5 * ppp, 0);
    place(dst, art.l5, cx, cy, 45.2 * ppp, 45.2 * ppp, 0);
    // The angle is already in the mask, so this layer is placed unturned; l8 above it is turned as
    // a whole image.
    place(dst, turned_pointer(art.a, art.b, angle), cx, cy, full, full, 0);
    place(dst, art.l8, cx, cy, full, full, angle);
}

}  // namespace

Canvas contact_sheet(const ArtSet& art) {
    const int w = 1600;
    const int h = 2200;
    Canvas sheet(w, h, Frame{0, 0, 1, 1});
    fill(sheet, 43, 44, 43);
    // Row 1: the pot layers and the two turning-layer sources at 1:1.
    const Canvas* row1[] = {&art.l1, &art.l2, &art.l3, &art.l4, &art.l5, &art.l8, &art.a, &art.b};
    double x = 20;
    for (const Canvas* c : row1) {
        place(sheet, *c, x + c->width() / 2.0, 20 + 209 / 2.0, c->width(), c->height(), 0);
        x += c->width() + 10;
    }
    // Row 2: the toggles at 1:1 and at 3x.
    const Canvas* toggles[] = {&art.top, &art.middle, &art.bottom};
    x = 20;
    for (const Canvas* c : toggles) {
        place(sheet, *c, x + 49, 250 + 147, 98, 98, 0);
        x += 110;
    }
    // x carries on from the loop above, so the enlarged toggles start at 20 + 3 * 110 = 350.
    for (const Canvas* c : toggles) {
        place(sheet, *c, x + 147, 250 + 147, 294, 294, 0);
        x += 304;
    }
    // Row 3: whole pots at 0, 0.25, 0.5, 0.75, 1 at the layers' own scale
    // (209 px for 88.2 points), and at 2x that.
    for (int i = 0; i < 5; ++i) {
        pot(sheet, art, 20 + 105 + i * 215, 560 + 105, 209 / 88.2, i * 0.25);
    }
    pot(sheet, art, 1130 + 230, 560 + 105 + 70, 2 * 209 / 88.2, 0.62);
    // Row 4: the panel half at 1:1 (2 px per point) with its pots and
    // toggles in place.
    Canvas panel = art.background;
    // Centres in panel points, multiplied by ppp = 2 below: 78.25 becomes pixel 156.5.
    const double pots[16][2] = {{78.25, 95},  {238.25, 95},  {398.25, 95},  {499.5, 95},
                                {78.25, 240}, {238.25, 240}, {398.25, 240}, {558.25, 240},
                                {78.25, 385}, {238.25, 385}, {398.25, 385}, {499.5, 385},
                                {78.25, 530}, {238.25, 530}, {398.25, 530}, {558.25, 530}};
    const double ppp = 1521 / 760.5;
    for (int i = 0; i < 16; ++i)
        pot(panel, art, pots[i][0] * ppp, pots[i][1] * ppp, ppp, (i % 5) * 0.25);
    // The third number picks the image: 0 top, 1 middle, otherwise bottom.
    const double toggles_at[14][3] = {{162, 95, 0},       {314.5, 95, 1},     {158.25, 190, 2},
                                      {318.25, 190, 0},   {158.25, 267.5, 2}, {318.25, 267.5, 0},
                                      {474.5, 240, 1},    {154.5, 385.1, 1},  {314.5, 385.1, 2},
                                      {158.25, 480, 1},   {318.25, 480, 2},   {158.25, 557.5, 0},
                                      {318.25, 557.5, 1}, {474.5, 530, 2}};
    for (const auto& t : toggles_at) {
        const Canvas& img = t[2] == 0 ? art.top : t[2] == 1 ? art.middle : art.bottom;
        place(panel, img, t[0] * ppp, t[1] * ppp, 49 * ppp, 49 * ppp, 0);
    }
    // Half the size is added to get the centre, so the panel covers x 20 to 1541 and y 900 to
    // 2185, inside the 1600 x 2200 sheet.
    place(sheet, panel, 20 + 1521 / 2.0, 900 + 1285 / 2.0, 1521, 1285, 0);
    return sheet;
}

}  // namespace velmora_art
