#pragma once
// Vec2 and Rect: points and rectangles in GUI points.

#include <algorithm>

namespace quelm_gui {

// A point or offset in GUI points (logical pixels divided by the zoom).
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

// An axis-aligned rectangle, min inclusive, max exclusive, in GUI points.
struct Rect {
    Vec2 min;
    Vec2 max;

    static Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
    static Rect from_center_size(Vec2 c, Vec2 size) { return {c - size * 0.5f, c + size * 0.5f}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 size() const { return max - min; }
    Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    // The far edges are outside, so rectangles that share an edge do not both claim a point: with
    // x from 0 to 10, x = 10 belongs to the neighbour.
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
    }
    bool is_positive() const { return max.x > min.x && max.y > min.y; }
    // Rectangles that do not overlap give an inverted result: x ranges 0 to 2 and 5 to 8 give min
    // 5 and max 2, which is_positive rejects.
    Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
                {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    Rect shrink(float m) const { return {{min.x + m, min.y + m}, {max.x - m, max.y - m}}; }
    Rect expand(float m) const { return shrink(-m); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace quelm_gui
