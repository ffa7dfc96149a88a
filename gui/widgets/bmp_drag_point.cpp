/*
 * Keeps one function-local static point that callers read and overwrite by reference.
 */
#include "gui/widgets/bmp_drag_point.h"

namespace kv {

platform::Point& BmpDragPoint() {
    static platform::Point point;
    return point;
}

}  // namespace kv
