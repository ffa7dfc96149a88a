#pragma once
// The last mouse point of the bitmap-control drag in progress (one mouse,
// so one drag at a time in the process). GUI thread only.
#include "platform/canvas/canvas.h"

namespace kv {

platform::Point& BmpDragPoint();

}  // namespace kv
