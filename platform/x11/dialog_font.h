#pragma once
// The font of dialogs, message boxes, menus, tooltips and the drawn
// controls: the dialog base font, whose typical character is 6 x 13 pixels
// (the size dialog units are counted in).
#include "platform/canvas/font.h"

namespace kv::platform {

// Made on first use and kept for the library's life. GUI thread.
const Font& DialogFont();

}  // namespace kv::platform
