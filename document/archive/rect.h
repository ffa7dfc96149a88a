#pragma once
// Rectangles and points of document objects (view coordinates in pixels),
// and their stored form: four int32 (left, top, right, bottom) for a
// rectangle, two (x, y) for a point.
#include <cstdint>

#include "document/archive/archive.h"

namespace kv {

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // Coordinates come from files too: the arithmetic wraps instead of
    // overflowing.
    int32_t Width() const { return Wrap(int64_t{right} - left); }
    int32_t Height() const { return Wrap(int64_t{bottom} - top); }
    // Moves the rectangle so that its top-left corner lands on (x, y),
    // keeping its size.
    void MoveToXY(int32_t x, int32_t y) {
        right = Wrap(int64_t{x} + Width());
        bottom = Wrap(int64_t{y} + Height());
        left = x;
        top = y;
    }

    friend bool operator==(const Rect&, const Rect&) = default;

private:
    static int32_t Wrap(int64_t v) { return static_cast<int32_t>(v); }
};

// The rectangle moved by (dx, dy).
inline Rect OffsetRect(Rect r, int32_t dx, int32_t dy) {
    r.MoveToXY(static_cast<int32_t>(int64_t{r.left} + dx), static_cast<int32_t>(int64_t{r.top} + dy));
    return r;
}
// The rectangle grown by d on every side (shrunk for a negative d).
inline Rect InflateRect(Rect r, int32_t d) {
    return Rect{static_cast<int32_t>(int64_t{r.left} - d), static_cast<int32_t>(int64_t{r.top} - d),
                static_cast<int32_t>(int64_t{r.right} + d), static_cast<int32_t>(int64_t{r.bottom} + d)};
}
// No area: right <= left or bottom <= top.
inline bool IsRectEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
// The smallest rectangle holding both; an empty one adds nothing.
inline Rect UnionRect(const Rect& a, const Rect& b) {
    if (IsRectEmpty(a)) return b;
    if (IsRectEmpty(b)) return a;
    return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

inline void WriteRect(Archive& ar, const Rect& r) {
    ar.WriteInt32(r.left);
    ar.WriteInt32(r.top);
    ar.WriteInt32(r.right);
    ar.WriteInt32(r.bottom);
}

inline Rect ReadRect(Archive& ar) {
    Rect r;
    r.left = ar.ReadInt32();
    r.top = ar.ReadInt32();
    r.right = ar.ReadInt32();
    r.bottom = ar.ReadInt32();
    return r;
}

inline void WritePoint(Archive& ar, const Point& p) {
    ar.WriteInt32(p.x);
    ar.WriteInt32(p.y);
}

inline Point ReadPoint(Archive& ar) {
    Point p;
    p.x = ar.ReadInt32();
    p.y = ar.ReadInt32();
    return p;
}

}  // namespace kv
