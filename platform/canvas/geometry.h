#pragma once
// Integer points, sizes and rectangles of the drawing layer, in pixels.
// A rectangle holds its left and top edges and excludes its right and
// bottom ones: (0, 0, 10, 10) covers 10 x 10 pixels.
#include <algorithm>
#include <cstdint>

namespace kv::platform {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Coordinates may come from stored documents: arithmetic on them saturates
// instead of overflowing.
constexpr int SaturateToInt(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int>(v));
}

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return SaturateToInt(int64_t{right} - left); }
    int Height() const { return SaturateToInt(int64_t{bottom} - top); }
    // No area: right <= left or bottom <= top.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // The right and bottom edges are outside.
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Offset(int dx, int dy) const {
        return Rect{SaturateToInt(int64_t{left} + dx), SaturateToInt(int64_t{top} + dy),
                    SaturateToInt(int64_t{right} + dx), SaturateToInt(int64_t{bottom} + dy)};
    }
    // Grown by dx on the left and right, by dy on the top and bottom
    // (shrunk for negative values).
    Rect Inflate(int dx, int dy) const {
        return Rect{SaturateToInt(int64_t{left} - dx), SaturateToInt(int64_t{top} - dy),
                    SaturateToInt(int64_t{right} + dx), SaturateToInt(int64_t{bottom} + dy)};
    }
    // The common part; an empty rectangle (0, 0, 0, 0) when there is none.
    Rect Intersect(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        return r.IsEmpty() ? Rect{} : r;
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect Union(const Rect& o) const {
        if (IsEmpty()) return o;
        if (o.IsEmpty()) return *this;
        return Rect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace kv::platform
