#pragma once
// The font of dialogs, message boxes, menus, tooltips and the drawn
// controls: the dialog base font, whose average character sets the size
// dialog units are counted in.
#include "platform/canvas/font.h"

namespace kv::platform {

// Made on first use and kept for the library's life. GUI thread.
const Font& DialogFont();

// The dialog font's base units in pixels: the average width of the 52
// letters (rounded) across, the font's height down. Dialogs laid out in
// dialog units then fit their texts whichever face the system picked for
// the font; 6 x 13 when the font cannot be measured.
Size DialogBaseUnits();

}  // namespace kv::platform
