#pragma once
// Integer window geometry: a point and a rectangle whose right and bottom
// edges lie outside it, as window coordinates are counted.
#include <algorithm>
#include <cstdint>

namespace kv::platform {

struct WinPoint {
    int x = 0;
    int y = 0;
    bool operator==(const WinPoint&) const = default;
};

struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    int64_t Area() const { return Empty() ? 0 : int64_t(Width()) * Height(); }
    bool Contains(WinPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool Intersects(const WinRect& r) const {
        return !Empty() && !r.Empty() && r.left < right && left < r.right && r.top < bottom && top < r.bottom;
    }
    WinRect Intersect(const WinRect& r) const {
        WinRect out{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
        return out.Empty() ? WinRect{} : out;
    }
    WinRect Union(const WinRect& r) const {
        if (Empty()) return r;
        if (r.Empty()) return *this;
        return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
    }
    WinRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const WinRect&) const = default;
};

}  // namespace kv::platform
