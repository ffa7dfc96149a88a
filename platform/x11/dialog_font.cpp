/*
 * Measures the dialog font once and derives the pixel size that dialog units are scaled by.
 */
#include "platform/x11/dialog_font.h"

namespace kv::platform {

const Font& DialogFont() {
    static const Font font("MS Sans Serif", 11);
    return font;
}

Size DialogBaseUnits() {
    static const Size base = [] {
        const Font& font = DialogFont();
        const int letters = font.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx;
        // Rounds to nearest: 338 pixels give 13, then 14 / 2 = 7.
        const int average = (letters / 26 + 1) / 2;
        if (average <= 0 || font.Height() <= 0) return Size{6, 13};
        return Size{average, font.Height()};
    }();
    return base;
}

}  // namespace kv::platform
