#pragma once
// Window geometry uses the drawing layer's integer points and rectangles
// (right and bottom edges outside), so what a window is told and what it
// paints share one type. Two helpers the window system needs on top.
#include <cstdint>

#include "platform/canvas/geometry.h"

namespace kv::platform {

// Pixels covered; 0 for an empty rectangle.
inline int64_t AreaOf(const Rect& r) { return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height(); }

// Whether two rectangles share a pixel (touching edges do not).
inline bool Overlaps(const Rect& a, const Rect& b) { return !a.Intersect(b).IsEmpty(); }

}  // namespace kv::platform
